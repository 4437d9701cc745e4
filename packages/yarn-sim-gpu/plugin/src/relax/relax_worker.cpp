#include "relax/relax_worker.h"

#include <pthread.h>

#include <bit>
#include <exception>
#include <stdexcept>
#include <system_error>

#include "wire/step_frame.h"

namespace tesk::yarn_sim {
namespace {

const char* const k_normal_end = "The settle's thread has ended.";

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
    std::shared_ptr<WorkerEnd> end;
};

enum class LoopEnd : std::uint8_t { channel_closed, destroyed };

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

void settle_thread_main(const std::shared_ptr<WorkerParams>& params) {
    pthread_setname_np(pthread_self(), "stitch-relax");
    std::optional<RelaxRequest> in_flight;
    std::optional<std::string> fault;
    LoopEnd end = LoopEnd::channel_closed;
    try {
        end = run_worker(*params, in_flight);
    } catch (const std::exception& e) {
        fault = e.what();
    } catch (...) {
        fault = "a panic with no message";
    }
    // Record first: every Reply released below answers with this exit.
    params->end->record(fault);
    try {
        params->receiver.close();
        params->startup = Reply<SettleStartup>();
        if (end == LoopEnd::destroyed && !fault)
            in_flight->reply.send(std::monostate{});
        in_flight.reset();
    } catch (...) {
        // A reply's callback never throws; nothing may leave a thread function.
    }
}

sim::SimError exit_error(const std::optional<std::optional<std::string>>& outcome) {
    if (outcome && *outcome)
        return sim::plain_error("The settle's thread stopped on an internal fault: " + sim::tidy_reason(**outcome) +
                                ".");
    return sim::plain_error(k_normal_end);
}

// Waits for the thread unless the caller is the thread itself (a Reply released by its end).
void wait_for(std::thread& thread) {
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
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

RelaxHandle::RelaxHandle(Channel<RelaxRequest>::Sender sender) : m_sender(std::move(sender)) {}

RelaxHandle::~RelaxHandle() {
    if (m_join.joinable())
        m_join.detach();
}

Result<void> start_settle_worker(const std::shared_ptr<RelaxHandle>& handle, Channel<RelaxRequest>::Receiver receiver,
                                 std::shared_ptr<const SettleEngine> engine, sim::MemoryTier tier, relax::RelaxNet net,
                                 Reply<SettleStartup> startup) {
    auto params = std::make_shared<WorkerParams>(
        WorkerParams{std::move(receiver), std::move(engine), tier, std::move(net), std::move(startup), handle->m_end});
    std::lock_guard lock(handle->m_join_mutex);
    try {
        handle->m_join = std::thread([params] { settle_thread_main(params); });
    } catch (const std::system_error& e) {
        params->startup.disarm();
        return Error(ErrorKind::unavailable,
                     "The settle's thread could not be started: " + sim::tidy_reason(e.what()) + ".");
    }
    return ok();
}

std::optional<sim::SimError> join_settle_worker(RelaxHandle& handle) {
    std::thread thread;
    {
        std::lock_guard lock(handle.m_join_mutex);
        thread = std::move(handle.m_join);
    }
    if (!thread.joinable())
        return settle_exit_error(handle);
    wait_for(thread);
    std::lock_guard lock(handle.m_exit_mutex);
    const auto outcome = handle.m_end->outcome();
    handle.m_exit = exit_error(outcome);
    if (outcome && *outcome)
        return handle.m_exit;
    return std::nullopt;
}

sim::SimError settle_exit_error(RelaxHandle& handle) {
    std::lock_guard lock(handle.m_exit_mutex);
    if (handle.m_exit)
        return *handle.m_exit;
    if (!handle.m_end->outcome()) {
        // Not reached in practice: the thread records its end before any Reply is released.
        std::thread thread;
        {
            std::lock_guard join_lock(handle.m_join_mutex);
            thread = std::move(handle.m_join);
        }
        wait_for(thread);
    }
    handle.m_exit = exit_error(handle.m_end->outcome());
    return *handle.m_exit;
}

}  // namespace tesk::yarn_sim
