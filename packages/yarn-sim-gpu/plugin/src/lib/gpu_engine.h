// The engine the application hands the plug-in: the GPU yarn simulation over Vulkan. Each
// call makes its own instance, so a simulation's device is its own.
#pragma once

#include <functional>
#include <memory>

#include "gpu/device.h"
#include "thread/sim_engine.h"

namespace tesk::yarn_sim {

using InstanceMaker = std::function<std::unique_ptr<gpu::Instance>()>;

// Without a maker, the engine's default Vulkan instance; tests pass one that watches the
// validation layers.
std::shared_ptr<const SimEngine> make_gpu_engine(InstanceMaker make_instance = {});

}  // namespace tesk::yarn_sim
