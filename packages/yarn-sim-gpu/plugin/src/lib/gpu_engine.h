// The engine the application hands the plug-in: the device layer over Vulkan. It probes
// the adapter and opens a simulation's device at its tier for real; building the
// simulation on it joins when the engine's simulation does, and until then ends the worker
// with a fault that says so.
#pragma once

#include <memory>

#include "thread/sim_engine.h"

namespace tesk::yarn_sim {

std::shared_ptr<const SimEngine> make_gpu_engine();

}  // namespace tesk::yarn_sim
