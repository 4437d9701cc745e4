// Pure translations between Vulkan's names and the device layer's: limits, usages, binding
// kinds, device types and result codes. No Vulkan calls; any thread.
#pragma once

#include <string>
#include <string_view>

#include <vulkan/vulkan.h>

#include "gpu/device.h"
#include "gpu/limits.h"

namespace tesk::gpu::vulkan {

// What a physical device tells of its limits, gathered from the core properties and the
// maintenance extensions promoted into Vulkan 1.1 and 1.3.
struct VulkanLimits {
    VkPhysicalDeviceLimits core{};
    VkDeviceSize max_memory_allocation_size = 0;  // maintenance 3 (1.1)
    std::uint32_t max_per_set_descriptors = 0;    // maintenance 3 (1.1)
    VkDeviceSize max_buffer_size = 0;             // maintenance 4 (1.3); 0 when absent
};

// The WebGPU limits a Vulkan device can give.
Limits limits_from_vulkan(const VulkanLimits& vulkan);

// Vulkan buffer usage for a WebGPU usage set. Every buffer may also be a transfer target,
// which is how the back end zero-fills and uploads.
VkBufferUsageFlags buffer_usage_flags(BufferUsage usage);

VkDescriptorType descriptor_type(BindingKind kind);

// "discrete", "integrated", "virtual", "cpu" or "other".
std::string_view device_type_text(VkPhysicalDeviceType type);
// Adapter choice: lower ranks first. High performance puts discrete GPUs first, low power
// integrated ones; software devices come last either way.
int device_type_rank(VkPhysicalDeviceType type, PowerPreference power);

// "VK_ERROR_DEVICE_LOST" and the like.
std::string result_text(VkResult result);

}  // namespace tesk::gpu::vulkan
