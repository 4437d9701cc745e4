/*
 * Drives one fabric settle in halves that leave the waiting to the caller: a begin call records
 * GPU work and parks its read in m_read, and the matching later call collects it. The net is
 * parsed first, build turns it into GPU state, and stepping then goes batch by batch, where
 * step_continue either starts the next batch or fills the result. Steps and position reads share
 * m_read and the busy flag, so one must be collected before the other can begin.
 */
#include "module/page_relax.h"

#include <algorithm>
#include <utility>

#include "net/relax_net_reader.h"

namespace tesk::page {
namespace {

constexpr InstanceTexts k_texts{
    "The fabric's relax was used after it was closed.",
    "The fabric's relax was closed twice.",
    "{} was asked for while a batch or a read was still running.",
    "stitch relax",
};

}  // namespace

PageRelax::PageRelax() : PageInstance(k_texts) {}

bool PageRelax::read_net(std::span<const std::uint8_t> bytes) {
    auto net = relax::read_relax_net(bytes);
    if (!net.ok())
        return refuse(
            sim::plain_error("The fabric's net could not be read: " + sim::tidy_reason(net.error().message()) + "."));
    m_net = std::move(net).value();
    return true;
}

bool PageRelax::build() {
    if (!m_net)
        return fail(Error(ErrorKind::internal, "the settle was built without a net"));
    auto state = sim::create_settle(*opened().device, tier(), *m_net);
    // The net is let go whether or not creation worked, so building again needs another read_net
    // first.
    m_net.reset();
    if (!state.ok())
        return fail(state.error());
    m_state = std::move(state).value();
    return true;
}

bool PageRelax::step_begin(double frames) {
    if (auto refusal = check_count("The size of a step", frames))
        return refuse(*refusal);
    if (!check_usable() || !check_idle("A batch of frames"))
        return false;
    m_frames_left = static_cast<std::uint32_t>(frames);
    if (!start_batch())
        return false;
    // Busy is set once the batch is under way, so a failed start leaves the instance idle.
    set_busy(true);
    return true;
}

bool PageRelax::start_batch() {
    // A step of 150 frames goes out as batches of 64, 64 and 22, with m_frames_left falling to 86,
    // 22 and 0.
    const std::uint32_t batch = std::min(m_frames_left, sim::k_frames_per_batch);
    m_frames_left -= batch;
    auto request = sim::record_settle_frames(*m_state, batch);
    if (!request.ok())
        return fail(request.error());
    m_read = std::move(request).value();
    return true;
}

BatchState PageRelax::step_continue() {
    // A moved-from optional still holds a value, so the reset below is what marks the read as
    // taken and lets a stray second call be noticed.
    std::optional<gpu::ReadRequest> request = std::move(m_read);
    m_read.reset();
    set_busy(false);
    if (destroyed()) {
        refuse(sim::plain_error("The fabric's relax was closed while a batch was running."));
        return BatchState::refused;
    }
    if (!check_usable())
        return BatchState::refused;
    if (!request) {
        fail(Error(ErrorKind::internal, "a batch ended that had not begun"));
        return BatchState::refused;
    }
    auto words = gpu::wait_for_read(*opened().device, gpu::read_u32(std::move(*request)));
    if (!words.ok()) {
        fail(words.error());
        return BatchState::refused;
    }
    // When the settle stops early the leftover count stays in m_frames_left, and the next
    // step_begin overwrites it.
    if (m_frames_left > 0 && !sim::settle_stopped(words.value())) {
        if (!start_batch())
            return BatchState::refused;
        set_busy(true);
        return BatchState::more;
    }
    auto result = sim::settle_status_result(words.value(), *m_state);
    if (!result.ok()) {
        fail(result.error());
        return BatchState::refused;
    }
    const sim::RelaxResult& r = result.value();
    m_result = {static_cast<double>(r.frames), static_cast<double>(r.displacement), r.done ? 1.0 : 0.0,
                r.converged ? 1.0 : 0.0, static_cast<double>(r.most_contacts)};
    return BatchState::finished;
}

bool PageRelax::read_begin() {
    if (!check_usable() || !check_idle("A read of the stitch mesh"))
        return false;
    auto request = sim::start_positions_read(*m_state);
    if (!request.ok())
        return fail(request.error());
    m_read = std::move(request).value();
    set_busy(true);
    return true;
}

bool PageRelax::read_end() {
    std::optional<gpu::ReadRequest> request = std::move(m_read);
    m_read.reset();
    set_busy(false);
    if (destroyed())
        return refuse(sim::plain_error("The fabric's relax was closed while a read of the stitch mesh was running."));
    if (!check_usable())
        return false;
    if (!request)
        return fail(Error(ErrorKind::internal, "a read ended that had not begun"));
    auto positions = gpu::wait_for_read(*opened().device, gpu::read_f32(std::move(*request)));
    if (!positions.ok())
        return fail(positions.error());
    m_out = std::move(positions).value();
    return true;
}

void PageRelax::release() {
    // The pending read is dropped before the settle whose staging buffer it reads. Moving m_state
    // out leaves it null, so colours() answers 0 from then on.
    m_read.reset();
    sim::settle_destroy(std::move(m_state));
}

}  // namespace tesk::page
