/*
 * Carries the device layer's calls over to the page's WebGPU, where objects are known only by
 * number. Each wrapper class holds its number in a PageObject, which drops it when the wrapper
 * dies, so the lifetime of the C++ object governs that of the page's entry. Arguments are cast
 * down to these wrappers without a check, so objects of another back end must never be mixed in. A
 * read-back runs in three steps: the map request starts the page's map, do_map later copies the
 * bytes into the PageBuffer, and do_unmap lets that copy go.
 */
#include "gpu/page/page_device.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tesk::gpu::page {
namespace {

std::uint32_t length_of(const std::string& text) { return static_cast<std::uint32_t>(text.size()); }

// One object of the page's table, let go with its owner.
class PageObject {
public:
    // Takes ownership of the number; nothing else may drop it afterwards.
    explicit PageObject(tesk_gpu_id id) : m_id(id) {}
    // Number 0 means no object, so there is nothing to let go.
    ~PageObject() {
        if (m_id != 0)
            tesk_gpu_drop(m_id);
    }
    // A copy would drop the same number twice. Declaring these also leaves the class without a
    // move, so a number stays with its first owner.
    PageObject(const PageObject&) = delete;
    PageObject& operator=(const PageObject&) = delete;
    tesk_gpu_id id() const { return m_id; }

private:
    tesk_gpu_id m_id;
};

// Besides the page's number it holds the host-side copy of mapped bytes, since the page's memory
// cannot be addressed from the module.
class PageBuffer final : public Buffer {
public:
    PageBuffer(const BufferDescriptor& d, tesk_gpu_id id) : Buffer(d.label, d.size, d.usage), m_object(id) {}
    tesk_gpu_id id() const { return m_object.id(); }
    std::vector<std::byte> mapped;  // the bytes of the finished map, until unmap

private:
    PageObject m_object;
};

class PageLayout final : public BindGroupLayout {
public:
    PageLayout(std::string label, std::vector<BindingKind> kinds, tesk_gpu_id id)
        : BindGroupLayout(std::move(label), std::move(kinds)), m_object(id) {}
    tesk_gpu_id id() const { return m_object.id(); }

private:
    PageObject m_object;
};

class PageGroup final : public BindGroup {
public:
    PageGroup(std::string label, BindGroupLayoutRef layout, std::vector<BufferRef> buffers, tesk_gpu_id id)
        : BindGroup(std::move(label), std::move(layout), std::move(buffers)), m_object(id) {}
    tesk_gpu_id id() const { return m_object.id(); }

private:
    PageObject m_object;
};

class PagePipeline final : public ComputePipeline {
public:
    PagePipeline(std::string label, std::vector<BindGroupLayoutRef> layouts, tesk_gpu_id id)
        : ComputePipeline(std::move(label), std::move(layouts)), m_object(id) {}
    tesk_gpu_id id() const { return m_object.id(); }

private:
    PageObject m_object;
};

class PageCommands final : public CommandBuffer {
public:
    explicit PageCommands(tesk_gpu_id id) : m_object(id) {}
    tesk_gpu_id id() const { return m_object.id(); }

private:
    PageObject m_object;
};

// The cast is unchecked: it holds only for buffers made by PageDevice.
tesk_gpu_id id_of(const Buffer& buffer) { return static_cast<const PageBuffer&>(buffer).id(); }

Error fault(std::string text) { return Error(ErrorKind::internal, std::move(text)); }

// The page's encoder keeps one compute pass open across consecutive dispatches; a copy or
// the finish ends it. Bind groups stay referenced until the recording is submitted.
class PageEncoder final : public CommandEncoder {
public:
    PageEncoder(const Limits& limits, tesk_gpu_id id) : CommandEncoder(limits), m_object(id) {}

protected:
    // Passes the groups as a list of numbers in which the position is the group index, so the
    // order of groups must be kept.
    Result<void> do_dispatch(const ComputePipelineRef& pipeline, std::span<const BindGroupRef> groups, std::uint32_t x,
                             std::uint32_t y, std::uint32_t z) override {
        std::vector<tesk_gpu_id> ids;
        ids.reserve(groups.size());
        for (const BindGroupRef& group : groups)
            ids.push_back(static_cast<const PageGroup&>(*group).id());
        tesk_gpu_dispatch(m_object.id(), static_cast<const PagePipeline&>(*pipeline).id(), ids.data(),
                          static_cast<std::uint32_t>(ids.size()), x, y, z);
        return {};
    }
    Result<void> do_copy(const BufferRef& source, std::uint64_t source_offset, const BufferRef& target,
                         std::uint64_t target_offset, std::uint64_t size) override {
        // Offsets and size travel as doubles, which represent integers exactly up to 2^53.
        tesk_gpu_copy(m_object.id(), id_of(*source), static_cast<double>(source_offset), id_of(*target),
                      static_cast<double>(target_offset), static_cast<double>(size));
        return {};
    }
    Result<std::unique_ptr<CommandBuffer>> do_finish() override {
        // The glue answers 0 when it has no command buffer to give, which becomes an error here
        // and not a wrapper around nothing.
        const tesk_gpu_id commands = tesk_gpu_finish(m_object.id());
        if (commands == 0)
            return fault("the page's WebGPU could not finish a recording");
        return std::unique_ptr<CommandBuffer>(std::make_unique<PageCommands>(commands));
    }

private:
    PageObject m_object;
};

// Borrows the device's number without owning it; the PageObject in PageDevice drops it, so the
// queue must not be used after its device.
class PageQueue final : public Queue {
public:
    explicit PageQueue(tesk_gpu_id device) : m_device(device) {}

protected:
    Result<void> do_write_buffer(const BufferRef& buffer, std::uint64_t offset,
                                 std::span<const std::byte> data) override {
        tesk_gpu_write(m_device, id_of(*buffer), static_cast<double>(offset), data.data(),
                       static_cast<double>(data.size()));
        return {};
    }
    // The commands are taken by value, so their page object is dropped once the submission has
    // been handed over.
    Result<void> do_submit(std::unique_ptr<CommandBuffer> commands) override {
        tesk_gpu_submit(m_device, static_cast<const PageCommands&>(*commands).id());
        return {};
    }

private:
    tesk_gpu_id m_device;
};

class PageDevice final : public Device {
public:
    // The same number goes to the owning m_object and to the queue, which only borrows it.
    PageDevice(tesk_gpu_id id, const Limits& granted) : Device(granted), m_object(id), m_queue(id) {}

