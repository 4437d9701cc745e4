// The plug-in "yarn-sim": the GPU yarn simulation as commands of the page, addressed
// "plugin:yarn-sim|<command>". `rest_lengths` answers on the calling thread from the
// registered handle; the other commands run as tasks on the host's executor and answer
// from there, or from the simulation's worker when it replies. Every failure after the
// arguments were read rejects with a WireError; an ill-formed argument rejects with a plain
// text. No command task waits for a worker: the worker's reply answers the page itself, and
// destroy waits for the worker's end on the host's blocking pool. When a window's page goes
// (navigated, reloaded or closed), everything that page made is ended the same way, with
// nobody to answer. The registries own the worker threads; their end (the application's)
// stops and joins every one.
//
// Thread rule: the handler runs on the dispatching thread; everything else is the tasks'
// and the workers'.
#pragma once

#include <memory>

#include "host/app.h"
#include "lib/registry.h"
#include "relax/settle_engine.h"
#include "thread/sim_engine.h"
#include "thread/sim_worker.h"

namespace tesk::yarn_sim {

struct RelaxHandle;  // relax/relax_worker.h

// The most simulations, and settles, that one page keeps at once (created and not yet
// destroyed). The page runs one of each, and briefly a second while it replaces one; each
// may hold its tier's largest buffers (up to 256 MiB a binding) and a thread of its own.
inline constexpr unsigned k_page_simulations = 4;
inline constexpr unsigned k_page_settles = 4;
// The most steps one `step` runs, and frames one `relax_step`: the page asks 1 or 2 a drawn
// frame, and a stop or destroy waits for at most one such request.
inline constexpr std::uint32_t k_most_chunk_steps = 100;
inline constexpr std::uint32_t k_most_settle_frames = 100;

// The two registries as managed states, placed by the setup step.
struct SimRegistry : HandleRegistry<SimHandle> {};
struct RelaxRegistry : HandleRegistry<RelaxHandle> {};

// The plug-in record for the application's builder: name, handler, setup step and the end of
// a gone page's items. Without a
// settle engine the settle commands answer that settling is not available.
host::Plugin yarn_sim_plugin_init(std::shared_ptr<const SimEngine> engine,
                                  std::shared_ptr<const SettleEngine> settles = nullptr);

// Places `sims`, then `relaxes`. Fails only if either is placed already.
Result<void> yarn_sim_setup(host::App& app);

}  // namespace tesk::yarn_sim
