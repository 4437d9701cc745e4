// The engine's simulation behind the plug-in's Simulation interface: steps, frame lists,
// read-backs, settings ops and render output set-up, all on the simulation's worker thread.
#pragma once

#include <memory>

#include "sim/simulation.h"
#include "thread/sim_engine.h"

namespace tesk::yarn_sim {

std::unique_ptr<Simulation> adapt_simulation(sim::GpuYarnSim simulation);

}  // namespace tesk::yarn_sim
