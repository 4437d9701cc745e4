#include "lib/gpu_engine.h"

#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"

namespace tesk::yarn_sim {
namespace {

class GpuEngine final : public SimEngine {
public:
    sim::SimResult<sim::MemoryTier> probe_tier() const override {
        std::unique_ptr<gpu::Instance> instance = gpu::vulkan::make_instance();
        return gpu::probe_supported_tier(*instance);
    }

    sim::SimResult<OpenedSimulation> open(sim::MemoryTier tier, YarnSimInit) const override {
        std::unique_ptr<gpu::Instance> instance = gpu::vulkan::make_instance();
        auto device = gpu::open_device_at_tier(*instance, tier);
        if (!device)
            return device.take_error();
        return Error(ErrorKind::unavailable, "the yarn simulation is not part of this build yet");
    }
};

}  // namespace

std::shared_ptr<const SimEngine> make_gpu_engine() { return std::make_shared<GpuEngine>(); }

}  // namespace tesk::yarn_sim