    Queue& queue() override { return m_queue; }

protected:
    Result<BufferRef> do_create_buffer(const BufferDescriptor& d) override {
        // A null contents pointer tells the glue that there are no starting bytes. The usage bits
        // go over as their plain numeric value, so the glue must read them with the same meaning.
        const tesk_gpu_id id = tesk_gpu_create_buffer(m_object.id(), d.label.data(), length_of(d.label),
                                                      static_cast<double>(d.size), static_cast<std::uint32_t>(d.usage),
                                                      d.contents.empty() ? nullptr : d.contents.data());
        if (id == 0)
            return fault("the page's WebGPU could not make buffer \"" + d.label + "\"");
        return BufferRef(std::make_shared<PageBuffer>(d, id));
    }
    Result<BindGroupLayoutRef> do_create_bind_group_layout(std::string label, std::vector<BindingKind> kinds) override {
        std::vector<std::uint8_t> bytes;
        // The numeric values of BindingKind are part of the agreement with the glue; renumbering
        // the enum would change the layouts the page builds.
        for (BindingKind kind : kinds)
            bytes.push_back(static_cast<std::uint8_t>(kind));
        // Must run before label and kinds are moved into the wrapper below, because the glue reads
        // the label through its address.
        const tesk_gpu_id id = tesk_gpu_create_layout(m_object.id(), label.data(), length_of(label), bytes.data(),
                                                      static_cast<std::uint32_t>(bytes.size()));
        return BindGroupLayoutRef(std::make_shared<PageLayout>(std::move(label), std::move(kinds), id));
    }
    Result<BindGroupRef> do_create_bind_group(std::string label, const BindGroupLayoutRef& layout,
                                              std::vector<BufferRef> buffers) override {
        // Entry i of the list is the buffer for binding i, so the order of buffers is passed on
        // unchanged.
        std::vector<tesk_gpu_id> ids;
        for (const BufferRef& buffer : buffers)
            ids.push_back(id_of(*buffer));
        const tesk_gpu_id id =
            tesk_gpu_create_group(m_object.id(), label.data(), length_of(label),
                                  static_cast<const PageLayout&>(*layout).id(), ids.data(), length_of_ids(ids));
        return BindGroupRef(std::make_shared<PageGroup>(std::move(label), layout, std::move(buffers), id));
    }
    Result<ComputePipelineRef> do_create_compute_pipeline(std::string label, std::string_view wgsl,
                                                          std::vector<BindGroupLayoutRef> layouts) override {
        // Layout numbers go in group order, matching the group lists that do_dispatch sends later.
        std::vector<tesk_gpu_id> ids;
        for (const BindGroupLayoutRef& layout : layouts)
            ids.push_back(static_cast<const PageLayout&>(*layout).id());
        const tesk_gpu_id id =
            tesk_gpu_create_pipeline(m_object.id(), label.data(), length_of(label), wgsl.data(),
                                     static_cast<std::uint32_t>(wgsl.size()), ids.data(), length_of_ids(ids));
        return ComputePipelineRef(std::make_shared<PagePipeline>(std::move(label), std::move(layouts), id));
    }
    Result<std::unique_ptr<CommandEncoder>> do_create_command_encoder(std::string label) override {
        const tesk_gpu_id id = tesk_gpu_create_encoder(m_object.id(), label.data(), length_of(label));
        return std::unique_ptr<CommandEncoder>(std::make_unique<PageEncoder>(limits(), id));
    }
    // The binding layer has awaited every map before the engine reads.
    Result<void> do_wait_idle() override { return {}; }
    void do_map_requested(Buffer& buffer, std::uint64_t length) override {
        tesk_gpu_map(m_object.id(), id_of(buffer), static_cast<double>(length));
    }
    // Collects a map that do_map_requested started earlier. On success the bytes are in the
    // wrapper and the page's buffer is already unmapped; on failure or an unfinished map the copy
    // is emptied and an error returned.
    Result<void> do_map(Buffer& buffer, std::uint64_t length) override {
        auto& page_buffer = static_cast<PageBuffer&>(buffer);
        // Sized before the call because the glue writes length bytes straight into this storage.
        page_buffer.mapped.resize(static_cast<std::size_t>(length));
        char* reason = nullptr;
        const std::uint32_t state =
            tesk_gpu_take_mapped(page_buffer.id(), page_buffer.mapped.data(), static_cast<double>(length), &reason);
        if (state == 0)
            return {};
        // Empties the copy so that do_mapped_range cannot show the zero bytes that resize put
        // there.
        page_buffer.mapped.clear();
        // State 2 sets no reason, so it returns before the reason is looked at.
        if (state == 2)
            return Error(ErrorKind::internal, "the map had not finished when it was read");
        // The text is copied before the free below, since the glue leaves its memory to the
        // caller. A null reason falls back to fixed wording, and freeing null does nothing.
        std::string text = reason != nullptr ? reason : "mapping failed";
        std::free(reason);
        return Error(ErrorKind::internal, std::move(text));
    }
    std::span<const std::byte> do_mapped_range(const Buffer& buffer) const override {
        return static_cast<const PageBuffer&>(buffer).mapped;
    }
    // Only the host copy is released, as tesk_gpu_take_mapped has already unmapped the page's
    // buffer. Clearing alone would keep the capacity, hence the request to shrink.
    void do_unmap(Buffer& buffer) override {
        auto& page_buffer = static_cast<PageBuffer&>(buffer);
        page_buffer.mapped.clear();
        page_buffer.mapped.shrink_to_fit();
    }

private:
    static std::uint32_t length_of_ids(const std::vector<tesk_gpu_id>& ids) {
        return static_cast<std::uint32_t>(ids.size());
    }

