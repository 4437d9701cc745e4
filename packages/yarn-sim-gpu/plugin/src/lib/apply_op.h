// One settings op applied to a simulation's SimSettings. Every op keeps the three derived
// distances in step with their sources (contact radius = hard-core fraction x max radius;
// shell = 2 (1 - fraction) x max radius; barrier = multiplier x shell). Pure; the simulation's
// worker thread.
#pragma once

#include "errors/sim_result.h"
#include "sim/sim_settings.h"
#include "thread/sim_engine.h"

namespace tesk::yarn_sim {

// Every number op and setCollisionsEnabled; only setCollisionRadiusScale can refuse, and then
// writes nothing. configureRenderVertData is not a settings op: a fault here.
sim::SimResult<void> apply_setting(sim::SimSettings& settings, const SettingChange& change);

}  // namespace tesk::yarn_sim
