/*
 * Checks GPU requests against sizes, usages, limits and map states before passing them to the back
 * end's do_ hooks. A failed check on a buffer, layout, pipeline, recording or write comes back as
 * an internal error, while a limit the adapter cannot give comes back as unavailable. The map
 * state on each buffer ties the parts together: map_read() marks it pending and queues the
 * request, poll_wait() makes it mapped or unmapped again, and unmap() releases it. Recording and
 * queue writes refuse a buffer that is pending or mapped. A refused map is not returned as an
 * error but reported later in its slot.
 */
#include "gpu/device.h"

#include <algorithm>

namespace tesk::gpu {
namespace {

Error fault(std::string text) { return Error(ErrorKind::internal, std::move(text)); }

std::string quoted(const std::string& label) { return "\"" + label + "\""; }

// Names one flag for an error text. The switch compares whole values, so a combination such as
// storage | copy_src (132) matches no case and gives NONE; pass a single flag.
std::string_view usage_name(BufferUsage usage) {
    switch (usage) {
        case BufferUsage::map_read:
            return "MAP_READ";
        case BufferUsage::copy_src:
            return "COPY_SRC";
        case BufferUsage::copy_dst:
            return "COPY_DST";
        case BufferUsage::uniform:
            return "UNIFORM";
        case BufferUsage::storage:
            return "STORAGE";
        default:
            return "NONE";
    }
}

// offset + size <= total without overflow.
bool fits(std::uint64_t offset, std::uint64_t size, std::uint64_t total) {
    // Testing the offset first keeps total - offset from wrapping below zero. For a total of 16,
    // offset 8 with size 12 fails because only 8 bytes remain. An offset near the 64-bit maximum
    // fails at once, where a plain sum could wrap to a small number.
    return offset <= total && size <= total - offset;
}

}  // namespace

// ---- CommandEncoder ----

Result<void> CommandEncoder::dispatch(const ComputePipelineRef& pipeline, std::span<const BindGroupRef> groups,
                                      std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    if (m_finished)
        return fault("dispatch of " + quoted(pipeline->label()) + " on a finished recording");
    const auto& layouts = pipeline->layouts();
    // The loop below indexes layouts by group number, so the counts must be equal before it
    // starts.
    if (groups.size() != layouts.size()) {
        return fault("dispatch of " + quoted(pipeline->label()) + ": " + std::to_string(groups.size()) +
                     " bind groups for a pipeline of " + std::to_string(layouts.size()));
    }
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // Layouts are compared by their lists of kinds, not by identity, so a group made from
        // another layout object with the same kinds in the same order is accepted.
        if (groups[i]->layout()->kinds() != layouts[i]->kinds()) {
            return fault("dispatch of " + quoted(pipeline->label()) + ": bind group " + quoted(groups[i]->label()) +
                         " at group " + std::to_string(i) + " does not match the pipeline's layout " +
                         quoted(layouts[i]->label()));
        }
        // Usages and sizes were settled when the bind group was made, but a buffer's map state
        // changes over time, so it is tested again at each dispatch.
        for (const BufferRef& buffer : groups[i]->buffers())
            TESK_TRY(Device::check_unmapped(*buffer));
    }
    const std::uint32_t most = m_limits.max_compute_workgroups_per_dimension;
    // Each dimension is judged alone and may equal the limit: with a limit of 100, 100 x 100
    // passes and 101 x 1 does not. Zero counts also pass on to the hook.
    if (x > most || y > most || z > most) {
        return fault("dispatch of " + quoted(pipeline->label()) + ": " + std::to_string(x) + " x " + std::to_string(y) +
                     " x " + std::to_string(z) + " work groups, above the device's limit of " + std::to_string(most) +
                     " per dimension");
    }
    return do_dispatch(pipeline, groups, x, y, z);
}

