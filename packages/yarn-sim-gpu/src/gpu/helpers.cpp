/*
 * Creates buffers with fixed sets of usages and turns a mapped staging buffer into a typed list of
 * values. A read takes two steps: start_read() queues the map and keeps the slot for its answer,
 * then wait_for_read() polls the device, checks the slot, copies the bytes out and unmaps. Record
 * the copy into the staging buffer before start_read(), since recording refuses a buffer that
 * waits to be mapped.
 */
#include "gpu/helpers.h"

#include <bit>
#include <cstring>

namespace tesk::gpu {
namespace {

// GPU buffers hold little-endian values; host lists are copied in and out unchanged.
static_assert(std::endian::native == std::endian::little);

template <typename T>
Result<BufferRef> storage_init(Device& device, std::string label, std::span<const T> values) {
    // Keeps the byte size a multiple of 4, as create_buffer() demands: 3 values give 12 bytes.
    static_assert(sizeof(T) == 4);
    if (values.empty())
        return Error(ErrorKind::internal, "storage buffer " + label + " would be empty");
    const auto bytes = std::as_bytes(values);
    // The descriptor only borrows the caller's values, which must stay alive during this call.
    // Without copy_dst, queue writes and copies into the buffer are refused later.
    return device.create_buffer(
        BufferDescriptor{std::move(label), bytes.size(), BufferUsage::storage | BufferUsage::copy_src, bytes});
}

template <typename T>
sim::SimResult<std::vector<T>> wait_for(Device& device, ReadRequest& request) {
    // One poll answers all queued maps, so several reads can be started together and waited for in
    // turn; a later wait finds its slot already filled.
    TESK_TRY(device.poll_wait());
    MapSlot& slot = *request.slot;
    // The slot stays at none when this device does not hold the request, for instance when it was
    // started on another device.
    if (slot.state == MapSlot::State::none)
        return Error(ErrorKind::internal, "a read-back was not answered after the device was idle");
    if (slot.state == MapSlot::State::failed)
        return sim::read_failed(request.what, slot.reason);
    const std::span<const std::byte> mapped = device.mapped_range(*request.buffer);
    if (mapped.size() < request.length)
        return Error(ErrorKind::internal, "a mapped read-back is shorter than was asked for");
    // The division is exact, because map_read() refuses a length that is zero or not a multiple of
    // 4: 16 bytes give 4 values.
    std::vector<T> values(static_cast<std::size_t>(request.length / 4));
    std::memcpy(values.data(), mapped.data(), values.size() * sizeof(T));
    // Must follow the copy, since the mapped bytes are no longer available afterwards. It also
    // lets the staging buffer be a copy target again.
    device.unmap(request.buffer);
    return values;
}

}  // namespace

Result<BufferRef> storage_buffer_init(Device& device, std::string label, std::span<const std::uint32_t> values) {
    return storage_init(device, std::move(label), values);
}

Result<BufferRef> storage_buffer_init(Device& device, std::string label, std::span<const float> values) {
    return storage_init(device, std::move(label), values);
}

Result<BufferRef> storage_buffer(Device& device, std::string label, std::uint64_t size, HostWritten host_written) {
    if (size == 0)
        return Error(ErrorKind::internal, "storage buffer " + label + " would be empty");
    BufferUsage usage = BufferUsage::storage | BufferUsage::copy_src;
    // Queue writes and copies into the buffer need copy_dst, so without it they are refused;
    // copy_src is set either way, so the contents can be copied out for reading.
    if (host_written == HostWritten::yes)
        usage = usage | BufferUsage::copy_dst;
    return device.create_buffer(BufferDescriptor{std::move(label), size, usage, {}});
}

Result<BufferRef> uniform_buffer(Device& device, std::string label, std::uint64_t size) {
    return device.create_buffer(
        BufferDescriptor{std::move(label), size, BufferUsage::uniform | BufferUsage::copy_dst, {}});
}

Result<BufferRef> staging_buffer(Device& device, std::string label, std::uint64_t size) {
    return device.create_buffer(
        BufferDescriptor{std::move(label), size, BufferUsage::map_read | BufferUsage::copy_dst, {}});
}

Result<BindGroupLayoutRef> bind_group_layout(Device& device, std::string label, std::span<const BindingKind> kinds) {
    return device.create_bind_group_layout(std::move(label), kinds);
}

Result<BindGroupLayoutRef> bind_group_layout(Device& device, std::string label,
                                             std::span<const std::uint8_t> kind_bytes) {
    std::vector<BindingKind> kinds;
    kinds.reserve(kind_bytes.size());
    // Bytes are cast as they are; create_bind_group_layout() refuses those above 2.
    for (std::uint8_t byte : kind_bytes)
        kinds.push_back(static_cast<BindingKind>(byte));
    return device.create_bind_group_layout(std::move(label), kinds);
}

Result<BindGroupRef> bind_group(Device& device, std::string label, const BindGroupLayoutRef& layout,
                                std::span<const BufferRef> buffers) {
    return device.create_bind_group(std::move(label), layout, buffers);
}

Result<ComputePipelineRef> compute_pipeline(Device& device, std::string label, std::string_view wgsl,
                                            std::span<const BindGroupLayoutRef> layouts) {
    return device.create_compute_pipeline(std::move(label), wgsl, layouts);
}

Result<void> submit_one(Queue& queue, std::unique_ptr<CommandBuffer> commands) {
    return queue.submit(std::move(commands));
}

ReadRequest start_read(Device& device, const BufferRef& staging, std::uint64_t length, std::string what) {
    auto slot = std::make_shared<MapSlot>();
    // The device shares the slot and fills it in during poll_wait(), so a refused map shows up at
    // the wait and not here.
    device.map_read(staging, length, slot);
    return ReadRequest{staging, length, std::move(what), std::move(slot)};
}

// The element type only picks the wait_for_read() overload; the bytes are copied without
// conversion.
Read<float> read_f32(ReadRequest request) { return Read<float>{std::move(request)}; }

Read<std::uint32_t> read_u32(ReadRequest request) { return Read<std::uint32_t>{std::move(request)}; }

sim::SimResult<std::vector<float>> wait_for_read(Device& device, Read<float> read) {
    return wait_for<float>(device, read.request);
}

sim::SimResult<std::vector<std::uint32_t>> wait_for_read(Device& device, Read<std::uint32_t> read) {
    return wait_for<std::uint32_t>(device, read.request);
}

}  // namespace tesk::gpu
