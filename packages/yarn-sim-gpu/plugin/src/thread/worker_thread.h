// The life of a worker thread that owns one simulation or settle, shared by both kinds: its
// start, the record of how it ended, the wait for its end, the exit text that every request
// answers once it has ended, and the turning of engine results into answers or faults. The
// two kinds differ only in what they build and serve and in the subject of their texts
// ("The simulation's thread", "The settle's thread").
//
// The thread records how it ended before it releases anything, so every Reply dropped by its
// end answers with the exit text at once: "{subject} stopped on an internal fault: {text}."
// or "{subject} has ended.".
//
// Thread rule: WorkerHandle's calls are safe from any thread; join() may block until the
// thread ends (at most the request it serves, then its own release).
#pragma once

#include <malloc.h>
#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "errors/sim_error.h"
#include "errors/sim_result.h"
#include "tesk/result.h"
#include "thread/channel.h"
#include "thread/live_workers.h"

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define TESK_SANITIZED_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define TESK_SANITIZED_ALLOCATOR 1
#endif
#endif
#ifndef TESK_SANITIZED_ALLOCATOR
#define TESK_SANITIZED_ALLOCATOR 0
#endif

namespace tesk::yarn_sim {

// A worker's answer: nothing (done), bytes (a frame, a result or a float list) or a refusal.
using WorkerAnswer = std::variant<std::monostate, std::vector<std::uint8_t>, sim::SimError>;
using SimReply = Reply<WorkerAnswer>;

// A fault of the engine or of the worker's own checks; ends the thread with its text.
struct WorkerFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The value of a call that fails only by a fault; any failure ends the thread.
template <typename T>
T value_or_fault(sim::SimResult<T> result) {
    if (!result)
        throw WorkerFault(result.error().message());
    return std::move(result).value();
}

// The value as an answer (made by `answer`), or the refusal; a fault ends the thread.
template <typename T, typename MakeAnswer>
WorkerAnswer answer_of(sim::SimResult<T> result, MakeAnswer answer) {
    if (result)
        return answer(std::move(result).value());
    if (result.error().is_fault())
        throw WorkerFault(result.error().message());
    return result.error().refusal();
}

// What the engine opened for a new worker, or nothing once the opener's refusal has answered
// `startup`; a fault ends the thread.
template <typename T, typename Startup>
std::optional<T> opened_or_refused(sim::SimResult<T> opened, Reply<Startup>& startup) {
    if (opened)
        return std::move(opened).value();
    if (opened.error().is_fault())
        throw WorkerFault(opened.error().message());
    startup.send(opened.error().refusal());
    return std::nullopt;
}

// How the thread ended, recorded by the thread itself before it releases anything.
class WorkerEnd {
public:
    void record(std::optional<std::string> fault_text);
    // Nothing while the thread runs; else the fault text (or nothing for a normal end).
    std::optional<std::optional<std::string>> outcome() const;

private:
    mutable std::mutex m_mutex;
    std::optional<std::optional<std::string>> m_outcome;
};

// "{subject} stopped on an internal fault: {text}." with the text tidied.
std::string fault_exit_text(std::string_view subject, const std::string& fault_text);

// The thread (a ticket among the registry's live workers) and the exit record of one worker.
class WorkerThread {
public:
    WorkerThread(std::string subject, std::shared_ptr<LiveWorkers> workers)
        : m_subject(std::move(subject)), m_workers(std::move(workers)) {}
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // Runs `body` on a new thread with the end it must record; `stop` ends its requests.
    // Fails with "{subject} could not be started: {reason}.".
    Result<void> start(std::function<void(WorkerEnd&)> body, std::function<void()> stop);
    // Waits for the thread and records its exit; the fault's exit error when it ended by
    // one. When another caller already waited, its recorded exit. On the thread itself it
    // records the exit without waiting (the registry's end joins the thread).
    std::optional<sim::SimError> join();
    // The answer for a request the worker will never answer: the recorded exit.
    sim::SimError exit_error();

private:
    sim::SimError exit_error_of(const std::optional<std::optional<std::string>>& outcome) const;
    std::optional<LiveWorkers::Ticket> take_ticket();

