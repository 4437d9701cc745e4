/*
 * Records dispatches and copies into Vulkan command buffers and creates the device's buffers,
 * layouts, groups and pipelines. A recorded command goes through current(), which opens a command
 * buffer on demand, and then after_command(), which closes it once full and may submit finished
 * ones early. do_finish() passes whatever has not yet been submitted, with the references that
 * keep it alive, to a VulkanCommandBuffer. Encoder and device share one VulkanQueue, which begins,
 * submits and discards command buffers and fills new buffers that the host cannot reach.
 */
#include "gpu/vulkan/vulkan_device.h"

#include <algorithm>

#include "gpu/vulkan/vulkan_objects.h"

namespace tesk::gpu::vulkan {

// ---- VulkanCommandEncoder ----

VulkanCommandEncoder::~VulkanCommandEncoder() {
    // After do_finish() both m_parts and m_current are empty, so this discards an empty list; for
    // an abandoned recording it gives back the finished parts and the one still open.
    std::vector<VkCommandBuffer> unused = std::move(m_parts);
    if (m_current != VK_NULL_HANDLE)
        unused.push_back(m_current);
    m_queue->discard_commands(unused);
    // Balances the +1 from after_command() when do_finish() never got as far as taking it back.
    if (m_handed_over)
        m_queue->note_open_hand_over(-1);
}

Result<VkCommandBuffer> VulkanCommandEncoder::current() {
    // Opened lazily, so an encoder that records nothing takes no command buffer from the queue.
    if (m_current == VK_NULL_HANDLE) {
        TESK_TRY_ASSIGN(m_current, m_queue->begin_commands());
        m_current_count = 0;
    }
    return m_current;
}

Result<void> VulkanCommandEncoder::end_current() {
    if (m_current == VK_NULL_HANDLE)
        return {};
    const VkCommandBuffer ending = m_current;
    // Cleared before the outcome is known, so after a failure the destructor does not discard the
    // same handle a second time.
    m_current = VK_NULL_HANDLE;
    const VkResult result = vkEndCommandBuffer(ending);
    if (result != VK_SUCCESS) {
        m_queue->discard_commands(std::span(&ending, 1));
        return vulkan_fault("recorded work could not be finished", result);
    }
    m_parts.push_back(ending);
    return {};
}

Result<void> VulkanCommandEncoder::after_command() {
    // Has to come before end_current(), which clears m_current and ends the buffer being recorded.
    record_full_barrier(m_current);
    const VulkanOptions& options = m_queue->options();
    // With commands_per_buffer at 3, the first two commands return here and the third closes the
    // buffer. A setting of 0 counts as 1.
    if (++m_current_count < std::max(1u, options.commands_per_buffer))
        return {};
    TESK_TRY(end_current());
    if (m_parts.size() < std::max(1u, options.buffers_per_hand_over))
        return {};
    // The queue is told once per encoder, however many times parts are submitted ahead;
    // do_finish() or the destructor takes it back.
    if (!m_handed_over) {
        m_handed_over = true;
        m_queue->note_open_hand_over(1);
    }
    // Later parts keep their own references; these go with the parts handed over.
    return m_queue->submit_parts(std::exchange(m_parts, {}), std::exchange(m_references, Keepalive()));
}

Result<void> VulkanCommandEncoder::do_dispatch(const ComputePipelineRef& pipeline, std::span<const BindGroupRef> groups,
                                               std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    TESK_TRY_ASSIGN(VkCommandBuffer commands, current());
    const auto& vk_pipeline = static_cast<const VulkanComputePipeline&>(*pipeline);
    // Pipeline and sets are bound anew for each dispatch, because a command buffer starts with no
    // bound state and current() may just have opened one.
    vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_COMPUTE, vk_pipeline.handle());
    if (!groups.empty()) {
        std::vector<VkDescriptorSet> sets;
        sets.reserve(groups.size());
        for (const BindGroupRef& group : groups) {
            sets.push_back(static_cast<const VulkanBindGroup&>(*group).handle());
            // The group and its buffers are both referenced, so the caller may drop its own
            // references while the work is pending.
            m_references.add_object(group);
            for (const BufferRef& buffer : group->buffers())
                m_references.add_buffer(buffer);
        }
        // Sets are bound from index 0 without dynamic offsets, so groups[i] becomes descriptor set
        // i of the shader.
        vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_COMPUTE, vk_pipeline.layout_handle(), 0,
                                static_cast<std::uint32_t>(sets.size()), sets.data(), 0, nullptr);
    }
    m_references.add_object(pipeline);
    vkCmdDispatch(commands, x, y, z);
    return after_command();
}

Result<void> VulkanCommandEncoder::do_copy(const BufferRef& source, std::uint64_t source_offset,
                                           const BufferRef& target, std::uint64_t target_offset, std::uint64_t size) {
    // Vulkan forbids copy regions of size zero, and returning here also avoids opening a command
    // buffer for nothing.
    if (size == 0)
        return {};
    TESK_TRY_ASSIGN(VkCommandBuffer commands, current());
    VkBufferCopy region{source_offset, target_offset, size};
    vkCmdCopyBuffer(commands, static_cast<const VulkanBuffer&>(*source).handle(),
                    static_cast<const VulkanBuffer&>(*target).handle(), 1, &region);
    m_references.add_buffer(source);
    m_references.add_buffer(target);
    return after_command();
}

