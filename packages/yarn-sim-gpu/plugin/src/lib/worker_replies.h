// The Replies through which a command answers the page from a worker (simulation or settle),
// and destroy, which waits for the worker's end. Reply callbacks run on the worker's thread;
// what they throw answers the call with its text instead of reaching the worker. A Responder
// answers a dropped call itself.
#pragma once

#include <cstdio>
#include <exception>
#include <future>
#include <memory>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "host/app.h"
#include "lib/registry.h"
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

// The Reply through which a new worker reports to its creation. A failure gives the page's
// place back, then answers the call; readiness answers the record `answer(ready, register)`
// makes, where register() enters the handle (with its place) and gives its id. No worker
// holds the registry, so its end (the application's) never falls to a worker: it stops and
// joins every worker first, this one included, so the registry outlives the Reply.
template <typename Ready, typename Registry, typename Answer>
Reply<std::variant<Ready, sim::SimError>> startup_reply(const host::Invocation& call,
                                                        std::shared_ptr<typename Registry::Handle> handle,
                                                        Registry* registry, std::shared_ptr<PageCounts::Lease> lease,
                                                        Answer answer) {
    return Reply<std::variant<Ready, sim::SimError>>(
        [responder = call.responder, command = call.command, handle = std::move(handle), registry,
         lease = std::move(lease),
         answer = std::move(answer)](std::optional<std::variant<Ready, sim::SimError>> report) mutable {
            std::shared_ptr<PageCounts::Lease> kept = std::move(lease);
            answer_guarded(responder, command, [&] {
                if (!report || std::holds_alternative<sim::SimError>(*report))
                    kept.reset();
                // The page that asked has gone while the worker started: nobody will address
                // the item, so it is not registered and its worker ends.
                if (kept && !kept->current()) {
                    kept.reset();
                    handle->stopper()();
                    return reject(responder, sim::plain_error("The page that asked for this has gone."));
                }
                if (!report)
                    return reject(responder, handle->thread().exit_error());
                if (auto* refusal = std::get_if<sim::SimError>(&*report))
                    return reject(responder, std::move(*refusal));
                const auto register_item = [&] { return registry->insert(handle, std::move(kept)); };
                responder.resolve_ordered(answer(std::get<Ready>(*report), register_item));
            });
        });
}

// Destroy, for a handle already taken out of its registry: sends the request now (later
// requests queue behind it), then on the host's blocking pool waits for the worker's answer
// (it ends after the request in hand, its item released) and for its thread, gives back the
// page's lease and answers. So the page hears of the end only once the item's memory and
// thread are gone, and no command task waits meanwhile.
// `ended(handle, reply)` runs last, on the pool.
template <typename Request, typename Handle, typename Ended>
void end_worker(host::App& app, std::shared_ptr<Handle> handle, std::shared_ptr<void> lease, Request request,
                Ended ended) {
    auto answered = std::make_shared<std::promise<std::optional<WorkerAnswer>>>();
    auto answer = std::make_shared<std::future<std::optional<WorkerAnswer>>>(answered->get_future());
    request.reply = SimReply([answered](std::optional<WorkerAnswer> reply) { answered->set_value(std::move(reply)); });
    handle->send(std::move(request));
    app.executor().spawn_blocking(
        [handle = std::move(handle), lease = std::move(lease), answer, ended = std::move(ended)]() mutable {
            ended(
                [&]() -> std::optional<WorkerAnswer> {
                    std::optional<WorkerAnswer> reply = answer->get();
                    handle->thread().join();
                    lease.reset();
                    return reply;
                },
                *handle);
        });
}

template <typename Request, typename Handle>
void destroy_and_join(host::App& app, const host::Invocation& call, std::shared_ptr<Handle> handle,
                      std::shared_ptr<void> lease, Request request) {
    end_worker(app, std::move(handle), std::move(lease), std::move(request),
               [responder = call.responder, command = call.command](auto wait_for_end, Handle& ended) {
                   answer_guarded(responder, command, [&] { answer_from_worker(responder, ended, wait_for_end()); });
               });
}

// Ends every item the page made, as destroy does, with nobody to answer: a request in flight
// is served first and its answer goes to the page that is gone. Items the page is still
// creating end when they are ready (startup_reply). `destroy()` makes the kind's Destroy request.
template <typename Registry, typename MakeDestroy>
void end_page_items(host::App& app, Registry& registry, const std::string& page, MakeDestroy destroy) {
    registry.pages().page_gone(page);
    for (auto& taken : registry.take_page(page))
        end_worker(app, std::move(taken.handle), std::move(taken.lease), destroy(),
                   [page](auto wait_for_end, typename Registry::Handle&) {
                       try {
                           wait_for_end();
                       } catch (const std::exception& e) {
                           std::fprintf(stderr, "yarn-sim: ending an item of the page %s failed: %s\n", page.c_str(),
                                        e.what());
                       }
                   });
}

}  // namespace tesk::yarn_sim
