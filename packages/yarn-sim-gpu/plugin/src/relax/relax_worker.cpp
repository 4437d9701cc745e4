/*
 * Runs a settle on its own thread: opens it, reports readiness, then serves queued requests one at
 * a time until a destroy request or the channel's close. The settle is opened, used and released
 * inside the thread's function, so its calls need no lock.
 */
#include "relax/relax_worker.h"

#include <bit>

#include "wire/step_frame.h"

namespace tesk::yarn_sim {
namespace {

// Serves requests until Destroy (left in `in_flight` for the caller to answer) or the
// channel's close.
LoopEnd serve(Settle& settle, Channel<RelaxRequest>::Receiver& receiver, std::optional<RelaxRequest>& in_flight) {
    for (;;) {
        // The request sits in the caller's slot while it is served, so if a step throws, the
        // caller still has the request that was in hand.
        in_flight = receiver.receive();
        if (!in_flight)
            return LoopEnd::channel_closed;
        RelaxRequest& request = *in_flight;
        switch (request.kind) {
            case RelaxRequest::Kind::step:
                request.reply.send(answer_of(settle.step(request.frames), relax_result_bytes));
                break;
            case RelaxRequest::Kind::positions:
                request.reply.send(answer_of(settle.positions(), float_bytes));
                break;
            case RelaxRequest::Kind::destroy:
                // The GPU objects go before the caller answers, and returning here skips the reset
                // below, which would drop the unanswered Reply.
                settle.destroy();
                return LoopEnd::destroyed;
        }
        // An answered request must not stay in the slot while the loop waits for the next one.
        in_flight.reset();
    }
}

// Lowest byte first: 0x01020304 is appended as 04 03 02 01.
void put_u32(std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<std::uint8_t>(word >> shift));
}

}  // namespace

std::vector<std::uint8_t> relax_result_bytes(const sim::RelaxResult& result) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(20);
    put_u32(bytes, result.frames);
    put_u32(bytes, result.done ? 1 : 0);
    put_u32(bytes, result.converged ? 1 : 0);
    // The bit pattern goes out unrounded: a float 1.0 is 0x3f800000, sent as 00 00 80 3f.
    put_u32(bytes, std::bit_cast<std::uint32_t>(result.displacement));
    put_u32(bytes, result.most_contacts);
    return bytes;
}

Result<void> start_settle_worker(const std::shared_ptr<RelaxHandle>& handle, Channel<RelaxRequest>::Receiver receiver,
                                 std::shared_ptr<const SettleEngine> engine, sim::MemoryTier tier, relax::RelaxNet net,
                                 Reply<SettleStartup> startup) {
    auto run = [engine = std::move(engine), tier, net = std::move(net)](
                   Channel<RelaxRequest>::Receiver& requests, Reply<SettleStartup>& ready,
                   std::optional<RelaxRequest>& in_flight) mutable {
        auto opened = opened_or_refused(engine->open(tier, std::move(net)), ready);
        net = relax::RelaxNet();  // the settle holds what it needs
        if (!opened)
            return LoopEnd::channel_closed;
        // Held by a local, so the settle is released on this thread however serving ends.
        std::unique_ptr<Settle> settle = std::move(opened->settle);
        // Readiness is what gets the handle registered, so the page has no id to send requests to
        // before this.
        ready.send(SettleReady{std::move(opened->adapter), opened->tier});
        return serve(*settle, requests, in_flight);
    };
    return start_worker<RelaxRequest>(*handle, "stitch-relax", std::move(receiver), std::move(startup), std::move(run));
}

}  // namespace tesk::yarn_sim