Result<std::unique_ptr<CommandBuffer>> VulkanCommandEncoder::do_finish() {
    // Closes the partly filled buffer first, so that it is among the parts moved out below. On
    // failure m_handed_over stays set and the destructor settles the count.
    TESK_TRY(end_current());
    if (m_handed_over) {
        m_handed_over = false;
        m_queue->note_open_hand_over(-1);
    }
    return std::unique_ptr<CommandBuffer>(std::make_unique<VulkanCommandBuffer>(
        m_queue, std::exchange(m_parts, {}), std::exchange(m_references, Keepalive())));
}

// ---- VulkanDevice ----

Result<std::unique_ptr<VulkanDevice>> VulkanDevice::create(std::shared_ptr<DeviceCore> core, const Limits& granted) {
    // The queue gets its own copy of the pointer, which leaves core free to be moved into the
    // device afterwards.
    TESK_TRY_ASSIGN(auto queue, VulkanQueue::create(core));
    return std::unique_ptr<VulkanDevice>(new VulkanDevice(std::move(core), granted, std::move(queue)));
}

// Waits before the members are released; a destructor has no way to report the result, so it is
// dropped.
VulkanDevice::~VulkanDevice() { (void)m_queue->wait_idle(); }

Result<BufferRef> VulkanDevice::do_create_buffer(const BufferDescriptor& descriptor) {
    TESK_TRY_ASSIGN(auto buffer, VulkanBuffer::create(m_core, descriptor.label, descriptor.size, descriptor.usage));
    // WebGPU promises that new buffers read as zero, so a buffer without contents is cleared, by
    // the host where it is mapped and by the queue otherwise.
    if (!descriptor.contents.empty()) {
        TESK_TRY(m_queue->upload(buffer, 0, descriptor.contents));
    } else if (buffer->mapped() != nullptr) {
        // Not yet used by any work, so the host may clear it directly.
        std::fill_n(buffer->mapped(), descriptor.size, std::byte{0});
    } else {
        TESK_TRY(m_queue->fill_zero(buffer));
    }
    return BufferRef(std::move(buffer));
}

Result<BindGroupLayoutRef> VulkanDevice::do_create_bind_group_layout(std::string label,
                                                                     std::vector<BindingKind> kinds) {
    TESK_TRY_ASSIGN(auto layout, VulkanBindGroupLayout::create(m_core, std::move(label), std::move(kinds)));
    return BindGroupLayoutRef(std::move(layout));
}

Result<BindGroupRef> VulkanDevice::do_create_bind_group(std::string label, const BindGroupLayoutRef& layout,
                                                        std::vector<BufferRef> buffers) {
    TESK_TRY_ASSIGN(auto group, VulkanBindGroup::create(m_core, std::move(label), layout, std::move(buffers)));
    return BindGroupRef(std::move(group));
}

Result<ComputePipelineRef> VulkanDevice::do_create_compute_pipeline(std::string label, std::string_view wgsl,
                                                                    std::vector<BindGroupLayoutRef> layouts) {
    TESK_TRY_ASSIGN(auto pipeline, VulkanComputePipeline::create(m_core, std::move(label), wgsl, std::move(layouts)));
    return ComputePipelineRef(std::move(pipeline));
}

Result<std::unique_ptr<CommandEncoder>> VulkanDevice::do_create_command_encoder(std::string) {
    return std::unique_ptr<CommandEncoder>(std::make_unique<VulkanCommandEncoder>(limits(), m_queue));
}

Result<void> VulkanDevice::do_wait_idle() { return m_queue->wait_idle(); }

Result<void> VulkanDevice::do_map(Buffer& buffer, std::uint64_t length) {
    // Read-back buffers stay mapped in coherent memory, so once the work that wrote them is
    // done (do_wait_idle ran first) their bytes are readable as they are.
    auto& vk_buffer = static_cast<VulkanBuffer&>(buffer);
    if (vk_buffer.mapped() == nullptr)
        return Error(ErrorKind::internal, "the buffer has no host mapping");
    // Only the length is recorded here; do_mapped_range() later builds its span from it.
    vk_buffer.set_map_length(length);
    return {};
}

// Covers the mapping from its start for the length given to do_map(): after a map of 256 bytes the
// span holds 256, even if the buffer is larger.
std::span<const std::byte> VulkanDevice::do_mapped_range(const Buffer& buffer) const {
    const auto& vk_buffer = static_cast<const VulkanBuffer&>(buffer);
    return {vk_buffer.mapped(), static_cast<std::size_t>(vk_buffer.map_length())};
}

// The host mapping itself stays in place; a length of 0 just makes later ranges empty.
void VulkanDevice::do_unmap(Buffer& buffer) { static_cast<VulkanBuffer&>(buffer).set_map_length(0); }

}  // namespace tesk::gpu::vulkan
