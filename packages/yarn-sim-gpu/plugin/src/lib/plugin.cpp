/*
 * Routes each page command by name through one table to a function that reads its arguments, finds
 * or makes an item and sees to the answer. Work on a live simulation becomes a SimRequest carrying
 * its own reply and is sent to that simulation's handle, so the command returns without the
 * result. Creation reserves a place for the page, starts a worker and registers the simulation
 * from the startup reply; destruction takes it out of the registry before ending it. Settle
 * commands pass through the same table to the relax functions.
 */
#include "lib/plugin.h"

#include "lib/reject.h"

#include <array>
#include <string_view>

#include "host/arguments.h"
#include "lib/arguments.h"
#include "lib/item_lookup.h"
#include "lib/wire_error.h"
#include "lib/worker_replies.h"
#include "relax/relax_commands.h"
#include "relax/relax_worker.h"
#include "wire/sim_init.h"
#include "wire/step_frame.h"

namespace tesk::yarn_sim {
namespace {

using host::App;
using host::Invocation;

// Copied into the handler and again into each task, so the shared pointers keep the engines alive
// while a command runs.
struct Engines {
    std::shared_ptr<const SimEngine> sims;
    std::shared_ptr<const SettleEngine> settles;
};

// Holds references only and lives for one run of a command. Whatever must outlast the command,
// such as a reply, has to take its own copy or share.
struct Context {
    App& app;
    const std::shared_ptr<const SimEngine>& engine;
    Invocation& call;
    const std::shared_ptr<const SettleEngine>& settles;
};

std::shared_ptr<SimHandle> simulation(const Context& c, std::uint32_t id) {
    return look_up_item<SimRegistry>(c.app, c.call, "sims", "simulation", id);
}

// Reads `id` (and `chunk` for a step, `ops` for apply), finds the simulation and sends it the
// request built around the reply.
void send_to_simulation(const Context& c, SimRequest request) {
    const Result<std::uint32_t> id = host::u32_argument(c.call, "id");
    if (!id)
        return c.call.responder.reject(id.error().message());
    if (request.kind == SimRequest::Kind::step) {
        const Result<std::uint32_t> chunk = host::u32_argument(c.call, "chunk");
        if (!chunk)
            return c.call.responder.reject(chunk.error().message());
        // A chunk of 100 passes and 101 is refused. The bound is checked before the simulation is
        // looked up, so an oversized step is answered the same way whether or not the id exists.
        if (chunk.value() > k_most_chunk_steps)
            return reject(c.call.responder,
                          sim::plain_error("The size of a step is " + std::to_string(chunk.value()) +
                                           "; it must be at most " + std::to_string(k_most_chunk_steps) + "."));
        request.chunk = chunk.value();
    } else if (request.kind == SimRequest::Kind::apply) {
        Result<std::vector<Op>> ops = ops_argument(c.call, "ops");
        if (!ops)
            return c.call.responder.reject(ops.error().message());
        request.ops = std::move(ops).value();
    }
    std::shared_ptr<SimHandle> handle = simulation(c, id.value());
    // Null means the lookup has already rejected the call; a second answer here would be wrong.
    if (!handle)
        return;
    // The reply has to be in place before the send, which moves the request away.
    request.reply = reply_to(c.call, handle);
    handle->send(std::move(request));
}

// The reply starts empty and the chunk at 0; the sender fills in what its kind needs.
SimRequest request_of(SimRequest::Kind kind) { return SimRequest{kind, 0, {}, SimReply()}; }

void step(const Context& c) { send_to_simulation(c, request_of(SimRequest::Kind::step)); }
void apply(const Context& c) { send_to_simulation(c, request_of(SimRequest::Kind::apply)); }
void readback_positions(const Context& c) { send_to_simulation(c, request_of(SimRequest::Kind::readback_positions)); }
void readback_orientations(const Context& c) {
    send_to_simulation(c, request_of(SimRequest::Kind::readback_orientations));
}

void probe_tier(const Context& c) {
    auto tier = c.engine->probe_tier();
    // A fault has its message wrapped as a plain error, while a refusal goes to the page in its
    // own form.
    if (!tier)
        return reject(c.call.responder,
                      tier.error().is_fault() ? sim::plain_error(tier.error().message()) : tier.error().refusal());
    c.call.responder.resolve(std::string(sim::tier_text(tier.value())));
}

void create(const Context& c) {
    const Result<const nlohmann::json*> init_json = host::value_argument(c.call, "init");
    if (!init_json)
        return c.call.responder.reject(init_json.error().message());
    const Result<std::string> tier_text = host::text_argument(c.call, "tier");
    if (!tier_text)
        return c.call.responder.reject(tier_text.error().message());
    auto sims = host::managed_state<SimRegistry>(c.app, c.call, "sims");
    // As with a failed lookup, the call has been answered by the time null comes back.
    if (!sims)
        return;
    auto tier = parse_memory_tier(tier_text.value());
    if (!tier)
        return reject(c.call.responder, tier.error().refusal());
    auto init = decode_sim_init(*init_json.value());
    if (!init)
        return reject(c.call.responder, init.error().refusal());

    // Reserved before the worker starts, so that a creation still under way counts too: with four
    // places held, a fifth creation is refused.
    std::optional<PageCounts::Lease> place = sims->pages().reserve(c.call.window_label, k_page_simulations);
    if (!place)
        return reject(c.call.responder, page_full("simulations", k_page_simulations));
    auto lease = std::make_shared<PageCounts::Lease>(std::move(*place));

    auto [sender, receiver] = Channel<SimRequest>::open();
    // The handle exists before its worker because the startup reply captures it and fills in its
    // rest lengths.
    auto handle = std::make_shared<SimHandle>(std::move(sender), sims->workers());
    // Runs on the worker once it has reported; an unanswered end means the build faulted.
    auto startup = startup_reply<SimReady>(c.call, handle, sims.get(), lease, [handle](SimReady& ready, auto enter) {
        // Stored before enter() yields the id. Once the simulation can be found by id, a
        // rest_lengths command may read this list from another thread.
        handle->rest_lengths = std::move(ready.rest_lengths);
        nlohmann::ordered_json answer;
        answer["id"] = enter();
        answer["nVerts"] = ready.n_verts;
        answer["nSegs"] = ready.n_segs;
        answer["tier"] = sim::tier_text(ready.tier);
        answer["adapter"] = ready.adapter;
        return answer;
    });
    Result<void> started = start_simulation_worker(handle, std::move(receiver), c.engine, tier.value(),
                                                   std::move(init).value(), std::move(startup));
    // Answers only a worker that could not be started; one that starts reports through the startup
    // reply.
    if (!started)
        reject(c.call.responder, sim::plain_error(started.error().message()));
}

void destroy(const Context& c) {
    const Result<std::uint32_t> id = host::u32_argument(c.call, "id");
    if (!id)
        return c.call.responder.reject(id.error().message());
    // Taking the item out first means that a second destroy of id 7 is told "There is no
    // simulation numbered 7." and cannot end the same worker twice.
    auto taken = take_item<SimRegistry>(c.app, c.call, "sims", "simulation", id.value());
    if (!taken)
        return;
    // Handle and lease move on together, so the page's place is not given up in this function
    // while the worker may still be running.
    destroy_and_join(c.app, c.call, std::move(taken.handle), std::move(taken.lease),
                     request_of(SimRequest::Kind::destroy));
}

void rest_lengths(const Context& c) {
    const Result<std::uint32_t> id = host::u32_argument(c.call, "id");
    if (!id)
        return c.call.responder.reject(id.error().message());
    std::shared_ptr<SimHandle> handle = simulation(c, id.value());
    if (!handle)
        return;
    // Reads the copy kept in the handle and sends the worker nothing, which is why this command
    // can answer on the calling thread.
    c.call.responder.resolve_bytes(float_bytes(handle->rest_lengths));
}

// Without a settle engine (a build or test that brings none) every settle command answers
// this.
template <void (*run)(const Context&)>
void with_settles(const Context& c) {
    // Comes before any argument is read, so without an engine even an ill-formed settle command
    // gets this answer.
    if (!c.settles)
        return reject(c.call.responder,
                      sim::plain_error("Settling on the graphics device is not available in this build yet."));
    run(c);
}

void relax_create_command(const Context& c) { relax_create(c.app, c.settles, c.call); }
void relax_step_command(const Context& c) { relax_step(c.app, c.call); }
void relax_positions_command(const Context& c) { relax_positions(c.app, c.call); }
void relax_destroy_command(const Context& c) { relax_destroy(c.app, c.call); }

enum class Runs : std::uint8_t { calling_thread, task };

struct Command {
    std::string_view name;
    Runs runs;
    void (*run)(const Context&);
};

// Tasks keep a reference to their entry, which is sound because the table has static storage. Each
// entry needs a plain function pointer, so with_settles takes its command as a template argument
// instead of capturing it.
constexpr std::array<Command, 12> k_commands{{
    {"probe_tier", Runs::task, probe_tier},
    {"create", Runs::task, create},
    {"step", Runs::task, step},
    {"apply", Runs::task, apply},
    {"rest_lengths", Runs::calling_thread, rest_lengths},
    {"readback_positions", Runs::task, readback_positions},
    {"readback_orientations", Runs::task, readback_orientations},
    {"destroy", Runs::task, destroy},
    {"relax_create", Runs::task, with_settles<relax_create_command>},
    {"relax_step", Runs::task, with_settles<relax_step_command>},
    {"relax_positions", Runs::task, with_settles<relax_positions_command>},
    {"relax_destroy", Runs::task, with_settles<relax_destroy_command>},
}};

// A command that throws is answered with its text; nothing leaves a task or the handler.
void run_guarded(const Command& command, App& app, const Engines& engines, Invocation& call) {
    answer_guarded(call.responder, command.name, [&] {
        command.run(Context{app, engines.sims, call, engines.settles});
    });
}

// Answers whether the name is one of the table's. For an unknown name it returns false with the
// call untouched; true means the call was taken, not that it succeeded.
bool yarn_sim_invoke_handler(const Engines& engines, App& app, Invocation& call) {
    for (const Command& command : k_commands) {
        if (call.command != command.name)
            continue;
        if (command.runs == Runs::calling_thread) {
            run_guarded(command, app, engines, call);
        } else {
            // The caller's Invocation may be gone before the task runs, so it is moved into shared
            // storage that the task owns. Sharing also keeps the lambda copyable. The engines are
            // captured by copy, but app by reference, so the App must outlive its tasks.
            auto taken = std::make_shared<Invocation>(std::move(call));
            app.executor().spawn([&command, &app, engines, taken] { run_guarded(command, app, engines, *taken); });
        }
        return true;
    }
    return false;
}

// The page of the window has gone (navigated, reloaded or closed): what it made is ended, or
// it would hold its place among the page's items, its device memory and its thread for good.
void yarn_sim_page_left(App& app, const std::string& page) {
    // A registry that was not placed is skipped. The lambda builds a fresh destroy request at each
    // call, with an empty reply because the page is gone.
    if (auto sims = app.state<SimRegistry>())
        end_page_items(app, *sims, page, [] { return request_of(SimRequest::Kind::destroy); });
    if (auto relaxes = app.state<RelaxRegistry>())
        end_page_items(app, *relaxes, page, [] { return RelaxRequest{RelaxRequest::Kind::destroy, 0, SimReply()}; });
}

}  // namespace

host::Plugin yarn_sim_plugin_init(std::shared_ptr<const SimEngine> engine,
                                  std::shared_ptr<const SettleEngine> settles) {
    // A null settle engine is kept as it is; with_settles tests for it at each call.
    Engines engines{std::move(engine), std::move(settles)};
    return host::Plugin{"yarn-sim",
                        [engines](App& app, Invocation& call) { return yarn_sim_invoke_handler(engines, app, call); },
                        yarn_sim_setup, yarn_sim_page_left};
}

Result<void> yarn_sim_setup(App& app) {
    TESK_TRY(app.manage(std::make_shared<SimRegistry>()));
    return app.manage(std::make_shared<RelaxRegistry>());
}

}  // namespace tesk::yarn_sim