Result<void> CommandEncoder::copy_buffer_to_buffer(const BufferRef& source, std::uint64_t source_offset,
                                                   const BufferRef& target, std::uint64_t target_offset,
                                                   std::uint64_t size) {
    const std::string what = "copy from " + quoted(source->label()) + " to " + quoted(target->label());
    if (m_finished)
        return fault(what + " on a finished recording");
    if (!has_usage(source->usage(), BufferUsage::copy_src))
        return fault(what + ": the source lacks the COPY_SRC usage");
    if (!has_usage(target->usage(), BufferUsage::copy_dst))
        return fault(what + ": the target lacks the COPY_DST usage");
    // This compares the shared pointers, so even two ranges of one buffer that do not overlap are
    // refused.
    if (source == target)
        return fault(what + ": a buffer cannot be copied onto itself");
    if (source_offset % 4 != 0 || target_offset % 4 != 0 || size % 4 != 0)
        return fault(what + ": offsets and size must be multiples of 4");
    // Both ranges must fit. Copying 16 bytes from offset 0 of a 16-byte source to offset 4 of a
    // 16-byte target fails on the target, where only 12 bytes remain. A size of 0 passes and
    // reaches do_copy().
    if (!fits(source_offset, size, source->size()) || !fits(target_offset, size, target->size())) {
        return fault(what + ": " + std::to_string(size) + " bytes at " + std::to_string(source_offset) + " and " +
                     std::to_string(target_offset) + " run past the end of a buffer");
    }
    TESK_TRY(Device::check_unmapped(*source));
    TESK_TRY(Device::check_unmapped(*target));
    return do_copy(source, source_offset, target, target_offset, size);
}

Result<std::unique_ptr<CommandBuffer>> CommandEncoder::finish() {
    if (m_finished)
        return fault("a recording was finished twice");
    // Set before the hook runs, so the recording is closed even when do_finish() fails; later
    // dispatches, copies and a second finish() are then faults.
    m_finished = true;
    return do_finish();
}

// ---- Queue ----

Result<void> Queue::write_buffer(const BufferRef& buffer, std::uint64_t offset, std::span<const std::byte> data) {
    const std::string what = "queue write to " + quoted(buffer->label());
    if (!has_usage(buffer->usage(), BufferUsage::copy_dst))
        return fault(what + ": the buffer lacks the COPY_DST usage");
    if (offset % 4 != 0 || data.size() % 4 != 0)
        return fault(what + ": offset and size must be multiples of 4");
    if (!fits(offset, data.size(), buffer->size())) {
        return fault(what + ": " + std::to_string(data.size()) + " bytes at " + std::to_string(offset) +
                     " run past its " + std::to_string(buffer->size()) + " bytes");
    }
    TESK_TRY(Device::check_unmapped(*buffer));
    // An empty write still goes through the checks above, then succeeds without the hook, so
    // do_write_buffer() gets at least 4 bytes.
    if (data.empty())
        return {};
    return do_write_buffer(buffer, offset, data);
}

Result<void> Queue::submit(std::unique_ptr<CommandBuffer> commands) {
    // Submitting takes ownership, so a caller that submits the same pointer again passes a null
    // one and ends up here.
    if (!commands)
        return fault("an empty command buffer was submitted");
    return do_submit(std::move(commands));
}

// ---- Device ----

Result<void> Device::check_unmapped(const Buffer& buffer) {
    // Pending counts as in use just as mapped does: the buffer is closed to GPU work from an
    // accepted map_read() until the map fails or unmap() releases it.
    if (buffer.map_state() != MapState::unmapped) {
        return fault("buffer " + quoted(buffer.label()) + " is used while it is mapped or waiting to be mapped");
    }
    return {};
}

Result<BufferRef> Device::create_buffer(const BufferDescriptor& descriptor) {
    const std::string what = "buffer " + quoted(descriptor.label);
    if (descriptor.size == 0)
        return fault(what + " would be empty");
    if (descriptor.size % 4 != 0)
        return fault(what + ": " + std::to_string(descriptor.size) + " bytes is not a multiple of 4");
    if (descriptor.size > m_limits.max_buffer_size) {
        return fault(what + ": " + std::to_string(descriptor.size) + " bytes is above the device's largest buffer of " +
                     std::to_string(m_limits.max_buffer_size) + " bytes");
    }
    // Contents are all or nothing: a 16-byte buffer takes either no bytes or exactly 16, not a
    // shorter prefix.
    if (!descriptor.contents.empty() && descriptor.contents.size() != descriptor.size) {
        return fault(what + ": " + std::to_string(descriptor.contents.size()) + " bytes of contents for a buffer of " +
                     std::to_string(descriptor.size));
    }
    return do_create_buffer(descriptor);
}

