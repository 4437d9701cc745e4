/*
 * Turns recorded command buffers and queue writes into Vulkan submissions and recycles what they
 * used. Writes collect in one open upload command buffer, and submit_parts puts it ahead of the
 * caller's parts, so earlier writes land first. Each submission gets a fence and joins the
 * in-flight list with the references it needs; retire_oldest waits for that fence, returns fence
 * and command buffers to the free lists and drops the references. Flushes, full uploads and
 * ordinary submissions all go through submit_parts, so the limit on submissions in flight holds
 * for each of them.
 */
#include "gpu/vulkan/vulkan_queue.h"

#include <algorithm>

#include "gpu/vulkan/conv.h"

namespace tesk::gpu::vulkan {
namespace {

// vkCmdUpdateBuffer carries at most this many bytes inline; larger writes go through a
// host-visible upload buffer of at most upload_piece bytes at a time.
constexpr std::uint64_t k_inline_write = 65'536;
constexpr std::uint64_t k_upload_piece = 16ull << 20;
// Pending upload bytes before the uploads are submitted on their own.
constexpr std::uint64_t k_upload_flush = 64ull << 20;

}  // namespace

// ---- Keepalive ----

void Keepalive::add_buffer(const BufferRef& buffer) {
    // The set compares raw addresses. That works because an object in the set is also held by
    // reference here, so its address cannot be reused by another object meanwhile.
    if (m_seen.insert(buffer.get()).second)
        m_buffers.push_back(buffer);
}

void Keepalive::add_object(std::shared_ptr<const void> object) {
    if (m_seen.insert(object.get()).second)
        m_objects.push_back(std::move(object));
}

// Goes through the add functions so that an object known to both sides is kept once.
void Keepalive::merge(Keepalive&& other) {
    for (BufferRef& buffer : other.m_buffers)
        add_buffer(buffer);
    for (auto& object : other.m_objects)
        add_object(std::move(object));
    // The reset also clears the other side's set of seen addresses. Without it, an object added
    // there later would be taken for a duplicate and not kept alive.
    other = Keepalive();
}

void record_full_barrier(VkCommandBuffer commands) {
    // A global memory barrier covers all buffers, so nobody has to track which buffer a command
    // touched. Only writes are listed as source accesses: for a write after a read, the stage
    // masks alone give the needed order.
    auto barrier = vk_info<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_UNIFORM_READ_BIT |
                            VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(
        commands, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
        VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 1,
        &barrier, 0, nullptr, 0, nullptr);
}

// ---- VulkanQueue ----

Result<std::shared_ptr<VulkanQueue>> VulkanQueue::create(std::shared_ptr<DeviceCore> core) {
    // The core is moved into the queue, so the parameter is empty from here on and the code below
    // reads queue->m_core.
    std::shared_ptr<VulkanQueue> queue(new VulkanQueue(std::move(core)));
    auto info = vk_info<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    // This flag allows command buffers to be reset one at a time, which discard_commands relies on
    // for reuse.
    info.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = queue->m_core->queue_family;
    const VkResult result = vkCreateCommandPool(queue->m_core->device, &info, nullptr, &queue->m_pool);
    if (result != VK_SUCCESS)
        return vulkan_fault("the command pool could not be made", result);
    return queue;
}

VulkanQueue::~VulkanQueue() {
    // Nothing may be destroyed while the GPU still uses it; a lost device has nothing to wait for.
    (void)wait_idle();
    const VkDevice device = m_core->device;
    for (VkFence fence : m_free_fences)
        vkDestroyFence(device, fence, nullptr);
    for (const Submission& submission : m_in_flight)
        vkDestroyFence(device, submission.fence, nullptr);
    // Destroying the pool frees every command buffer allocated from it, so the free list needs no
    // loop of its own.
    vkDestroyCommandPool(device, m_pool, nullptr);
}

Result<VkCommandBuffer> VulkanQueue::begin_commands() {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (!m_free_commands.empty()) {
        commands = m_free_commands.back();
        m_free_commands.pop_back();
    } else {
        auto allocate = vk_info<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        allocate.commandPool = m_pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        const VkResult result = vkAllocateCommandBuffers(m_core->device, &allocate, &commands);
        if (result != VK_SUCCESS)
            return vulkan_fault("a command buffer could not be allocated", result);
    }
    auto begin = vk_info<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    const VkResult result = vkBeginCommandBuffer(commands, &begin);
    if (result != VK_SUCCESS) {
        m_free_commands.push_back(commands);
        return vulkan_fault("a command buffer could not be begun", result);
    }
    return commands;
}

// Also takes back the command buffers of finished submissions. The GPU must be done with them, as
// Vulkan forbids resetting a pending command buffer.
void VulkanQueue::discard_commands(std::span<const VkCommandBuffer> commands) {
    for (VkCommandBuffer buffer : commands) {
        vkResetCommandBuffer(buffer, 0);
        m_free_commands.push_back(buffer);
    }
}

Result<void> VulkanQueue::submit_parts(std::vector<VkCommandBuffer> parts, Keepalive references) {
    // Checked before the uploads are closed, so a refusal over a mapped buffer drops only the
    // caller's parts and leaves pending writes to go with the next submission.
    for (const BufferRef& buffer : references.buffers()) {
        const Result<void> free = Device::check_unmapped(*buffer);
        if (!free.ok()) {
            discard_commands(parts);
            return free;
        }
    }
    std::vector<VkCommandBuffer> batch;
    if (m_uploads != VK_NULL_HANDLE) {
        const VkResult ended = vkEndCommandBuffer(m_uploads);
        if (ended != VK_SUCCESS)
            return vulkan_fault("the uploads could not be recorded", ended);
        batch.push_back(m_uploads);
        // The staging buffers and write targets must live until this submission's fence signals,
        // so their references move over to it.
        references.merge(std::move(m_upload_references));
        m_uploads = VK_NULL_HANDLE;
        m_upload_bytes = 0;
        m_upload_count = 0;
    }
    batch.insert(batch.end(), parts.begin(), parts.end());
    if (batch.empty())
        return {};

    // With a limit of 8 and 8 in flight, one is retired and the new one makes 8 again. A limit of
    // 0 counts as 1; otherwise the loop would go on to retire from an empty list.
    while (m_in_flight.size() >= std::max(1u, options().submissions_in_flight))
        TESK_TRY(retire_oldest());

    VkFence fence = VK_NULL_HANDLE;
    if (!m_free_fences.empty()) {
        fence = m_free_fences.back();
        m_free_fences.pop_back();
    } else {
        auto info = vk_info<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
        const VkResult created = vkCreateFence(m_core->device, &info, nullptr, &fence);
        if (created != VK_SUCCESS) {
            discard_commands(batch);
            return vulkan_fault("a fence could not be made", created);
        }
    }
    auto submit = vk_info<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    submit.commandBufferCount = static_cast<std::uint32_t>(batch.size());
    submit.pCommandBuffers = batch.data();
    const VkResult result = vkQueueSubmit(m_core->queue, 1, &submit, fence);
    if (result != VK_SUCCESS) {
        m_free_fences.push_back(fence);
        discard_commands(batch);
        return vulkan_fault("work could not be submitted", result);
    }
    // Appending at the back keeps submission order, which is why the front is the oldest.
    m_in_flight.push_back({fence, std::move(batch), std::move(references)});
    return {};
}

Result<VkCommandBuffer> VulkanQueue::upload_commands() {
    if (m_uploads == VK_NULL_HANDLE) {
        TESK_TRY_ASSIGN(m_uploads, begin_commands());
    }
    return m_uploads;
}

Result<void> VulkanQueue::after_upload(std::uint64_t bytes) {
    // A barrier after each upload keeps overlapping writes in order and makes the data visible to
    // the work that follows. The upload command buffer must already be open.
    record_full_barrier(m_uploads);
    m_upload_bytes += bytes;
    ++m_upload_count;
    // Four full 16 MiB pieces reach the byte limit. Small writes and zero fills, which add few or
    // no bytes, are bounded by the command count instead.
    if (m_upload_bytes >= k_upload_flush || m_upload_count >= std::max(1u, options().commands_per_buffer))
        return flush_uploads();
    return {};
}

Result<void> VulkanQueue::flush_uploads() {
    if (m_uploads == VK_NULL_HANDLE)
        return {};
    return submit_parts({}, Keepalive());
}

Result<void> VulkanQueue::upload(const std::shared_ptr<VulkanBuffer>& target, std::uint64_t offset,
                                 std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        // Fetched anew for every piece, and the target added anew, because after_upload may have
        // submitted the previous command buffer together with its references.
        TESK_TRY_ASSIGN(VkCommandBuffer commands, upload_commands());
        m_upload_references.add_buffer(target);
        // A write of 40 MiB goes as pieces of 16, 16 and 8 MiB. One of 16 MiB plus 100 bytes sends
        // the first 16 MiB through staging and the last 100 bytes inline.
        const std::uint64_t size =
            bytes.size() <= k_inline_write ? bytes.size() : std::min<std::uint64_t>(bytes.size(), k_upload_piece);
        if (size <= k_inline_write) {
            // The data is copied into the command buffer while recording, so the caller's bytes
            // may go away afterwards. Vulkan requires offset and size to be multiples of four
            // here.
            vkCmdUpdateBuffer(commands, target->handle(), offset, size, bytes.data());
        } else {
            TESK_TRY_ASSIGN(auto staging,
                            VulkanBuffer::create_upload(m_core, bytes.first(static_cast<std::size_t>(size))));
            VkBufferCopy region{0, offset, size};
            vkCmdCopyBuffer(commands, staging->handle(), target->handle(), 1, &region);
            m_upload_references.add_buffer(staging);
        }
        offset += size;
        bytes = bytes.subspan(static_cast<std::size_t>(size));
        TESK_TRY(after_upload(size));
    }
    return {};
}

