/*
 * Opens a device in stages, each of which can end the attempt with its own refusal: adapter,
 * adapter check, device request, granted tier. The last two stages sit in accept_device, so a
 * caller that already holds a device result can enter there. The probe shares the adapter stage
 * but stops before any device is requested.
 */
#include "gpu/open_device.h"

#include "tiers/adapter_check.h"

namespace tesk::gpu {

AdapterRequest adapter_request_options() { return AdapterRequest{PowerPreference::high_performance, false}; }

sim::SimResult<OpenedDevice> open_device_at_tier(Instance& instance, sim::MemoryTier tier) {
    auto adapter = instance.request_adapter(adapter_request_options());
    if (!adapter.ok())
        return sim::no_adapter_reason(adapter.error().message());
    // Checked before the request, so a too-small adapter gets this specific refusal and not a
    // general open_failed.
    if (auto refusal = sim::check_adapter_for_tier(adapter.value()->limits(), tier))
        return std::move(*refusal);

    return accept_device(adapter.value()->request_device(DeviceRequest{"yarn-sim", sim::tier_limits(tier)}),
                         adapter.value()->info(), tier);
}

sim::SimResult<OpenedDevice> accept_device(Result<std::unique_ptr<Device>> device, AdapterInfo information,
                                           sim::MemoryTier tier) {
    if (!device.ok())
        return sim::open_failed(tier, device.error().message());
    // The tier is worked out again from the limits the device reports; a higher tier is refused
    // just like a lower one.
    const sim::MemoryTier granted = sim::supported_tier(device.value()->limits());
    if (granted != tier)
        return sim::tier_differs(granted, tier);
    return OpenedDevice{std::move(information), std::move(device).value(), granted};
}

sim::SimResult<sim::MemoryTier> probe_supported_tier(Instance& instance) {
    auto adapter = instance.request_adapter(adapter_request_options());
    if (!adapter.ok())
        return sim::no_adapter_reason(adapter.error().message());
    const Limits& limits = adapter.value()->limits();
    // Checking against the default tier applies the minimums before supported_tier classifies the
    // limits.
    if (auto refusal = sim::check_adapter_for_tier(limits, sim::MemoryTier::default_tier))
        return std::move(*refusal);
    return sim::supported_tier(limits);
}

}  // namespace tesk::gpu