Result<BindGroupLayoutRef> Device::create_bind_group_layout(std::string label, std::span<const BindingKind> kinds) {
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto kind = static_cast<std::uint8_t>(kinds[i]);
        // An enum value can be cast from any byte, as the helper that takes raw kind bytes does. A
        // kind of 3 let through here would be treated as storage by create_bind_group(), which
        // tests only for uniform.
        if (kind > 2) {
            return fault("bind group layout " + quoted(label) + ": binding kind " + std::to_string(kind) +
                         " at entry " + std::to_string(i) + " is unknown");
        }
    }
    if (kinds.size() > m_limits.max_bindings_per_bind_group) {
        return fault("bind group layout " + quoted(label) + ": " + std::to_string(kinds.size()) +
                     " entries, above the device's limit of " + std::to_string(m_limits.max_bindings_per_bind_group));
    }
    return do_create_bind_group_layout(std::move(label), {kinds.begin(), kinds.end()});
}

Result<BindGroupRef> Device::create_bind_group(std::string label, const BindGroupLayoutRef& layout,
                                               std::span<const BufferRef> buffers) {
    const std::string what = "bind group " + quoted(label);
    const auto& kinds = layout->kinds();
    if (buffers.size() != kinds.size()) {
        return fault(what + ": " + std::to_string(buffers.size()) + " buffers for a layout of " +
                     std::to_string(kinds.size()) + " entries");
    }
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const Buffer& buffer = *buffers[i];
        // Both storage kinds need the same usage and share one size limit; only uniform differs.
        const bool uniform = kinds[i] == BindingKind::uniform;
        const BufferUsage needed = uniform ? BufferUsage::uniform : BufferUsage::storage;
        const std::uint64_t largest =
            uniform ? m_limits.max_uniform_buffer_binding_size : m_limits.max_storage_buffer_binding_size;
        if (!has_usage(buffer.usage(), needed)) {
            return fault(what + ": buffer " + quoted(buffer.label()) + " at binding " + std::to_string(i) +
                         " lacks the " + std::string(usage_name(needed)) + " usage");
        }
        // A group binds whole buffers, so the full size counts. A buffer within max_buffer_size
        // can still be too large to bind.
        if (buffer.size() > largest) {
            return fault(what + ": buffer " + quoted(buffer.label()) + " at binding " + std::to_string(i) + " binds " +
                         std::to_string(buffer.size()) + " bytes, above the device's limit of " +
                         std::to_string(largest));
        }
    }
    return do_create_bind_group(std::move(label), layout, {buffers.begin(), buffers.end()});
}

Result<ComputePipelineRef> Device::create_compute_pipeline(std::string label, std::string_view wgsl,
                                                           std::span<const BindGroupLayoutRef> layouts) {
    const std::string what = "compute pipeline " + quoted(label);
    if (layouts.size() > m_limits.max_bind_groups) {
        return fault(what + ": " + std::to_string(layouts.size()) + " bind groups, above the device's limit of " +
                     std::to_string(m_limits.max_bind_groups));
    }
    // The totals run over all groups, because these limits hold for the shader stage and not for
    // one group. Two layouts of uniform, storage and read_only_storage give 2 uniform and 4
    // storage buffers.
    std::uint64_t storage = 0;
    std::uint64_t uniform = 0;
    for (const BindGroupLayoutRef& layout : layouts) {
        for (BindingKind kind : layout->kinds())
            ++(kind == BindingKind::uniform ? uniform : storage);
    }
    if (storage > m_limits.max_storage_buffers_per_shader_stage ||
        uniform > m_limits.max_uniform_buffers_per_shader_stage) {
        return fault(what + ": " + std::to_string(storage) + " storage and " + std::to_string(uniform) +
                     " uniform buffers, above the device's limits of " +
                     std::to_string(m_limits.max_storage_buffers_per_shader_stage) + " and " +
                     std::to_string(m_limits.max_uniform_buffers_per_shader_stage));
    }
    return do_create_compute_pipeline(std::move(label), wgsl, {layouts.begin(), layouts.end()});
}

