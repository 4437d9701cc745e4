// The seam between the plug-in's settle worker and the GPU fabric settle: opening a device
// with a settle on it, then steps, positions and the end. The application passes the GPU
// engine; tests may wrap it.
//
// Failures: a SimResult refusal (SimError) is an answer the page is shown; a fault (a
// tesk::Error in the SimResult) or any exception ends the settle's worker, whose fault text
// then answers every request to that settle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "errors/sim_result.h"
#include "net/relax_net.h"
#include "relax/settle_status.h"
#include "tiers/memory_tier.h"

namespace tesk::yarn_sim {

// One live settle: made, used and destroyed on its worker thread only.
class Settle {
public:
    virtual ~Settle() = default;  // releases the GPU objects without the explicit destroy

    // Runs frames more frames (none for 0) and answers the running status. The settle's own
    // errors are refusals, answered again by every later step.
    virtual sim::SimResult<sim::RelaxResult> step(std::uint32_t frames) = 0;
    // x, y, z and thickness of every node, in node order.
    virtual sim::SimResult<std::vector<float>> positions() = 0;
    // Destroys the GPU objects now; the settle is released right after.
    virtual void destroy() = 0;
};

struct OpenedSettle {
    std::unique_ptr<Settle> settle;
    std::string adapter;                                   // "<adapter name> (<back end>)"
    sim::MemoryTier tier = sim::MemoryTier::default_tier;  // granted; always the one asked for
};

class SettleEngine {
public:
    virtual ~SettleEngine() = default;

    // On the new worker thread, blocking: opens a device at the tier and builds the settle
    // on it. Refusals are the device opener's and the settle creation's; a net that cannot
    // be coloured within the colour limit is a fault.
    virtual sim::SimResult<OpenedSettle> open(sim::MemoryTier tier, relax::RelaxNet net) const = 0;
};

}  // namespace tesk::yarn_sim
