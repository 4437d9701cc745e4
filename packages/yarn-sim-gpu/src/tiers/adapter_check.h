// Whether an adapter can carry the engine at a memory tier. Pure; any thread.
#pragma once

#include <optional>

#include "errors/sim_error.h"
#include "gpu/limits.h"
#include "tiers/memory_tier.h"

namespace tesk::sim {

// What every tier needs of the adapter's own limits.
inline constexpr std::uint32_t k_min_storage_buffers_per_stage = 8;
inline constexpr std::uint32_t k_min_workgroup_size_x = 256;
inline constexpr std::uint32_t k_min_invocations_per_workgroup = 256;

// Nothing when the adapter can carry the tier. Mid is tested first, so an adapter that is
// both short of memory and below the minimums answers tier_unsupported when mid is asked.
std::optional<SimError> check_adapter_for_tier(const gpu::Limits& adapter, MemoryTier tier);

}  // namespace tesk::sim
