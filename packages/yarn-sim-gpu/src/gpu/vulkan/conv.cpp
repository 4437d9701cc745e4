/*
 * Translates between the engine's WebGPU-style terms and Vulkan's: limits, buffer usage and
 * binding kinds, device types and result codes. The functions keep no state and do not call
 * Vulkan, so each result depends on the arguments alone. Where Vulkan splits one WebGPU limit into
 * several, the smallest is taken, so that a value within the result satisfies them all.
 */
#include "gpu/vulkan/conv.h"

#include <algorithm>
#include <limits>

namespace tesk::gpu::vulkan {

// A max_buffer_size of 0 is left out of the minimum, which would otherwise make the buffer limit
// 0; the allocation size then stands alone.
Limits limits_from_vulkan(const VulkanLimits& vulkan) {
    const VkPhysicalDeviceLimits& c = vulkan.core;
    Limits l;
    l.max_storage_buffer_binding_size = c.maxStorageBufferRange;
    // One buffer is one allocation in this back end, so the allocation size bounds it too.
    l.max_buffer_size = vulkan.max_buffer_size == 0
                            ? vulkan.max_memory_allocation_size
                            : std::min(vulkan.max_memory_allocation_size, vulkan.max_buffer_size);
    // Vulkan bounds these buffers per stage and per descriptor set: with 16 per stage and 8 per
    // set, the answer is 8.
    l.max_storage_buffers_per_shader_stage =
        std::min(c.maxPerStageDescriptorStorageBuffers, c.maxDescriptorSetStorageBuffers);
    l.max_uniform_buffers_per_shader_stage =
        std::min(c.maxPerStageDescriptorUniformBuffers, c.maxDescriptorSetUniformBuffers);
    l.max_uniform_buffer_binding_size = c.maxUniformBufferRange;
    l.max_bind_groups = c.maxBoundDescriptorSets;
    l.max_bindings_per_bind_group = vulkan.max_per_set_descriptors;
    l.max_compute_workgroup_storage_size = c.maxComputeSharedMemorySize;
    l.max_compute_invocations_per_workgroup = c.maxComputeWorkGroupInvocations;
    l.max_compute_workgroup_size_x = c.maxComputeWorkGroupSize[0];
    l.max_compute_workgroup_size_y = c.maxComputeWorkGroupSize[1];
    l.max_compute_workgroup_size_z = c.maxComputeWorkGroupSize[2];
    // WebGPU has one number for the three axes, so counts of 65535, 65535 and 1024 give 1024.
    l.max_compute_workgroups_per_dimension =
        std::min({c.maxComputeWorkGroupCount[0], c.maxComputeWorkGroupCount[1], c.maxComputeWorkGroupCount[2]});
    // Vulkan reports alignments as 64-bit sizes, and the casts narrow them to the 32-bit members.
    l.min_uniform_buffer_offset_alignment = static_cast<std::uint32_t>(c.minUniformBufferOffsetAlignment);
    l.min_storage_buffer_offset_alignment = static_cast<std::uint32_t>(c.minStorageBufferOffsetAlignment);
    // Vulkan has no counterpart: nothing limits these bindings beyond the per-set count.
    l.max_non_sampler_bindings = std::numeric_limits<std::uint32_t>::max();
    return l;
}

VkBufferUsageFlags buffer_usage_flags(BufferUsage usage) {
    // Set for every buffer, even when the usage does not ask for copy_dst, so any of them can be
    // the target of a transfer. A usage without a branch below adds no flag.
    VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (has_usage(usage, BufferUsage::copy_src))
        flags |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (has_usage(usage, BufferUsage::uniform))
        flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (has_usage(usage, BufferUsage::storage))
        flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    return flags;
}

VkDescriptorType descriptor_type(BindingKind kind) {
    // Read-only storage differs only inside the shader (its variables are not writable).
    return kind == BindingKind::uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

std::string_view device_type_text(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return "discrete";
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return "integrated";
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return "virtual";
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return "cpu";
        default:
            return "other";
    }
}

// A lower rank means a better match. The power preference only swaps discrete and integrated: high
// performance gives 0 and 1, anything else 1 and 0. Virtual, CPU and other devices follow in the
// same order either way.
int device_type_rank(VkPhysicalDeviceType type, PowerPreference power) {
    const bool high = power == PowerPreference::high_performance;
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
            return high ? 0 : 1;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
            return high ? 1 : 0;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
            return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU:
            return 3;
        default:
            return 4;
    }
}

std::string result_text(VkResult result) {
    switch (result) {
// The # operator turns the constant's own name into the text, so the case and its message cannot
// drift apart.
#define TESK_VK_RESULT(name) \
    case name:               \
        return #name;
        TESK_VK_RESULT(VK_SUCCESS)
        TESK_VK_RESULT(VK_NOT_READY)
        TESK_VK_RESULT(VK_TIMEOUT)
        TESK_VK_RESULT(VK_INCOMPLETE)
        TESK_VK_RESULT(VK_ERROR_OUT_OF_HOST_MEMORY)
        TESK_VK_RESULT(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        TESK_VK_RESULT(VK_ERROR_INITIALIZATION_FAILED)
        TESK_VK_RESULT(VK_ERROR_DEVICE_LOST)
        TESK_VK_RESULT(VK_ERROR_MEMORY_MAP_FAILED)
        TESK_VK_RESULT(VK_ERROR_LAYER_NOT_PRESENT)
        TESK_VK_RESULT(VK_ERROR_EXTENSION_NOT_PRESENT)
        TESK_VK_RESULT(VK_ERROR_FEATURE_NOT_PRESENT)
        TESK_VK_RESULT(VK_ERROR_INCOMPATIBLE_DRIVER)
        TESK_VK_RESULT(VK_ERROR_TOO_MANY_OBJECTS)
        TESK_VK_RESULT(VK_ERROR_FORMAT_NOT_SUPPORTED)
        TESK_VK_RESULT(VK_ERROR_FRAGMENTED_POOL)
        TESK_VK_RESULT(VK_ERROR_UNKNOWN)
        TESK_VK_RESULT(VK_ERROR_OUT_OF_POOL_MEMORY)
        TESK_VK_RESULT(VK_ERROR_INVALID_EXTERNAL_HANDLE)
        TESK_VK_RESULT(VK_ERROR_FRAGMENTATION)
        TESK_VK_RESULT(VK_ERROR_INVALID_SHADER_NV)
#undef TESK_VK_RESULT
        default:
            // Codes without a row still yield a usable message: VK_SUBOPTIMAL_KHR becomes
            // "VkResult 1000001003".
            return "VkResult " + std::to_string(static_cast<int>(result));
    }
}

}  // namespace tesk::gpu::vulkan
