// The worker on its own: requests queued behind Destroy, and a worker whose handle goes.
#include <gtest/gtest.h>

#include <future>

#include "fake_engine.h"
#include "thread/sim_worker.h"
#include "wire/sim_init.h"
#include "wire_fixtures.h"

namespace tesk::yarn_sim {
namespace {

// Pairs the handle with the startup report's future, so a test can wait for the worker to open its
// simulation before it sends anything.
struct Started {
    std::shared_ptr<SimHandle> handle;
    std::future<StartupReport> ready;
};

// Opens a channel, gives the sending end to the handle and the receiving end to the worker, and
// starts that worker on a one-curve, three-point init.
Started start(std::shared_ptr<const SimEngine> engine, std::shared_ptr<LiveWorkers> workers) {
    auto [sender, receiver] = Channel<SimRequest>::open();
    auto handle = std::make_shared<SimHandle>(std::move(sender), std::move(workers));
    auto report = std::make_shared<std::promise<StartupReport>>();
    // The future is taken before the worker starts, because the report may be set from then on.
    Started started{handle, report->get_future()};
    auto init = decode_sim_init(testing::init_of({3}));
    EXPECT_TRUE(start_simulation_worker(handle, std::move(receiver), std::move(engine), sim::MemoryTier::default_tier,
                                        std::move(init).value(),
                                        Reply<StartupReport>([report](std::optional<StartupReport> r) {
                                            // An empty reply sets nothing; the promise then breaks
                                            // once its last owner goes, so get() throws instead of
                                            // waiting for ever.
                                            if (r)
                                                report->set_value(std::move(*r));
                                        })));
    return started;
}

// What a request was answered: "bytes", "done", or the refusal's message.
std::future<std::string> send(SimHandle& handle, SimRequest::Kind kind, std::uint32_t chunk = 1) {
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    // The reply holds a bare pointer, so the caller must keep the handle alive until the answer
    // has come.
    SimHandle* raw = &handle;
    handle.send(SimRequest{kind, chunk, {}, SimReply([answer, raw](std::optional<WorkerAnswer> reply) {
                               // An empty reply means the request was dropped unanswered; the text
                               // then comes from the thread's exit error, which must be readable
                               // by that time.
                               if (!reply)
                                   return answer->set_value(raw->thread().exit_error().message());
                               if (std::holds_alternative<std::vector<std::uint8_t>>(*reply))
                                   return answer->set_value("bytes");
                               if (auto* refusal = std::get_if<sim::SimError>(&*reply))
                                   return answer->set_value(refusal->message());
                               answer->set_value("done");
                           })});
    return future;
}

TEST(SimWorker, RequestsQueuedBehindDestroyAnswerThatTheThreadHasEnded) {
    std::promise<void> gate;
    auto workers = std::make_shared<LiveWorkers>();
    Started started =
        start(testing::make_fake_engine({sim::MemoryTier::mid_tier, gate.get_future().share(), nullptr}), workers);
    ASSERT_TRUE(std::holds_alternative<SimReady>(started.ready.get()));
    auto step = send(*started.handle, SimRequest::Kind::step);
    auto destroy = send(*started.handle, SimRequest::Kind::destroy);
    auto behind = send(*started.handle, SimRequest::Kind::readback_positions);
    // The gate opens only after all three requests are sent, so the step cannot finish early and
    // let the worker reach the destroy before the readback is queued.
    gate.set_value();
    EXPECT_EQ(step.get(), "bytes");
    EXPECT_EQ(destroy.get(), "done");
    EXPECT_EQ(behind.get(), "The simulation's thread has ended.");
    EXPECT_EQ(started.handle->thread().join(), std::nullopt);
    // The count is read after the join, when the worker can no longer change it.
    EXPECT_EQ(workers->count(), 0u);
    // A request sent after the end must still be answered, with the same text as one that was
    // queued.
    EXPECT_EQ(send(*started.handle, SimRequest::Kind::step).get(), "The simulation's thread has ended.");
}

TEST(SimWorker, ExitTextsTidyTheFault) {
    // White space goes first, which brings the three full stops to the end where they can be
    // removed; the sentence then adds its own one.
    EXPECT_EQ(fault_exit_text(k_simulation_thread, " a read failed...\n"),
              "The simulation's thread stopped on an internal fault: a read failed.");
    // Only the final stop is removed and the space before it stays, so with the sentence's own
    // stop the text looks unchanged.
    EXPECT_EQ(fault_exit_text(k_simulation_thread, "ends in a space ."),
              "The simulation's thread stopped on an internal fault: ends in a space .");
    // A fault text of stops alone tidies to nothing, and the sentence keeps its bare ending.
    EXPECT_EQ(fault_exit_text(k_simulation_thread, "..."), "The simulation's thread stopped on an internal fault: .");
}

}  // namespace
}  // namespace tesk::yarn_sim