Result<std::unique_ptr<CommandEncoder>> Device::create_command_encoder(std::string label) {
    return do_create_command_encoder(std::move(label));
}

// The first condition that fails gives the refusal text. For an unmapped 256-byte MAP_READ buffer,
// a length of 6 is refused as no multiple of 4 and 260 as running past the end.
void Device::map_read(const BufferRef& buffer, std::uint64_t length, std::shared_ptr<MapSlot> slot) {
    std::string refusal;
    if (!has_usage(buffer->usage(), BufferUsage::map_read))
        refusal = "the buffer cannot be mapped for reading";
    else if (length == 0 || length % 4 != 0)
        refusal = "a map of " + std::to_string(length) + " bytes is not a positive multiple of 4";
    else if (length > buffer->size())
        refusal = "a map of " + std::to_string(length) + " bytes runs past the buffer's " +
                  std::to_string(buffer->size()) + " bytes";
    else if (buffer->map_state() != MapState::unmapped)
        refusal = "the buffer is already mapped or waiting to be mapped";
    if (refusal.empty()) {
        // Marked only for an accepted request, so a second map_read() before the poll is refused
        // and starts nothing on the back end.
        buffer->m_map_state = MapState::pending;
        do_map_requested(*buffer, length);
    }
    // Refused requests are queued too, because poll_wait() is what fills in the slot.
    m_pending_maps.push_back({buffer, length, std::move(slot), std::move(refusal)});
}

Result<void> Device::poll_wait() {
    const Result<void> idle = do_wait_idle();
    // Returning before the swap leaves the requests queued and their buffers pending.
    if (!idle.ok())
        return fault("device poll failed: " + idle.error().message());
    std::vector<PendingMap> pending;
    // Takes the whole list and leaves the member empty, so a later poll does not answer these
    // requests again.
    pending.swap(m_pending_maps);
    for (PendingMap& map : pending) {
        if (map.slot->state != MapSlot::State::none)
            return fault("map callback ran twice for one request");
        // The buffer's state is left alone, since it may belong to an earlier accepted request, as
        // when the same buffer was asked for twice.
        if (!map.refusal.empty()) {
            map.slot->state = MapSlot::State::failed;
            map.slot->reason = std::move(map.refusal);
            continue;
        }
        const Result<void> mapped = do_map(*map.buffer, map.length);
        if (mapped.ok()) {
            map.buffer->m_map_state = MapState::mapped;
            map.slot->state = MapSlot::State::ok;
        } else {
            // Frees the buffer after a failed map, so that it can be used or mapped again.
            map.buffer->m_map_state = MapState::unmapped;
            map.slot->state = MapSlot::State::failed;
            map.slot->reason = mapped.error().message();
        }
    }
    return {};
}

std::span<const std::byte> Device::mapped_range(const Buffer& buffer) const {
    // A pending buffer gives an empty span too; its bytes can be read only once poll_wait() has
    // completed the map. Do not keep the span past unmap().
    if (buffer.map_state() != MapState::mapped)
        return {};
    return do_mapped_range(buffer);
}

void Device::unmap(const BufferRef& buffer) {
    if (buffer->m_map_state == MapState::mapped)
        do_unmap(*buffer);
    // A pending buffer stays pending, since its request is still queued and poll_wait() will
    // settle its state.
    if (buffer->m_map_state != MapState::pending)
        buffer->m_map_state = MapState::unmapped;
}

// ---- Adapter ----

std::string adapter_text(const AdapterInfo& info) { return info.name + " (" + info.backend + ")"; }

Result<std::unique_ptr<Device>> Adapter::request_device(const DeviceRequest& request) {
    // The kind is unavailable, not the internal one that fault() makes, so a caller can tell an
    // adapter that cannot serve the request from a broken expectation.
    if (auto unmet = find_unmet_limit(request.limits, m_limits))
        return Error(ErrorKind::unavailable, *unmet);
    return do_request_device(request);
}

}  // namespace tesk::gpu
