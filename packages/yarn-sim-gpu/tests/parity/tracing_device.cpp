/*
 * Wraps a real device so that the objects it hands out pair a real object with an integer id,
 * while the work done through them is written to a shared JSON trace. Calls go on to the real
 * device with the wrappers taken off. Dispatches and copies gather in the encoder, move to the
 * command buffer at finish and reach the trace at submit; bytes read back are recorded when a
 * mapped range is first taken. Wrappers are downcast without a check, so objects passed in must
 * come from a tracing device.
 */
#include "tracing_device.h"

#include <map>

namespace tesk::gpu::testing {
namespace {

using nlohmann::json;

std::string base64_impl(std::span<const std::byte> bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    // Testing i + 3 against the size, instead of subtracting from it, keeps short and empty inputs
    // from wrapping around the unsigned size.
    for (; i + 3 <= bytes.size(); i += 3) {
        const auto v = (std::to_integer<std::uint32_t>(bytes[i]) << 16) |
                       (std::to_integer<std::uint32_t>(bytes[i + 1]) << 8) |
                       std::to_integer<std::uint32_t>(bytes[i + 2]);
        // Three bytes form 24 bits, cut into four indexes of 6 bits: 01 02 03 gives 0, 16, 8, 3
        // and so "AQID". The first index needs no mask, because v has no bits above 24.
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    // One or two leftover bytes are filled up with zero bits and padded to four characters: 01
    // gives "AQ==" and 01 02 gives "AQI=".
    if (i + 1 == bytes.size()) {
        const auto v = std::to_integer<std::uint32_t>(bytes[i]) << 16;
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const auto v =
            (std::to_integer<std::uint32_t>(bytes[i]) << 16) | (std::to_integer<std::uint32_t>(bytes[i + 1]) << 8);
        out += {alphabet[v >> 18], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], '='};
    }
    return out;
}

class TraceBuffer final : public Buffer {
public:
    // The base class is initialised before the members, so label, size and usage are read before
    // wrapped is moved from.
    TraceBuffer(BufferRef wrapped, int trace_id)
        : Buffer(wrapped->label(), wrapped->size(), wrapped->usage()), inner(std::move(wrapped)), id(trace_id) {}
    BufferRef inner;
    int id;
};

class TraceLayout final : public BindGroupLayout {
public:
    TraceLayout(BindGroupLayoutRef wrapped, int trace_id)
        : BindGroupLayout(wrapped->label(), wrapped->kinds()), inner(std::move(wrapped)), id(trace_id) {}
    BindGroupLayoutRef inner;
    int id;
};

// The base gets the tracing layout and buffers, so a caller asking the group for its parts sees
// the objects it passed in; inner is the group built from the real ones.
class TraceGroup final : public BindGroup {
public:
    TraceGroup(BindGroupRef wrapped, BindGroupLayoutRef layout, std::vector<BufferRef> buffers, int trace_id)
        : BindGroup(wrapped->label(), std::move(layout), std::move(buffers)), inner(std::move(wrapped)), id(trace_id) {}
    BindGroupRef inner;
    int id;
};

class TracePipeline final : public ComputePipeline {
public:
    TracePipeline(ComputePipelineRef wrapped, std::vector<BindGroupLayoutRef> layouts, int trace_id)
        : ComputePipeline(wrapped->label(), std::move(layouts)), inner(std::move(wrapped)), id(trace_id) {}
    ComputePipelineRef inner;
    int id;
};

// Unchecked cast: the buffer has to be one that do_create_buffer wrapped.
const TraceBuffer& traced(const BufferRef& b) { return static_cast<const TraceBuffer&>(*b); }

// Carries the real command buffer together with the JSON of its commands from finish to submit, so
// both travel as one object.
struct TraceCommands final : public CommandBuffer {
    std::unique_ptr<CommandBuffer> inner;
    json commands = json::array();
};

class TraceEncoder final : public CommandEncoder {
public:
    TraceEncoder(const Limits& limits, std::unique_ptr<CommandEncoder> inner)
        : CommandEncoder(limits), m_inner(std::move(inner)) {}

protected:
    Result<void> do_dispatch(const ComputePipelineRef& pipeline, std::span<const BindGroupRef> groups, std::uint32_t x,
                             std::uint32_t y, std::uint32_t z) override {
        // The real groups are gathered in the same order as the wrappers, since a group's position
        // is the index the shader binds it by.
        std::vector<BindGroupRef> inner_groups;
        json ids = json::array();
        for (const BindGroupRef& g : groups) {
            inner_groups.push_back(static_cast<const TraceGroup&>(*g).inner);
            ids.push_back(static_cast<const TraceGroup&>(*g).id);
        }
        const auto& p = static_cast<const TracePipeline&>(*pipeline);
        m_commands.push_back({{"dispatch", p.id}, {"groups", ids}, {"x", x}});
        return m_inner->dispatch(p.inner, inner_groups, x, y, z);
    }
    Result<void> do_copy(const BufferRef& source, std::uint64_t so, const BufferRef& target, std::uint64_t to,
                         std::uint64_t size) override {
        // The list holds source id, source offset, target id, target offset and size, in that
        // order.
        m_commands.push_back({{"copy", {traced(source).id, so, traced(target).id, to, size}}});
        return m_inner->copy_buffer_to_buffer(traced(source).inner, so, traced(target).inner, to, size);
    }
    Result<std::unique_ptr<CommandBuffer>> do_finish() override {
        auto commands = std::make_unique<TraceCommands>();
        // The real encoder finishes first; the recorded commands are moved out only once that has
        // succeeded.
        TESK_TRY_ASSIGN(commands->inner, m_inner->finish());
        commands->commands = std::move(m_commands);
        return std::unique_ptr<CommandBuffer>(std::move(commands));
    }

private:
    std::unique_ptr<CommandEncoder> m_inner;
    json m_commands = json::array();
};

class TraceQueue final : public Queue {
public:
    TraceQueue(Queue& inner, Trace trace) : m_inner(inner), m_trace(std::move(trace)) {}

protected:
    Result<void> do_write_buffer(const BufferRef& buffer, std::uint64_t offset,
                                 std::span<const std::byte> data) override {
        // The bytes are encoded during the call, so the trace keeps its own copy and does not
        // depend on the caller's memory afterwards.
        m_trace->push_back(
            {{"op", "write"}, {"buffer", traced(buffer).id}, {"offset", offset}, {"data", base64_impl(data)}});
        return m_inner.write_buffer(traced(buffer).inner, offset, data);
    }
    Result<void> do_submit(std::unique_ptr<CommandBuffer> commands) override {
        auto& recorded = static_cast<TraceCommands&>(*commands);
        // Commands enter the trace here and not while they are encoded, so their place among the
        // queue writes is the order of submission, and work that is never submitted leaves no
        // event.
        m_trace->push_back({{"op", "submit"}, {"commands", std::move(recorded.commands)}});
        return m_inner.submit(std::move(recorded.inner));
    }

private:
    // Only a reference: the real device owned by TraceDevice must outlive this queue.
    Queue& m_inner;
    Trace m_trace;
};

class TraceDevice final : public Device {
public:
    // The limits are read from the parameter before it is moved, and the queue is taken from
    // m_inner afterwards. The trace is shared, so events of device and queue land in one list in
    // call order.
    TraceDevice(std::unique_ptr<Device> inner, Trace trace)
        : Device(inner->limits()), m_inner(std::move(inner)), m_trace(trace), m_queue(m_inner->queue(), trace) {}

