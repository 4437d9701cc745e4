// An in-memory device for testing the device layer's front end and what callers record,
// without a GPU: buffers are host bytes, copies run at submission, dispatches are only
// counted. Adapters and instances can be told to refuse or to grant other limits.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gpu/device.h"

namespace tesk::gpu::testing {

// Host memory standing in for a GPU buffer. The vector starts zero-filled and any initial contents
// are copied to its front, so they must not be longer than the size. The bytes are public because
// the queue and the device work on them directly.
class FakeBuffer final : public Buffer {
public:
    explicit FakeBuffer(const BufferDescriptor& d) : Buffer(d.label, d.size, d.usage), bytes(d.size) {
        if (!d.contents.empty())
            std::memcpy(bytes.data(), d.contents.data(), d.contents.size());
    }
    std::vector<std::byte> bytes;
};

class FakeLayout final : public BindGroupLayout {
public:
    FakeLayout(std::string label, std::vector<BindingKind> kinds)
        : BindGroupLayout(std::move(label), std::move(kinds)) {}
};

class FakeGroup final : public BindGroup {
public:
    FakeGroup(std::string label, BindGroupLayoutRef layout, std::vector<BufferRef> buffers)
        : BindGroup(std::move(label), std::move(layout), std::move(buffers)) {}
};

// Keeps the label and layouts but no shader text, since dispatches are never executed.
class FakePipeline final : public ComputePipeline {
public:
    FakePipeline(std::string label, std::vector<BindGroupLayoutRef> layouts)
        : ComputePipeline(std::move(label), std::move(layouts)) {}
};

// A copy held back until submission. It keeps references to both buffers, so they are still there
// when the copy runs.
struct FakeCopy {
    BufferRef source;
    std::uint64_t source_offset;
    BufferRef target;
    std::uint64_t target_offset;
    std::uint64_t size;
};

// One recorded command as a test reads it: a dispatch (pipeline, groups, count) or a copy.
struct FakeOp {
    std::string pipeline;  // empty for a copy
    std::vector<std::string> groups;
    std::uint32_t count = 0;  // work groups, or bytes of a copy
    std::string copy;         // "source->target" for a copy

    // Lets a test compare a whole recorded list with an expected one.
    bool operator==(const FakeOp&) const = default;
};

// A copy is entered in both lists: copies is what submission carries out, while ops keeps the
// order of dispatches and copies for tests to read.
struct FakeCommands final : public CommandBuffer {
    std::vector<FakeCopy> copies;
    std::vector<FakeOp> ops;
    std::uint32_t dispatches = 0;
};

class FakeEncoder final : public CommandEncoder {
public:
    explicit FakeEncoder(const Limits& limits) : CommandEncoder(limits) {}

protected:
    // Records the x count alone; the y and z counts are ignored. Labels are stored instead of
    // references, so a test can compare plain text.
    Result<void> do_dispatch(const ComputePipelineRef& pipeline, std::span<const BindGroupRef> groups, std::uint32_t x,
                             std::uint32_t, std::uint32_t) override {
        ++m_commands->dispatches;
        FakeOp op{pipeline->label(), {}, x, {}};
        for (const BindGroupRef& group : groups)
            op.groups.push_back(group->label());
        m_commands->ops.push_back(std::move(op));
        return {};
    }
    Result<void> do_copy(const BufferRef& s, std::uint64_t so, const BufferRef& t, std::uint64_t to,
                         std::uint64_t size) override {
        m_commands->copies.push_back({s, so, t, to, size});
        // The count is narrowed to 32 bits for display; the copy itself uses the full size stored
        // above.
        m_commands->ops.push_back({{}, {}, static_cast<std::uint32_t>(size), s->label() + "->" + t->label()});
        return {};
    }
    // Moves the commands out and leaves m_commands null, so nothing may be recorded or finished
    // after this.
    Result<std::unique_ptr<CommandBuffer>> do_finish() override {
        return std::unique_ptr<CommandBuffer>(std::move(m_commands));
    }

private:
    std::unique_ptr<FakeCommands> m_commands = std::make_unique<FakeCommands>();
};

class FakeQueue final : public Queue {
public:
    std::uint32_t dispatches = 0;
    std::uint32_t writes = 0;
    std::vector<std::vector<FakeOp>> submitted;  // the commands of each submission

protected:
    // Copies without a range check, relying on the public write_buffer to refuse bad offsets and
    // sizes first. The write takes effect at once, so later submissions see it.
    Result<void> do_write_buffer(const BufferRef& buffer, std::uint64_t offset,
                                 std::span<const std::byte> data) override {
        ++writes;
        std::memcpy(static_cast<FakeBuffer&>(*buffer).bytes.data() + offset, data.data(), data.size());
        return {};
    }
    Result<void> do_submit(std::unique_ptr<CommandBuffer> commands) override {
        // The cast holds because command buffers for this queue come from FakeEncoder.
        auto& recorded = static_cast<FakeCommands&>(*commands);
        dispatches += recorded.dispatches;
        submitted.push_back(recorded.ops);
        // Copies run in recorded order, so a later one sees the bytes an earlier one wrote.
        // Dispatches change no buffer.
        for (const FakeCopy& c : recorded.copies) {
            std::memcpy(static_cast<FakeBuffer&>(*c.target).bytes.data() + c.target_offset,
                        static_cast<FakeBuffer&>(*c.source).bytes.data() + c.source_offset, c.size);
        }
        return {};
    }
};

// Builds the fake objects once the base class has accepted a request. Work is complete as soon as
// it is submitted, so waiting has nothing to do except report a failure that a test has set.
class FakeDevice final : public Device {
public:
    explicit FakeDevice(const Limits& granted) : Device(granted) {}

