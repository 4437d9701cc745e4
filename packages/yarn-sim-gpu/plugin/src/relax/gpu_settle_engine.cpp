/*
 * Opens an instance, a device at the requested memory tier and a settle on that device, and hands
 * all three to the caller as one object. Steps, positions and destruction then pass straight
 * through to the settle functions. A failure to open the device or create the settle is returned
 * at once, and whatever was opened before it is released.
 */
#include "relax/gpu_settle_engine.h"

#include "gpu/open_device.h"
#include "gpu/vulkan/vulkan_instance.h"
#include "relax/settle.h"

namespace tesk::yarn_sim {
namespace {

// Owns the instance and device under the settle; members go in reverse order, settle first.
class GpuSettle final : public Settle {
public:
    GpuSettle(std::unique_ptr<gpu::Instance> instance, gpu::OpenedDevice opened,
              std::unique_ptr<sim::SettleState> state)
        : m_instance(std::move(instance)), m_opened(std::move(opened)), m_state(std::move(state)) {}

    sim::SimResult<sim::RelaxResult> step(std::uint32_t frames) override { return sim::settle_step(*m_state, frames); }
    sim::SimResult<std::vector<float>> positions() override { return sim::settle_positions(*m_state); }
    // Gives the state away: step and positions dereference m_state, so neither may be called after
    // this. The instance and device stay until the object itself goes.
    void destroy() override { sim::settle_destroy(std::move(m_state)); }

private:
    std::unique_ptr<gpu::Instance> m_instance;
    gpu::OpenedDevice m_opened;
    std::unique_ptr<sim::SettleState> m_state;
};

class GpuSettleEngine final : public SettleEngine {
public:
    explicit GpuSettleEngine(InstanceMaker make_instance) : m_make_instance(std::move(make_instance)) {}

    sim::SimResult<OpenedSettle> open(sim::MemoryTier tier, relax::RelaxNet net) const override {
        std::unique_ptr<gpu::Instance> instance = m_make_instance ? m_make_instance() : gpu::vulkan::make_instance();
        auto opened = gpu::open_device_at_tier(*instance, tier);
        if (!opened)
            return opened.take_error();
        // Adapter text and tier are copied out here because `opened` is moved into the GpuSettle
        // below.
        std::string adapter = gpu::adapter_text(opened.value().information);
        const sim::MemoryTier granted = opened.value().tier;
        // If this fails, the locals go in reverse order, so the device is released before the
        // instance it was opened on.
        auto state = sim::create_settle(*opened.value().device, granted, net);
        if (!state)
            return state.take_error();
        return OpenedSettle{
            std::make_unique<GpuSettle>(std::move(instance), std::move(opened).value(), std::move(state).value()),
            std::move(adapter), granted};
    }

private:
    InstanceMaker m_make_instance;
};

}  // namespace

std::shared_ptr<const SettleEngine> make_gpu_settle_engine(InstanceMaker make_instance) {
    return std::make_shared<GpuSettleEngine>(std::move(make_instance));
}

}  // namespace tesk::yarn_sim