    Queue& queue() override { return m_queue; }

protected:
    Result<BufferRef> do_create_buffer(const BufferDescriptor& d) override {
        TESK_TRY_ASSIGN(BufferRef inner, m_inner->create_buffer(d));
        // The id is taken after the real call has succeeded, so a failed creation uses up no
        // number and leaves no event. Buffers, layouts, groups and pipelines share this counter,
        // which makes an id unique across all four.
        const int id = m_next++;
        m_trace->push_back({{"op", "buffer"},
                            {"id", id},
                            {"label", d.label},
                            {"size", d.size},
                            {"usage", static_cast<std::uint32_t>(d.usage)},
                            {"contents", d.contents.empty() ? json(nullptr) : json(base64_impl(d.contents))}});
        return BufferRef(std::make_shared<TraceBuffer>(std::move(inner), id));
    }
    Result<BindGroupLayoutRef> do_create_bind_group_layout(std::string label, std::vector<BindingKind> kinds) override {
        TESK_TRY_ASSIGN(BindGroupLayoutRef inner, m_inner->create_bind_group_layout(label, kinds));
        const int id = m_next++;
        json k = json::array();
        for (BindingKind kind : kinds)
            k.push_back(static_cast<int>(kind));
        m_trace->push_back({{"op", "layout"}, {"id", id}, {"label", label}, {"kinds", k}});
        return BindGroupLayoutRef(std::make_shared<TraceLayout>(std::move(inner), id));
    }
    Result<BindGroupRef> do_create_bind_group(std::string label, const BindGroupLayoutRef& layout,
                                              std::vector<BufferRef> buffers) override {
        std::vector<BufferRef> inner_buffers;
        json ids = json::array();
        for (const BufferRef& b : buffers) {
            inner_buffers.push_back(traced(b).inner);
            ids.push_back(traced(b).id);
        }
        const auto& l = static_cast<const TraceLayout&>(*layout);
        TESK_TRY_ASSIGN(BindGroupRef inner, m_inner->create_bind_group(label, l.inner, inner_buffers));
        const int id = m_next++;
        m_trace->push_back({{"op", "group"}, {"id", id}, {"label", label}, {"layout", l.id}, {"buffers", ids}});
        // The wrapper keeps the tracing layout and buffers, while the real group was built from
        // the unwrapped ones.
        return BindGroupRef(std::make_shared<TraceGroup>(std::move(inner), layout, std::move(buffers), id));
    }
    Result<ComputePipelineRef> do_create_compute_pipeline(std::string label, std::string_view wgsl,
                                                          std::vector<BindGroupLayoutRef> layouts) override {
        std::vector<BindGroupLayoutRef> inner_layouts;
        json ids = json::array();
        for (const auto& l : layouts) {
            inner_layouts.push_back(static_cast<const TraceLayout&>(*l).inner);
            ids.push_back(static_cast<const TraceLayout&>(*l).id);
        }
        TESK_TRY_ASSIGN(ComputePipelineRef inner, m_inner->create_compute_pipeline(label, wgsl, inner_layouts));
        const int id = m_next++;
        m_trace->push_back(
            {{"op", "pipeline"}, {"id", id}, {"label", label}, {"wgsl", std::string(wgsl)}, {"layouts", ids}});
        return ComputePipelineRef(std::make_shared<TracePipeline>(std::move(inner), std::move(layouts), id));
    }
    Result<std::unique_ptr<CommandEncoder>> do_create_command_encoder(std::string label) override {
        // An encoder gets no id or event of its own; its commands show up with the submit.
        TESK_TRY_ASSIGN(auto inner, m_inner->create_command_encoder(std::move(label)));
        return std::unique_ptr<CommandEncoder>(std::make_unique<TraceEncoder>(limits(), std::move(inner)));
    }
    Result<void> do_wait_idle() override { return m_inner->poll_wait(); }
    Result<void> do_map(Buffer& buffer, std::uint64_t length) override {
        auto& b = static_cast<TraceBuffer&>(buffer);
        auto slot = std::make_shared<MapSlot>();
        // The real mapping reports into a slot of its own, and the wait below lets it settle
        // before this method returns, so success or failure is known at once.
        m_inner->map_read(b.inner, length, slot);
        TESK_TRY(m_inner->poll_wait());
        if (slot->state != MapSlot::State::ok)
            return Error(ErrorKind::unavailable, slot->reason);
        // The false marks this mapping as not yet recorded; do_mapped_range turns it to true.
        m_lengths[&buffer] = {length, false};
        return {};
    }
    std::span<const std::byte> do_mapped_range(const Buffer& buffer) const override {
        const auto& b = static_cast<const TraceBuffer&>(buffer);
        const auto bytes = m_inner->mapped_range(*b.inner);
        const auto found = m_lengths.find(&buffer);
        // Taking the range several times during one mapping records a single read event, with the
        // bytes as they were the first time.
        if (found != m_lengths.end() && !found->second.second) {
            m_trace->push_back(
                {{"op", "read"}, {"buffer", b.id}, {"length", bytes.size()}, {"data", base64_impl(bytes)}});
            found->second.second = true;
        }
        return bytes;
    }
    void do_unmap(Buffer& buffer) override {
        // Dropping the entry ends this mapping, so mapping the buffer again records a fresh read.
        m_lengths.erase(&buffer);
        m_inner->unmap(static_cast<TraceBuffer&>(buffer).inner);
    }

private:
    // Declared before m_queue on purpose: members are built in this order and destroyed in
    // reverse, and m_queue refers to the queue of this device.
    std::unique_ptr<Device> m_inner;
    Trace m_trace;
    TraceQueue m_queue;
    int m_next = 0;
    // Keyed by the wrapper's address, with the mapped length and whether the read was recorded.
    // Mutable because do_mapped_range is const but has to set that flag.
    mutable std::map<const Buffer*, std::pair<std::uint64_t, bool>> m_lengths;
};

}  // namespace

// The caller keeps its own reference to the trace and reads the events from there, since the
// returned type is a plain Device.
std::unique_ptr<Device> make_tracing_device(std::unique_ptr<Device> inner, Trace trace) {
    return std::make_unique<TraceDevice>(std::move(inner), std::move(trace));
}

std::string base64(std::span<const std::byte> bytes) { return base64_impl(bytes); }

}  // namespace tesk::gpu::testing
