/*
 * Keeps one table that pairs the WebGPU name of each limit with a getter, a setter and a
 * direction, so that code can walk the limits without naming the members. Values pass through the
 * table as 64-bit integers, whatever the width of the member. The comparison of asked with allowed
 * limits walks the same table that callers get from limit_fields.
 */
#include "gpu/limits.h"

#include <array>
#include <limits>

namespace tesk::gpu {
namespace {

// Clamps where a plain narrowing cast would wrap: for a 32-bit member, 4294967296 becomes
// 4294967295 and not 0.
template <typename T>
T saturated(std::uint64_t value) {
    return value > std::numeric_limits<T>::max() ? std::numeric_limits<T>::max() : static_cast<T>(value);
}

// The lambdas capture nothing, so they convert to the plain function pointers of LimitField;
// decltype makes the setter clamp to the member's own width.
#define TESK_LIMIT(name, member, lower_is_better)                                                            \
    LimitField {                                                                                             \
        name, [](const Limits& l) { return static_cast<std::uint64_t>(l.member); },                          \
            [](Limits& l, std::uint64_t v) { l.member = saturated<decltype(l.member)>(v); }, lower_is_better \
    }

// The order decides which unmet limit is reported first. A new member of Limits needs a row here,
// or it is never compared.
constexpr std::array k_fields = {
    TESK_LIMIT("maxStorageBufferBindingSize", max_storage_buffer_binding_size, false),
    TESK_LIMIT("maxBufferSize", max_buffer_size, false),
    TESK_LIMIT("maxStorageBuffersPerShaderStage", max_storage_buffers_per_shader_stage, false),
    TESK_LIMIT("maxUniformBuffersPerShaderStage", max_uniform_buffers_per_shader_stage, false),
    TESK_LIMIT("maxUniformBufferBindingSize", max_uniform_buffer_binding_size, false),
    TESK_LIMIT("maxBindGroups", max_bind_groups, false),
    TESK_LIMIT("maxBindingsPerBindGroup", max_bindings_per_bind_group, false),
    TESK_LIMIT("maxComputeWorkgroupStorageSize", max_compute_workgroup_storage_size, false),
    TESK_LIMIT("maxComputeInvocationsPerWorkgroup", max_compute_invocations_per_workgroup, false),
    TESK_LIMIT("maxComputeWorkgroupSizeX", max_compute_workgroup_size_x, false),
    TESK_LIMIT("maxComputeWorkgroupSizeY", max_compute_workgroup_size_y, false),
    TESK_LIMIT("maxComputeWorkgroupSizeZ", max_compute_workgroup_size_z, false),
    TESK_LIMIT("maxComputeWorkgroupsPerDimension", max_compute_workgroups_per_dimension, false),
    TESK_LIMIT("minUniformBufferOffsetAlignment", min_uniform_buffer_offset_alignment, true),
    TESK_LIMIT("minStorageBufferOffsetAlignment", min_storage_buffer_offset_alignment, true),
    TESK_LIMIT("maxNonSamplerBindings", max_non_sampler_bindings, false),
};

#undef TESK_LIMIT

}  // namespace

Limits default_limits() { return Limits{}; }

std::span<const LimitField> limit_fields() { return k_fields; }

std::optional<std::string> find_unmet_limit(const Limits& asked, const Limits& allowed) {
    for (const LimitField& field : k_fields) {
        const std::uint64_t want = field.get(asked);
        const std::uint64_t have = field.get(allowed);
        // An alignment of 64 asked where 256 is allowed is unmet (64 < 256), as are 8 bind groups
        // where 4 are allowed (8 > 4). Equal values are met.
        const bool unmet = field.lower_is_better ? want < have : want > have;
        if (unmet) {
            return "the adapter allows " + std::string(field.name) + " " + std::to_string(have) + " and " +
                   std::to_string(want) + " was asked for";
        }
    }
    return std::nullopt;
}

}  // namespace tesk::gpu
