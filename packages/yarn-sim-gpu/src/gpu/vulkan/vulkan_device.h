// The Vulkan device and command encoder behind the device layer.
#pragma once

#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/device.h"
#include "gpu/vulkan/vulkan_core.h"
#include "gpu/vulkan/vulkan_queue.h"

namespace tesk::gpu::vulkan {

// Records into command buffers of at most commands_per_buffer dispatches and copies; once
// buffers_per_hand_over of them are finished while the recording is still open, they are
// submitted ahead, so memory stays bounded however long the recording grows.
class VulkanCommandEncoder final : public CommandEncoder {
public:
    VulkanCommandEncoder(const Limits& limits, std::shared_ptr<VulkanQueue> queue)
        : CommandEncoder(limits), m_queue(std::move(queue)) {}
    // Gives back command buffers that were recorded but neither submitted nor passed on by
    // do_finish().
    ~VulkanCommandEncoder() override;

protected:
    Result<void> do_dispatch(const ComputePipelineRef& pipeline, std::span<const BindGroupRef> groups, std::uint32_t x,
                             std::uint32_t y, std::uint32_t z) override;
    Result<void> do_copy(const BufferRef& source, std::uint64_t source_offset, const BufferRef& target,
                         std::uint64_t target_offset, std::uint64_t size) override;
    Result<std::unique_ptr<CommandBuffer>> do_finish() override;

private:
    // The open command buffer, begun on the queue if there is none.
    Result<VkCommandBuffer> current();
    // Call once after each recorded command, while m_current is still open: it adds the barrier,
    // counts the command and closes or submits when a limit is reached.
    Result<void> after_command();
    // Moves the open buffer to m_parts; does nothing when none is open.
    Result<void> end_current();

    // Also shared with the VulkanCommandBuffer that do_finish() makes.
    std::shared_ptr<VulkanQueue> m_queue;
    VkCommandBuffer m_current = VK_NULL_HANDLE;
    // Commands in m_current alone; current() resets it for each new buffer.
    std::uint32_t m_current_count = 0;
    // Ended but not yet submitted, in recording order.
    std::vector<VkCommandBuffer> m_parts;
    // Keeps alive what the commands recorded since the last hand-over use; it leaves together with
    // m_parts.
    Keepalive m_references;
    // True from the first early submission until do_finish(), while the queue counts this encoder
    // as an open hand-over.
    bool m_handed_over = false;
};

// Each do_ method makes a Vulkan object from m_core or passes the work to m_queue.
class VulkanDevice final : public Device {
public:
    static Result<std::unique_ptr<VulkanDevice>> create(std::shared_ptr<DeviceCore> core, const Limits& granted);
    ~VulkanDevice() override;

    Queue& queue() override { return *m_queue; }

protected:
    Result<BufferRef> do_create_buffer(const BufferDescriptor& descriptor) override;
    Result<BindGroupLayoutRef> do_create_bind_group_layout(std::string label, std::vector<BindingKind> kinds) override;
    Result<BindGroupRef> do_create_bind_group(std::string label, const BindGroupLayoutRef& layout,
                                              std::vector<BufferRef> buffers) override;
    Result<ComputePipelineRef> do_create_compute_pipeline(std::string label, std::string_view wgsl,
                                                          std::vector<BindGroupLayoutRef> layouts) override;
    Result<std::unique_ptr<CommandEncoder>> do_create_command_encoder(std::string label) override;
    Result<void> do_wait_idle() override;
    Result<void> do_map(Buffer& buffer, std::uint64_t length) override;
    std::span<const std::byte> do_mapped_range(const Buffer& buffer) const override;
    void do_unmap(Buffer& buffer) override;

private:
    VulkanDevice(std::shared_ptr<DeviceCore> core, const Limits& granted, std::shared_ptr<VulkanQueue> queue)
        : Device(granted), m_core(std::move(core)), m_queue(std::move(queue)) {}

    // Declared before m_queue, so the device's reference to the queue is dropped first.
    std::shared_ptr<DeviceCore> m_core;
    std::shared_ptr<VulkanQueue> m_queue;
};

}  // namespace tesk::gpu::vulkan