    Queue& queue() override { return m_queue; }
    FakeQueue& fake_queue() { return m_queue; }

    // Counts the requests that reach the back end; those refused by the front end's checks leave
    // it unchanged.
    std::uint32_t buffers_made = 0;
    std::optional<std::string> poll_failure;  // the back end's text for a failed wait

protected:
    Result<BufferRef> do_create_buffer(const BufferDescriptor& d) override {
        ++buffers_made;
        return BufferRef(std::make_shared<FakeBuffer>(d));
    }
    Result<BindGroupLayoutRef> do_create_bind_group_layout(std::string label, std::vector<BindingKind> kinds) override {
        return BindGroupLayoutRef(std::make_shared<FakeLayout>(std::move(label), std::move(kinds)));
    }
    Result<BindGroupRef> do_create_bind_group(std::string label, const BindGroupLayoutRef& layout,
                                              std::vector<BufferRef> buffers) override {
        return BindGroupRef(std::make_shared<FakeGroup>(std::move(label), layout, std::move(buffers)));
    }
    // The shader text is dropped without being compiled, so a test may pass any string.
    Result<ComputePipelineRef> do_create_compute_pipeline(std::string label, std::string_view,
                                                          std::vector<BindGroupLayoutRef> layouts) override {
        return ComputePipelineRef(std::make_shared<FakePipeline>(std::move(label), std::move(layouts)));
    }
    Result<std::unique_ptr<CommandEncoder>> do_create_command_encoder(std::string) override {
        return std::unique_ptr<CommandEncoder>(std::make_unique<FakeEncoder>(limits()));
    }
    Result<void> do_wait_idle() override {
        // The failure stays set after it is reported, so each later wait fails too until the test
        // clears it.
        if (poll_failure)
            return Error(ErrorKind::unavailable, *poll_failure);
        return {};
    }
    // Notes the length alone. No bytes are copied, so the mapped range is a view of the buffer's
    // own memory.
    Result<void> do_map(Buffer& buffer, std::uint64_t length) override {
        m_map_lengths[&buffer] = length;
        return {};
    }
    std::span<const std::byte> do_mapped_range(const Buffer& buffer) const override {
        const auto found = m_map_lengths.find(&buffer);
        // A buffer with no entry gives an empty span. Otherwise the length must be within the
        // buffer, as first() requires.
        return std::span(static_cast<const FakeBuffer&>(buffer).bytes)
            .first(found == m_map_lengths.end() ? 0 : found->second);
    }
    void do_unmap(Buffer& buffer) override { m_map_lengths.erase(&buffer); }

private:
    FakeQueue m_queue;
    // Keyed by the buffer's address; an entry lives from do_map to do_unmap.
    std::map<const Buffer*, std::size_t> m_map_lengths;
};

class FakeAdapter final : public Adapter {
public:
    // devices_requested points at a counter owned by the caller, which must outlive this adapter's
    // use.
    FakeAdapter(AdapterInfo info, const Limits& limits, std::optional<std::string> refusal,
                std::optional<Limits> granted, int* devices_requested)
        : Adapter(std::move(info), limits),
          m_refusal(std::move(refusal)),
          m_granted(granted),
          m_devices_requested(devices_requested) {}

protected:
    Result<std::unique_ptr<Device>> do_request_device(const DeviceRequest& request) override {
        // Counted before the refusal, so refused requests are included.
        ++*m_devices_requested;
        if (m_refusal)
            return Error(ErrorKind::unavailable, *m_refusal);
        // With granted set, the device gets those limits whatever was asked, which lets a test
        // grant less than the request.
        return std::unique_ptr<Device>(std::make_unique<FakeDevice>(m_granted.value_or(request.limits)));
    }

private:
    std::optional<std::string> m_refusal;
    std::optional<Limits> m_granted;
    int* m_devices_requested;
};

// An instance with one adapter of the given limits, or none.
class FakeInstance final : public Instance {
public:
    Limits adapter_limits = default_limits();
    std::optional<std::string> no_adapter;      // the reason, when there is no adapter
    std::optional<std::string> device_refusal;  // the reason, when the device is refused
    std::optional<Limits> granted;              // limits granted in place of those asked
    int adapters_requested = 0;
    int devices_requested = 0;

    Result<std::unique_ptr<Adapter>> request_adapter(const AdapterRequest&) override {
        // Counts failed requests too, as the adapter does for devices.
        ++adapters_requested;
        if (no_adapter)
            return Error(ErrorKind::unavailable, *no_adapter);
        AdapterInfo info{"Fake GPU", "Vulkan", "cpu", "fake", 1, 2};
        return std::unique_ptr<Adapter>(
            std::make_unique<FakeAdapter>(info, adapter_limits, device_refusal, granted, &devices_requested));
    }
};

}  // namespace tesk::gpu::testing
