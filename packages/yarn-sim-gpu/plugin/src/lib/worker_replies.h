// The Replies through which a command answers the page from a worker (simulation or settle),
// and destroy, which waits for the worker's end. Reply callbacks run on the worker's thread;
// what they throw answers the call with its text instead of reaching the worker. A Responder
// answers a dropped call itself.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lib/reject.h"
#include "thread/worker_thread.h"

namespace tesk::yarn_sim {

// Answers the call with a worker's reply, or with the worker's exit when it could not reply.
template <typename Handle>
void answer_from_worker(const host::Responder& responder, Handle& handle, std::optional<WorkerAnswer> answer) {
    if (!answer)
        return reject(responder, handle.thread().exit_error());
    if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*answer))
        return responder.resolve_bytes(std::move(*bytes));
    if (auto* refusal = std::get_if<sim::SimError>(&*answer))
        return reject(responder, std::move(*refusal));
    responder.resolve(nullptr);
}

// Answers the worker's reply as it stands, or the worker's exit when it cannot reply.
// Nothing here waits for the thread or hands work to the host's executor: at exit a worker
// may outlive the executor.
template <typename Handle>
SimReply reply_to(const host::Invocation& call, std::shared_ptr<Handle> handle) {
    return SimReply([responder = call.responder, command = call.command,
                     handle = std::move(handle)](std::optional<WorkerAnswer> answer) {
        answer_guarded(responder, command, [&] { answer_from_worker(responder, *handle, std::move(answer)); });
    });
}

// Destroy, for a handle already taken out of its registry: sends the request, waits for the
// worker's answer (it ends after the request in hand, its item released) and for its thread,
// then gives back the page's lease and answers. So the page hears of the end only once the
// item's memory and thread are gone. On a task: the wait is at most the request in hand.
template <typename Request, typename Handle>
void destroy_and_join(const host::Invocation& call, std::shared_ptr<Handle> handle, std::shared_ptr<void> lease,
                      Request request) {
    auto answered = std::make_shared<std::promise<std::optional<WorkerAnswer>>>();
    std::future<std::optional<WorkerAnswer>> answer = answered->get_future();
    request.reply = SimReply([answered](std::optional<WorkerAnswer> reply) { answered->set_value(std::move(reply)); });
    handle->send(std::move(request));
    std::optional<WorkerAnswer> reply = answer.get();
    handle->thread().join();
    lease.reset();
    answer_from_worker(call.responder, *handle, std::move(reply));
}

}  // namespace tesk::yarn_sim
