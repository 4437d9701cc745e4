// The settle engine over the device layer: each settle opens its own instance and device.
#pragma once

#include <functional>
#include <memory>

#include "gpu/device.h"
#include "relax/settle_engine.h"

namespace tesk::yarn_sim {

using InstanceMaker = std::function<std::unique_ptr<gpu::Instance>()>;

// With no maker, the engine's own Vulkan instance.
std::shared_ptr<const SettleEngine> make_gpu_settle_engine(InstanceMaker make_instance = nullptr);

}  // namespace tesk::yarn_sim
