// A stand-in for the GPU engine behind the plug-in's engine interface: counts from the
// init, a step budget, settings ops with the engine's refusals, render output, and faults
// where the engine has them (no yarn to build, a detection scaler not above 1 with contacts
// on). A gate can hold a step until the test opens it.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "thread/sim_engine.h"

namespace tesk::yarn_sim::testing {

struct FakeEngineOptions {
    sim::MemoryTier supported = sim::MemoryTier::mid_tier;
    // When set, every step waits for it, after calling step_entered.
    std::optional<std::shared_future<void>> step_gate;
    std::function<void()> step_entered;
};

std::shared_ptr<const SimEngine> make_fake_engine(FakeEngineOptions options = {});

}  // namespace tesk::yarn_sim::testing
