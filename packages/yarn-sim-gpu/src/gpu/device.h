// The engine's GPU device layer: a small WebGPU-shaped interface over a back end chosen at
// build time (Vulkan natively; the page's WebGPU in the WebAssembly build).
//
// What it does: instances, adapters and devices with WebGPU limits; buffers by kind and
// label; bind group layouts from binding kinds; bind groups over whole buffers; compute
// pipelines from a WGSL text with the entry point "main"; command recording with dispatches
// and copies; queue writes; submission; mapping of read-back buffers.
//
// How it is split: each public call here checks what WebGPU would validate (sizes, usages,
// limits, layouts, map states) and then calls a protected hook of the back end, which only
// translates. A failed check or a back-end failure is a fault (tesk::Error of kind internal):
// the engine validates its own inputs first, so reaching one is a bug or a broken device.
//
// Thread rule: a device, its queue and everything made from it belong to one thread (the
// worker that opened it); nothing here locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpu/limits.h"
#include "tesk/result.h"

namespace tesk::gpu {

// WebGPU buffer usage bits, with the standard's values.
enum class BufferUsage : std::uint32_t {
    none = 0,
    map_read = 1,
    copy_src = 4,
    copy_dst = 8,
    uniform = 64,
    storage = 128,
};
constexpr BufferUsage operator|(BufferUsage a, BufferUsage b) {
    return static_cast<BufferUsage>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool has_usage(BufferUsage set, BufferUsage flag) {
    return (static_cast<std::uint32_t>(set) & static_cast<std::uint32_t>(flag)) != 0;
}

// One byte per bind group layout entry; entry i has binding number i.
enum class BindingKind : std::uint8_t { uniform = 0, storage = 1, read_only_storage = 2 };

enum class MapState : std::uint8_t { unmapped, pending, mapped };

class Buffer {
public:
    virtual ~Buffer() = default;
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    const std::string& label() const { return m_label; }
    std::uint64_t size() const { return m_size; }
    BufferUsage usage() const { return m_usage; }
    MapState map_state() const { return m_map_state; }

protected:
    Buffer(std::string label, std::uint64_t size, BufferUsage usage)
        : m_label(std::move(label)), m_size(size), m_usage(usage) {}

private:
    friend class Device;
    std::string m_label;
    std::uint64_t m_size;
    BufferUsage m_usage;
    MapState m_map_state = MapState::unmapped;
};
using BufferRef = std::shared_ptr<Buffer>;

class BindGroupLayout {
public:
    virtual ~BindGroupLayout() = default;
    BindGroupLayout(const BindGroupLayout&) = delete;
    BindGroupLayout& operator=(const BindGroupLayout&) = delete;

    const std::string& label() const { return m_label; }
    const std::vector<BindingKind>& kinds() const { return m_kinds; }

protected:
    BindGroupLayout(std::string label, std::vector<BindingKind> kinds)
        : m_label(std::move(label)), m_kinds(std::move(kinds)) {}

private:
    std::string m_label;
    std::vector<BindingKind> m_kinds;
};
using BindGroupLayoutRef = std::shared_ptr<BindGroupLayout>;

class BindGroup {
public:
    virtual ~BindGroup() = default;
    BindGroup(const BindGroup&) = delete;
    BindGroup& operator=(const BindGroup&) = delete;

    const std::string& label() const { return m_label; }
    const BindGroupLayoutRef& layout() const { return m_layout; }
    const std::vector<BufferRef>& buffers() const { return m_buffers; }

protected:
    BindGroup(std::string label, BindGroupLayoutRef layout, std::vector<BufferRef> buffers)
        : m_label(std::move(label)), m_layout(std::move(layout)), m_buffers(std::move(buffers)) {}

private:
    std::string m_label;
    BindGroupLayoutRef m_layout;
    std::vector<BufferRef> m_buffers;
};
using BindGroupRef = std::shared_ptr<BindGroup>;

class ComputePipeline {
public:
    virtual ~ComputePipeline() = default;
    ComputePipeline(const ComputePipeline&) = delete;
    ComputePipeline& operator=(const ComputePipeline&) = delete;

    const std::string& label() const { return m_label; }
    const std::vector<BindGroupLayoutRef>& layouts() const { return m_layouts; }

protected:
    ComputePipeline(std::string label, std::vector<BindGroupLayoutRef> layouts)
        : m_label(std::move(label)), m_layouts(std::move(layouts)) {}

private:
    std::string m_label;
    std::vector<BindGroupLayoutRef> m_layouts;
};
using ComputePipelineRef = std::shared_ptr<ComputePipeline>;

// Finished recorded work, handed to Queue::submit once.
class CommandBuffer {
public:
    virtual ~CommandBuffer() = default;
};

// Records dispatches and copies in order. Each dispatch and each copy sees the complete
// results of everything recorded, written or submitted before it. A back end may hand long
// recordings to the queue in bounded parts before finish(), so that one recording cannot
// exhaust memory; write buffers before recording, never while a recording is open.
class CommandEncoder {
public:
    virtual ~CommandEncoder() = default;

    Result<void> dispatch(const ComputePipelineRef& pipeline, std::span<const BindGroupRef> groups, std::uint32_t x,
                          std::uint32_t y = 1, std::uint32_t z = 1);
    Result<void> copy_buffer_to_buffer(const BufferRef& source, std::uint64_t source_offset, const BufferRef& target,
                                       std::uint64_t target_offset, std::uint64_t size);
    Result<std::unique_ptr<CommandBuffer>> finish();

protected:
    explicit CommandEncoder(const Limits& limits) : m_limits(limits) {}

    virtual Result<void> do_dispatch(const ComputePipelineRef& pipeline, std::span<const BindGroupRef> groups,
                                     std::uint32_t x, std::uint32_t y, std::uint32_t z) = 0;
    virtual Result<void> do_copy(const BufferRef& source, std::uint64_t source_offset, const BufferRef& target,
                                 std::uint64_t target_offset, std::uint64_t size) = 0;
    virtual Result<std::unique_ptr<CommandBuffer>> do_finish() = 0;

private:
    Limits m_limits;
    bool m_finished = false;
};

class Queue {
public:
    virtual ~Queue() = default;

    // The bytes are taken now and land before any work submitted after this call.
    Result<void> write_buffer(const BufferRef& buffer, std::uint64_t offset, std::span<const std::byte> data);
    Result<void> submit(std::unique_ptr<CommandBuffer> commands);

protected:
    virtual Result<void> do_write_buffer(const BufferRef& buffer, std::uint64_t offset,
                                         std::span<const std::byte> data) = 0;
    virtual Result<void> do_submit(std::unique_ptr<CommandBuffer> commands) = 0;
};

// Where a read-back's map request stands; shared between the read and the device that
// completes it.
struct MapSlot {
    enum class State : std::uint8_t { none, ok, failed };
    State state = State::none;
    std::string reason;  // the failure's text, when failed
};

struct BufferDescriptor {
    std::string label;
    std::uint64_t size = 0;
    BufferUsage usage = BufferUsage::none;
    // When not empty (size bytes), the buffer starts with these bytes; else with zeros.
    std::span<const std::byte> contents;
};

class Device {
public:
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The limits the device was granted (those asked for at its request).
    const Limits& limits() const { return m_limits; }
    virtual Queue& queue() = 0;

    Result<BufferRef> create_buffer(const BufferDescriptor& descriptor);
    Result<BindGroupLayoutRef> create_bind_group_layout(std::string label, std::span<const BindingKind> kinds);
    Result<BindGroupRef> create_bind_group(std::string label, const BindGroupLayoutRef& layout,
                                           std::span<const BufferRef> buffers);
    // The back end looks the WGSL text up among the texts translated when it was built.
    Result<ComputePipelineRef> create_compute_pipeline(std::string label, std::string_view wgsl,
                                                       std::span<const BindGroupLayoutRef> layouts);
    Result<std::unique_ptr<CommandEncoder>> create_command_encoder(std::string label);

    // Asks for the first length bytes of a MAP_READ buffer; the slot is completed by the
    // next poll_wait(), as failed when the request is not allowed (wrong usage or length,
    // a buffer already mapped or waiting), the buffer then staying as it was.
    void map_read(const BufferRef& buffer, std::uint64_t length, std::shared_ptr<MapSlot> slot);
    // Waits, without a time limit, until all submitted work is done, then completes every
    // pending map. A failure is the fault "device poll failed: {reason}".
    Result<void> poll_wait();
    // The mapped bytes of a buffer whose map completed; empty when it is not mapped.
    std::span<const std::byte> mapped_range(const Buffer& buffer) const;
    void unmap(const BufferRef& buffer);

    // Fault unless the buffer is free to be used by recorded or written work.
    static Result<void> check_unmapped(const Buffer& buffer);

protected:
    explicit Device(const Limits& granted) : m_limits(granted) {}

    virtual Result<BufferRef> do_create_buffer(const BufferDescriptor& descriptor) = 0;
    virtual Result<BindGroupLayoutRef> do_create_bind_group_layout(std::string label,
                                                                   std::vector<BindingKind> kinds) = 0;
    virtual Result<BindGroupRef> do_create_bind_group(std::string label, const BindGroupLayoutRef& layout,
                                                      std::vector<BufferRef> buffers) = 0;
    virtual Result<ComputePipelineRef> do_create_compute_pipeline(std::string label, std::string_view wgsl,
                                                                  std::vector<BindGroupLayoutRef> layouts) = 0;
    virtual Result<std::unique_ptr<CommandEncoder>> do_create_command_encoder(std::string label) = 0;
    // Waits until all submitted work is done; the error text is the back end's own.
    virtual Result<void> do_wait_idle() = 0;
    // A map request was accepted: a back end whose maps complete on their own (the page's
    // WebGPU) starts it here; the others map in do_map.
    virtual void do_map_requested(Buffer& /*buffer*/, std::uint64_t /*length*/) {}
    // Makes a MAP_READ buffer's first length bytes readable by the host, or says why not.
    virtual Result<void> do_map(Buffer& buffer, std::uint64_t length) = 0;
    virtual std::span<const std::byte> do_mapped_range(const Buffer& buffer) const = 0;
    virtual void do_unmap(Buffer& buffer) = 0;

private:
    struct PendingMap {
        BufferRef buffer;
        std::uint64_t length = 0;
        std::shared_ptr<MapSlot> slot;
        std::string refusal;  // not empty: the request was not allowed
    };

    Limits m_limits;
    std::vector<PendingMap> m_pending_maps;
};

// What describes an adapter; the back-end name is "Vulkan" for the Vulkan back end.
struct AdapterInfo {
    std::string name;
    std::string backend;
    std::string device_type;  // "discrete", "integrated", "virtual", "cpu" or "other"
    std::string driver;
    std::uint32_t vendor_id = 0;
    std::uint32_t device_id = 0;
};

// "<device name> (<back end>)", e.g. "llvmpipe (LLVM 15.0.6, 256 bits) (Vulkan)".
std::string adapter_text(const AdapterInfo& info);

struct DeviceRequest {
    std::string label;
    Limits limits;
};

class Adapter {
public:
    virtual ~Adapter() = default;

    const AdapterInfo& info() const { return m_info; }
    const Limits& limits() const { return m_limits; }

    // A device with exactly the limits asked for; refused (the error's text is the reason)
    // when the adapter cannot give one of them.
    Result<std::unique_ptr<Device>> request_device(const DeviceRequest& request);

protected:
    Adapter(AdapterInfo info, const Limits& limits) : m_info(std::move(info)), m_limits(limits) {}
    virtual Result<std::unique_ptr<Device>> do_request_device(const DeviceRequest& request) = 0;

private:
    AdapterInfo m_info;
    Limits m_limits;
};

enum class PowerPreference : std::uint8_t { low_power, high_performance };

struct AdapterRequest {
    PowerPreference power = PowerPreference::high_performance;
    bool force_fallback_adapter = false;  // never a forced software adapter
};

class Instance {
public:
    virtual ~Instance() = default;
    // The error's text is the implementation's reason for having no adapter.
    virtual Result<std::unique_ptr<Adapter>> request_adapter(const AdapterRequest& request) = 0;
};

}  // namespace tesk::gpu
