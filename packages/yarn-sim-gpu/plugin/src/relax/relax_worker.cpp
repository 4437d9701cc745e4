#include "relax/relax_worker.h"

#include <bit>
#include <stdexcept>

#include "wire/step_frame.h"

namespace tesk::yarn_sim {
namespace {

struct WorkerFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value, the refusal as the answer, or a fault that ends the thread.
template <typename T, typename Answer>
WorkerAnswer answer_of(sim::SimResult<T> result, Answer answer) {
    if (result)
        return answer(std::move(result).value());
    if (result.error().is_fault())
        throw WorkerFault(result.error().message());
    return result.error().refusal();
}

struct WorkerParams {
    Channel<RelaxRequest>::Receiver receiver;
    std::shared_ptr<const SettleEngine> engine;
    sim::MemoryTier tier;
    relax::RelaxNet net;
    Reply<SettleStartup> startup;
};

// Serves requests until Destroy (left in `in_flight` for the caller to answer) or the
// channel's close.
LoopEnd serve(Settle& settle, Channel<RelaxRequest>::Receiver& receiver, std::optional<RelaxRequest>& in_flight) {
    for (;;) {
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
                settle.destroy();
                return LoopEnd::destroyed;
        }
        in_flight.reset();
    }
}

LoopEnd run_worker(WorkerParams& params, std::optional<RelaxRequest>& in_flight) {
    auto opened = params.engine->open(params.tier, std::move(params.net));
    params.net = relax::RelaxNet();
    if (!opened) {
        if (opened.error().is_fault())
            throw WorkerFault(opened.error().message());
        params.startup.send(opened.error().refusal());
        return LoopEnd::channel_closed;
    }
    std::unique_ptr<Settle> settle = std::move(opened.value().settle);
    params.startup.send(SettleReady{std::move(opened.value().adapter), opened.value().tier});
    return serve(*settle, params.receiver, in_flight);
}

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
    put_u32(bytes, std::bit_cast<std::uint32_t>(result.displacement));
    put_u32(bytes, result.most_contacts);
    return bytes;
}

Result<void> start_settle_worker(const std::shared_ptr<RelaxHandle>& handle, Channel<RelaxRequest>::Receiver receiver,
                                 std::shared_ptr<const SettleEngine> engine, sim::MemoryTier tier, relax::RelaxNet net,
                                 Reply<SettleStartup> startup) {
    auto params = std::make_shared<WorkerParams>(
        WorkerParams{std::move(receiver), std::move(engine), tier, std::move(net), std::move(startup)});
    Result<void> started = handle->thread().start([params](WorkerEnd& end) {
        run_worker_thread<RelaxRequest>(
            "stitch-relax", end, params->receiver, params->startup,
            [&](std::optional<RelaxRequest>& in_flight) { return run_worker(*params, in_flight); });
    });
    if (!started)
        params->startup.disarm();
    return started;
}

}  // namespace tesk::yarn_sim
