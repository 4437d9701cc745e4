// Opening the GPU device of one simulation or settle at a memory tier, and telling which
// tier an adapter supports.
//
// Thread rule: blocking; called on the worker thread that will own the device. Nothing is
// kept between calls, so several workers may open devices at the same time.
#pragma once

#include <memory>

#include "errors/sim_result.h"
#include "gpu/device.h"
#include "tiers/memory_tier.h"

namespace tesk::gpu {

struct OpenedDevice {
    AdapterInfo information;
    std::unique_ptr<Device> device;
    sim::MemoryTier tier = sim::MemoryTier::default_tier;  // always the tier asked for

    Queue& queue() const { return device->queue(); }
};

// Options of every adapter request: high performance, no forced software adapter.
AdapterRequest adapter_request_options();

// In order: an adapter (no_adapter_reason), the adapter check (tier_unsupported,
// adapter_too_small), a device labelled "yarn-sim" with the tier's limits (open_failed),
// the granted tier (tier_differs).
sim::SimResult<OpenedDevice> open_device_at_tier(Instance& instance, sim::MemoryTier tier);

// Steps 4-7 of open_device_at_tier, for a back end whose device request completes later (the
// page's): the device answered for the tier's limits, or the request's refusal.
sim::SimResult<OpenedDevice> accept_device(Result<std::unique_ptr<Device>> device, AdapterInfo information,
                                           sim::MemoryTier tier);

// The adapter's supported tier, after the minimums (adapter_too_small); opens no device.
sim::SimResult<sim::MemoryTier> probe_supported_tier(Instance& instance);

}  // namespace tesk::gpu
