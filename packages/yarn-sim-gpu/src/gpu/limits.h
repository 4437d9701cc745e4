// Device limits under the WebGPU standard's names (snake_case here), and the comparison of
// the limits asked of a device with what an adapter allows. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tesk::gpu {

// The limits the engine depends on. A back end maps its own limits onto these names.
struct Limits {
    std::uint64_t max_storage_buffer_binding_size = 134'217'728;
    std::uint64_t max_buffer_size = 268'435'456;
    std::uint32_t max_storage_buffers_per_shader_stage = 8;
    std::uint32_t max_uniform_buffers_per_shader_stage = 12;
    std::uint64_t max_uniform_buffer_binding_size = 65'536;
    std::uint32_t max_bind_groups = 4;
    std::uint32_t max_bindings_per_bind_group = 1'000;
    std::uint32_t max_compute_workgroup_storage_size = 16'384;
    std::uint32_t max_compute_invocations_per_workgroup = 256;
    std::uint32_t max_compute_workgroup_size_x = 256;
    std::uint32_t max_compute_workgroup_size_y = 256;
    std::uint32_t max_compute_workgroup_size_z = 64;
    std::uint32_t max_compute_workgroups_per_dimension = 65'535;
    std::uint32_t min_uniform_buffer_offset_alignment = 256;
    std::uint32_t min_storage_buffer_offset_alignment = 256;
    std::uint32_t max_non_sampler_bindings = 1'000'000;

    bool operator==(const Limits&) const = default;
};

// The WebGPU default limits (the member initialisers above).
Limits default_limits();

// One limit by its WebGPU name, for tables and messages.
struct LimitField {
    std::string_view name;  // camelCase, as the WebGPU standard spells it
    std::uint64_t (*get)(const Limits&);
    void (*set)(Limits&, std::uint64_t);  // saturates at the member's largest value
    bool lower_is_better;                 // alignments
};
std::span<const LimitField> limit_fields();

// The first limit asked for that the adapter cannot give, as a sentence fragment naming the
// limit and both values; nothing when every limit can be met.
std::optional<std::string> find_unmet_limit(const Limits& asked, const Limits& allowed);

}  // namespace tesk::gpu
