// The Vulkan handles that outlive the objects made from them: the instance (with its
// messenger) and the logical device. Every back-end object holds a shared reference to the
// core it was made from, so a device is destroyed only after its last buffer or pipeline.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/vulkan/vulkan_instance.h"
#include "tesk/result.h"

namespace tesk::gpu::vulkan {

struct InstanceCore {
    InstanceCore() = default;
    InstanceCore(const InstanceCore&) = delete;
    InstanceCore& operator=(const InstanceCore&) = delete;
    ~InstanceCore();

    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    std::shared_ptr<MessageSink> sink;
    PFN_vkSetDebugUtilsObjectNameEXT set_object_name = nullptr;  // null without debug utils
};

struct DeviceCore {
    DeviceCore() = default;
    DeviceCore(const DeviceCore&) = delete;
    DeviceCore& operator=(const DeviceCore&) = delete;
    ~DeviceCore();

    std::shared_ptr<InstanceCore> instance;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    VulkanOptions options;

    // Names an object for the validation layers' messages (a no-op without debug utils).
    void name(VkObjectType type, std::uint64_t handle, const std::string& label) const;
    // The memory type for a buffer: the required properties, the preferred ones when a type
    // has them too; nothing when no type qualifies.
    std::optional<std::uint32_t> memory_type(std::uint32_t allowed_types, VkMemoryPropertyFlags required,
                                             VkMemoryPropertyFlags preferred) const;
};

// A Vulkan structure with its type set and everything else zero.
template <typename Info>
Info vk_info(VkStructureType type) {
    Info info{};
    info.sType = type;
    return info;
}

// A fault naming what failed and the Vulkan result.
Error vulkan_fault(const std::string& what, VkResult result);

}  // namespace tesk::gpu::vulkan
