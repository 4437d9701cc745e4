// The Replies through which a command answers the page from a worker (simulation or settle).
// Their callbacks run on the worker's thread; what they throw answers the call with its text
// instead of reaching the worker. A Responder answers a dropped call itself.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "lib/reject.h"
#include "thread/worker_thread.h"

namespace tesk::yarn_sim {

// Answers the worker's reply as it stands, or the worker's exit when it cannot reply. Destroy's
// reply too: the worker answers it as its last act, once its item is gone and its normal end
// recorded (a worker that faulted never answers it). Nothing here waits for the thread or
// hands work to the host's executor: at exit a worker may outlive the executor.
template <typename Handle>
SimReply reply_to(const host::Invocation& call, std::shared_ptr<Handle> handle) {
    return SimReply([responder = call.responder, command = call.command,
                     handle = std::move(handle)](std::optional<WorkerAnswer> answer) {
        answer_guarded(responder, command, [&] {
            if (!answer)
                return reject(responder, handle->thread().exit_error());
            if (auto* bytes = std::get_if<std::vector<std::uint8_t>>(&*answer))
                return responder.resolve_bytes(std::move(*bytes));
            if (auto* refusal = std::get_if<sim::SimError>(&*answer))
                return reject(responder, std::move(*refusal));
            responder.resolve(nullptr);
        });
    });
}

}  // namespace tesk::yarn_sim
