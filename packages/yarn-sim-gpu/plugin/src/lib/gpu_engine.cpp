/*
 * Builds simulations on a graphics device opened afresh for each call: the stored maker gives an
 * instance, the instance a device at the asked tier, and the device goes into a simulation that
 * adapt_simulation puts behind the Simulation interface. The maker is the only state, so nothing
 * carries over from one call to the next.
 */
#include "lib/gpu_engine.h"

#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "lib/gpu_simulation.h"

namespace tesk::yarn_sim {
namespace {

class GpuEngine final : public SimEngine {
public:
    explicit GpuEngine(InstanceMaker make_instance) : m_make_instance(std::move(make_instance)) {}

    sim::SimResult<sim::MemoryTier> probe_tier() const override {
        std::unique_ptr<gpu::Instance> instance = m_make_instance();
        return gpu::probe_supported_tier(*instance);
    }

    sim::SimResult<OpenedSimulation> open(sim::MemoryTier tier, sim::YarnSimInit init) const override {
        std::unique_ptr<gpu::Instance> instance = m_make_instance();
        auto device = gpu::open_device_at_tier(*instance, tier);
        if (!device)
            return device.take_error();
        // Both are copied out before the device is moved into create_simulation, since the answer
        // below still needs them.
        const gpu::AdapterInfo adapter = device.value().information;
        const sim::MemoryTier granted = device.value().tier;
        // Every failure to build, the description's checks and the device's size included,
        // ends the worker: create answers it inside the internal-fault sentence.
        auto built = sim::create_simulation(std::move(device).value(), std::move(init));
        if (!built)
            return Error(ErrorKind::internal, built.error().message());
        return OpenedSimulation{adapt_simulation(std::move(built).value()), adapter.name + " (" + adapter.backend + ")",
                                granted};
    }

private:
    InstanceMaker m_make_instance;
};

}  // namespace

std::shared_ptr<const SimEngine> make_gpu_engine(InstanceMaker make_instance) {
    // Calling an empty std::function throws, so the default is filled in before the engine stores
    // it.
    if (!make_instance)
        make_instance = gpu::vulkan::make_instance;
    return std::make_shared<GpuEngine>(std::move(make_instance));
}

}  // namespace tesk::yarn_sim