    // Declared before the queue, so it is destroyed after it and the borrowed number outlives its
    // borrower.
    PageObject m_object;
    PageQueue m_queue;
};

}  // namespace

// Starts from the defaults and overwrites just the limits the page reports, so the result is
// complete even when some are not known.
Limits read_limits(tesk_gpu_id owner) {
    Limits limits = default_limits();
    for (const LimitField& field : limit_fields()) {
        const std::string name(field.name);
        const double value = tesk_gpu_limit(owner, name.data(), length_of(name));
        // Written as a negated comparison so that NaN is skipped along with the glue's -1.
        if (!(value >= 0))
            continue;
        // This is 2^64. Converting a double that large to a 64-bit integer is undefined, so it is
        // replaced by the largest value; the setter then clamps further for 32-bit members.
        constexpr double k_past_u64 = 18446744073709551616.0;
        field.set(limits, value >= k_past_u64 ? UINT64_MAX : static_cast<std::uint64_t>(value));
    }
    return limits;
}

// The limits are added to the adapter's pending request one at a time, so they must all be in
// place before tesk_gpu_request_device starts it. No result comes back here.
void request_device(tesk_gpu_id adapter, const Limits& limits) {
    for (const LimitField& field : limit_fields()) {
        const std::string name(field.name);
        tesk_gpu_require_limit(adapter, name.data(), length_of(name), static_cast<double>(field.get(limits)));
    }
    const std::string label = "yarn-sim";
    tesk_gpu_request_device(adapter, label.data(), length_of(label));
}

// The returned object owns the number from here on, and destroying it drops the page's device.
std::unique_ptr<Device> adopt_device(tesk_gpu_id device) {
    return std::make_unique<PageDevice>(device, read_limits(device));
}

}  // namespace tesk::gpu::page
