// The Vulkan objects behind the device layer's buffers, layouts, bind groups and pipelines.
// Each owns its handles and releases them when the last reference goes (recorded and
// submitted work keeps references until the GPU is done with it).
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/device.h"
#include "gpu/vulkan/vulkan_core.h"

namespace tesk::gpu::vulkan {

class VulkanBuffer final : public Buffer {
public:
    // Memory is device-local where the device has it; a MAP_READ buffer lives in host-visible
    // coherent memory, mapped for its whole life. Contents are not set here.
    static Result<std::shared_ptr<VulkanBuffer>> create(std::shared_ptr<DeviceCore> core, std::string label,
                                                        std::uint64_t size, BufferUsage usage);
    // A host-visible buffer that carries bytes to the GPU (a transfer source only).
    static Result<std::shared_ptr<VulkanBuffer>> create_upload(std::shared_ptr<DeviceCore> core,
                                                               std::span<const std::byte> bytes);
    ~VulkanBuffer() override;

    VkBuffer handle() const { return m_buffer; }
    // The mapping of a host-visible buffer; null otherwise.
    std::byte* mapped() const { return m_mapped; }
    // The length of the current read map, set by the device when a map completes.
    std::uint64_t map_length() const { return m_map_length; }
    void set_map_length(std::uint64_t length) { m_map_length = length; }

private:
    VulkanBuffer(std::shared_ptr<DeviceCore> core, std::string label, std::uint64_t size, BufferUsage usage)
        : Buffer(std::move(label), size, usage), m_core(std::move(core)) {}

    static Result<std::shared_ptr<VulkanBuffer>> make(std::shared_ptr<DeviceCore> core, std::string label,
                                                      std::uint64_t size, BufferUsage usage, VkBufferUsageFlags flags,
                                                      bool host_visible);

    std::shared_ptr<DeviceCore> m_core;
    VkBuffer m_buffer = VK_NULL_HANDLE;
    VkDeviceMemory m_memory = VK_NULL_HANDLE;
    std::byte* m_mapped = nullptr;
    std::uint64_t m_map_length = 0;
};

class VulkanBindGroupLayout final : public BindGroupLayout {
public:
    static Result<std::shared_ptr<VulkanBindGroupLayout>> create(std::shared_ptr<DeviceCore> core, std::string label,
                                                                 std::vector<BindingKind> kinds);
    ~VulkanBindGroupLayout() override;

    VkDescriptorSetLayout handle() const { return m_layout; }

private:
    VulkanBindGroupLayout(std::shared_ptr<DeviceCore> core, std::string label, std::vector<BindingKind> kinds)
        : BindGroupLayout(std::move(label), std::move(kinds)), m_core(std::move(core)) {}

    std::shared_ptr<DeviceCore> m_core;
    VkDescriptorSetLayout m_layout = VK_NULL_HANDLE;
};

class VulkanBindGroup final : public BindGroup {
public:
    static Result<std::shared_ptr<VulkanBindGroup>> create(std::shared_ptr<DeviceCore> core, std::string label,
                                                           const BindGroupLayoutRef& layout,
                                                           std::vector<BufferRef> buffers);
    ~VulkanBindGroup() override;

    VkDescriptorSet handle() const { return m_set; }

private:
    VulkanBindGroup(std::shared_ptr<DeviceCore> core, std::string label, BindGroupLayoutRef layout,
                    std::vector<BufferRef> buffers)
        : BindGroup(std::move(label), std::move(layout), std::move(buffers)), m_core(std::move(core)) {}

    std::shared_ptr<DeviceCore> m_core;
    VkDescriptorPool m_pool = VK_NULL_HANDLE;  // one set each: freed with the group
    VkDescriptorSet m_set = VK_NULL_HANDLE;
};

class VulkanComputePipeline final : public ComputePipeline {
public:
    // The SPIR-V is the build-time translation of the WGSL text; a text the build did not
    // translate is a fault.
    static Result<std::shared_ptr<VulkanComputePipeline>> create(std::shared_ptr<DeviceCore> core, std::string label,
                                                                 std::string_view wgsl,
                                                                 std::vector<BindGroupLayoutRef> layouts);
    ~VulkanComputePipeline() override;

    VkPipeline handle() const { return m_pipeline; }
    VkPipelineLayout layout_handle() const { return m_layout; }

private:
    VulkanComputePipeline(std::shared_ptr<DeviceCore> core, std::string label, std::vector<BindGroupLayoutRef> layouts)
        : ComputePipeline(std::move(label), std::move(layouts)), m_core(std::move(core)) {}

    std::shared_ptr<DeviceCore> m_core;
    VkPipelineLayout m_layout = VK_NULL_HANDLE;
    VkPipeline m_pipeline = VK_NULL_HANDLE;
};

}  // namespace tesk::gpu::vulkan