Result<void> VulkanQueue::fill_zero(const std::shared_ptr<VulkanBuffer>& target) {
    TESK_TRY_ASSIGN(VkCommandBuffer commands, upload_commands());
    m_upload_references.add_buffer(target);
    vkCmdFillBuffer(commands, target->handle(), 0, VK_WHOLE_SIZE, 0);
    return after_upload(0);
}

Result<void> VulkanQueue::retire_oldest() {
    // The list must not be empty; both callers check that.
    Submission& oldest = m_in_flight.front();
    const VkResult waited = vkWaitForFences(m_core->device, 1, &oldest.fence, VK_TRUE, UINT64_MAX);
    if (waited != VK_SUCCESS)
        return Error(ErrorKind::unavailable, result_text(waited));
    // Fences on the free list must be unsignalled, since submit_parts hands them straight to the
    // next submission.
    vkResetFences(m_core->device, 1, &oldest.fence);
    m_free_fences.push_back(oldest.fence);
    discard_commands(oldest.commands);
    // Last, because it destroys the entry that oldest refers to. It also drops the submission's
    // references, so buffers may be destroyed at this point.
    m_in_flight.pop_front();
    return {};
}

Result<void> VulkanQueue::wait_idle() {
    TESK_TRY(flush_uploads());
    while (!m_in_flight.empty())
        TESK_TRY(retire_oldest());
    return {};
}

Result<void> VulkanQueue::do_write_buffer(const BufferRef& buffer, std::uint64_t offset,
                                          std::span<const std::byte> data) {
    if (m_open_hand_overs > 0) {
        return Error(ErrorKind::internal, "queue write to \"" + buffer->label() +
                                              "\" while a recording that was handed to the queue in parts is open");
    }
    return upload(std::static_pointer_cast<VulkanBuffer>(buffer), offset, data);
}

Result<void> VulkanQueue::do_submit(std::unique_ptr<CommandBuffer> commands) {
    auto& recorded = static_cast<VulkanCommandBuffer&>(*commands);
    // Taking the parts leaves the command buffer object empty, so its destructor does not discard
    // command buffers that are now in flight.
    return submit_parts(recorded.take_parts(), recorded.take_references());
}

// ---- VulkanCommandBuffer ----

VulkanCommandBuffer::~VulkanCommandBuffer() {
    // Dropped without being submitted.
    if (!m_parts.empty())
        m_queue->discard_commands(m_parts);
}

}  // namespace tesk::gpu::vulkan
