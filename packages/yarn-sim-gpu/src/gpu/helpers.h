// The engine's use of the device layer: the four kinds of buffer, layouts and bind groups
// built from plain lists, compute pipelines from WGSL text, submission, and the blocking
// read-back of staging buffers into lists of 32-bit values.
//
// Thread rule: the owning worker thread only, like the device.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "errors/sim_result.h"
#include "gpu/device.h"

namespace tesk::gpu {

enum class HostWritten : bool { no = false, yes = true };

// STORAGE | COPY_SRC, starting with the given little-endian 4-byte values. An empty list is
// the fault "storage buffer {label} would be empty".
Result<BufferRef> storage_buffer_init(Device& device, std::string label, std::span<const std::uint32_t> values);
Result<BufferRef> storage_buffer_init(Device& device, std::string label, std::span<const float> values);
// STORAGE | COPY_SRC (| COPY_DST when the host writes it or a copy lands in it), zero-filled.
Result<BufferRef> storage_buffer(Device& device, std::string label, std::uint64_t size, HostWritten host_written);
// UNIFORM | COPY_DST, zero-filled; written with Queue::write_buffer.
Result<BufferRef> uniform_buffer(Device& device, std::string label, std::uint64_t size);
// MAP_READ | COPY_DST, zero-filled; the target of copies for read-back.
Result<BufferRef> staging_buffer(Device& device, std::string label, std::uint64_t size);

// Entry i: binding i, compute stage, a whole buffer of the given kind.
Result<BindGroupLayoutRef> bind_group_layout(Device& device, std::string label, std::span<const BindingKind> kinds);
// Binding kinds written as bytes (0 uniform, 1 storage read-write, 2 storage read-only).
Result<BindGroupLayoutRef> bind_group_layout(Device& device, std::string label,
                                             std::span<const std::uint8_t> kind_bytes);
Result<BindGroupRef> bind_group(Device& device, std::string label, const BindGroupLayoutRef& layout,
                                std::span<const BufferRef> buffers);
// Module, layout and pipeline under one label; entry point "main"; group i = layout i.
Result<ComputePipelineRef> compute_pipeline(Device& device, std::string label, std::string_view wgsl,
                                            std::span<const BindGroupLayoutRef> layouts);

Result<void> submit_one(Queue& queue, std::unique_ptr<CommandBuffer> commands);

// One pending read-back. The caller has recorded and submitted the copy into the staging
// buffer before starting it.
struct ReadRequest {
    BufferRef buffer;
    std::uint64_t length = 0;
    std::string what;  // named in read_failed
    std::shared_ptr<MapSlot> slot;
};

template <typename T>
struct Read {
    ReadRequest request;
};

ReadRequest start_read(Device& device, const BufferRef& staging, std::uint64_t length, std::string what);
Read<float> read_f32(ReadRequest request);
Read<std::uint32_t> read_u32(ReadRequest request);

// Waits for all submitted work (one wait serves every read started before it), then copies
// the mapped bytes into a list of length / 4 values and unmaps, so the staging buffer can
// take the next copy. A refused or failed map is read_failed {what, reason}; a failed wait
// is the fault "device poll failed: {}".
sim::SimResult<std::vector<float>> wait_for_read(Device& device, Read<float> read);
sim::SimResult<std::vector<std::uint32_t>> wait_for_read(Device& device, Read<std::uint32_t> read);

}  // namespace tesk::gpu