    const std::string m_subject;
    const std::shared_ptr<LiveWorkers> m_workers;
    std::shared_ptr<WorkerEnd> m_end = std::make_shared<WorkerEnd>();
    std::mutex m_join_mutex;
    std::optional<LiveWorkers::Ticket> m_ticket;
    std::mutex m_exit_mutex;  // taken before m_join_mutex when both are needed
    std::optional<sim::SimError> m_exit;
};

// What a command holds of a live worker: the sending end of its requests and its thread.
template <typename Request>
class WorkerHandle {
public:
    WorkerHandle(typename Channel<Request>::Sender sender, std::string subject, std::shared_ptr<LiveWorkers> workers)
        : m_sender(std::move(sender)), m_thread(std::move(subject), std::move(workers)) {}

    // False when the worker has ended; the request's Reply has then answered as dropped.
    bool send(Request request) const { return m_sender.send(std::move(request)); }
    std::function<void()> stopper() const { return m_sender.stopper(); }

    WorkerThread& thread() { return m_thread; }

private:
    typename Channel<Request>::Sender m_sender;
    WorkerThread m_thread;
};

enum class LoopEnd : std::uint8_t { channel_closed, destroyed };

// A worker thread's body: names the thread and runs `serve`, which answers `startup` and
// serves requests until Destroy (left in `in_flight`) or the channel's close. Any exception
// is a fault. The end is recorded first; then the channel, the start-up Reply and the
// request in flight are released, and a Destroy after a normal end is answered last.
template <typename Request, typename Startup, typename Serve>
void run_worker_thread(const char* name, WorkerEnd& end, typename Channel<Request>::Receiver& receiver,
                       Reply<Startup>& startup, Serve&& serve) {
    pthread_setname_np(pthread_self(), name);
    std::optional<Request> in_flight;
    std::optional<std::string> fault;
    LoopEnd loop_end = LoopEnd::channel_closed;
    try {
        loop_end = serve(in_flight);
    } catch (const std::exception& e) {
        fault = e.what();
    } catch (...) {
        fault = "a panic with no message";
    }
    end.record(fault);
    try {
        receiver.close();
        startup = Reply<Startup>();
        if (loop_end == LoopEnd::destroyed && !fault)
            in_flight->reply.send(std::monostate{});
        in_flight.reset();
    } catch (const std::exception& e) {
        // Replies answer through answer_guarded, so only a failure to allocate gets here;
        // nothing may leave a thread function, and the text goes to the log.
        std::fprintf(stderr, "yarn-sim: %s could not release its requests: %s\n", name, e.what());
    } catch (...) {
        std::fprintf(stderr, "yarn-sim: %s could not release its requests: a panic with no message\n", name);
    }
    // The item's buffers are freed by now, but the C library keeps what this thread freed in
    // its arena; give it back, or every simulation destroyed leaves its size behind. (Not
    // under a sanitizer: its allocator is its own, and glibc's trim then breaks the thread's
    // end.)
#if !TESK_SANITIZED_ALLOCATOR
    malloc_trim(0);
#endif
}

// Starts the worker thread of `handle` under `name`: it runs `run(receiver, startup,
// in_flight)`, which builds the item, answers `startup` once and serves requests (see
// run_worker_thread). Fails with "{subject} could not be started: {reason}."; `startup` then
// answers nothing of its own.
template <typename Request, typename Startup, typename Run>
Result<void> start_worker(WorkerHandle<Request>& handle, const char* name, typename Channel<Request>::Receiver receiver,
                          Reply<Startup> startup, Run run) {
    struct Owned {
        typename Channel<Request>::Receiver receiver;
        Reply<Startup> startup;
        Run run;
    };
    auto owned = std::make_shared<Owned>(Owned{std::move(receiver), std::move(startup), std::move(run)});
    Result<void> started = handle.thread().start(
        [owned, name](WorkerEnd& end) {
            run_worker_thread<Request>(name, end, owned->receiver, owned->startup,
                                       [&](std::optional<Request>& in_flight) {
                                           return owned->run(owned->receiver, owned->startup, in_flight);
                                       });
        },
        handle.stopper());
    if (!started)
        owned->startup.disarm();
    return started;
}

}  // namespace tesk::yarn_sim
