// The Vulkan queue behind the device layer: command buffers from one pool, queue writes
// gathered into an upload command buffer that runs ahead of the next submission, a bounded
// number of submissions in flight (the oldest is waited for before another goes), and the
// references that keep recorded objects alive until their submission has finished.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <unordered_set>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/device.h"
#include "gpu/vulkan/vulkan_core.h"
#include "gpu/vulkan/vulkan_objects.h"

namespace tesk::gpu::vulkan {

// Objects that recorded work uses, each once.
class Keepalive {
public:
    void add_buffer(const BufferRef& buffer);
    void add_object(std::shared_ptr<const void> object);
    void merge(Keepalive&& other);
    const std::vector<BufferRef>& buffers() const { return m_buffers; }

private:
    std::vector<BufferRef> m_buffers;
    std::vector<std::shared_ptr<const void>> m_objects;
    std::unordered_set<const void*> m_seen;
};

// Makes every earlier transfer and compute write visible to every later transfer, compute
// and host access: the ordering WebGPU gives between dispatches, copies and submissions.
void record_full_barrier(VkCommandBuffer commands);

class VulkanQueue final : public Queue {
public:
    static Result<std::shared_ptr<VulkanQueue>> create(std::shared_ptr<DeviceCore> core);
    ~VulkanQueue() override;

    const VulkanOptions& options() const { return m_core->options; }

    // A command buffer begun for one submission.
    Result<VkCommandBuffer> begin_commands();
    // Command buffers that were begun but will not be submitted.
    void discard_commands(std::span<const VkCommandBuffer> commands);
    // Submits finished command buffers after the pending uploads; the references live
    // until the submission has finished.
    Result<void> submit_parts(std::vector<VkCommandBuffer> parts, Keepalive references);

    // Contents at creation, outside the COPY_DST rule of queue writes.
    Result<void> upload(const std::shared_ptr<VulkanBuffer>& target, std::uint64_t offset,
                        std::span<const std::byte> bytes);
    Result<void> fill_zero(const std::shared_ptr<VulkanBuffer>& target);

    // Submits pending uploads and waits for every submission; the error is the Vulkan text.
    Result<void> wait_idle();

    // Open recordings that have handed part of their work over; queue writes are refused
    // meanwhile, since they could no longer land before all of that recording.
    void note_open_hand_over(int change) { m_open_hand_overs += change; }

protected:
    Result<void> do_write_buffer(const BufferRef& buffer, std::uint64_t offset,
                                 std::span<const std::byte> data) override;
    Result<void> do_submit(std::unique_ptr<CommandBuffer> commands) override;

private:
    struct Submission {
        VkFence fence = VK_NULL_HANDLE;
        std::vector<VkCommandBuffer> commands;
        Keepalive references;
    };

    explicit VulkanQueue(std::shared_ptr<DeviceCore> core) : m_core(std::move(core)) {}

    Result<VkCommandBuffer> upload_commands();
    Result<void> after_upload(std::uint64_t bytes);
    Result<void> flush_uploads();
    Result<void> retire_oldest();

    std::shared_ptr<DeviceCore> m_core;
    VkCommandPool m_pool = VK_NULL_HANDLE;
    std::deque<Submission> m_in_flight;
    std::vector<VkFence> m_free_fences;
    std::vector<VkCommandBuffer> m_free_commands;

    VkCommandBuffer m_uploads = VK_NULL_HANDLE;
    Keepalive m_upload_references;
    std::uint64_t m_upload_bytes = 0;
    std::uint32_t m_upload_count = 0;

    int m_open_hand_overs = 0;
};

// What an encoder hands to Queue::submit.
class VulkanCommandBuffer final : public CommandBuffer {
public:
    VulkanCommandBuffer(std::shared_ptr<VulkanQueue> queue, std::vector<VkCommandBuffer> parts, Keepalive references)
        : m_queue(std::move(queue)), m_parts(std::move(parts)), m_references(std::move(references)) {}
    ~VulkanCommandBuffer() override;

    // Moves the parts out for submission.
    std::vector<VkCommandBuffer> take_parts() { return std::move(m_parts); }
    Keepalive take_references() { return std::move(m_references); }

private:
    std::shared_ptr<VulkanQueue> m_queue;
    std::vector<VkCommandBuffer> m_parts;
    Keepalive m_references;
};

}  // namespace tesk::gpu::vulkan
