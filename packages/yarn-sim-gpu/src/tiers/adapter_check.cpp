/*
 * Tests the memory tier first, then three per-stage minimums that hold for both tiers, and returns
 * the first failure as the error.
 */
#include "tiers/adapter_check.h"

namespace tesk::sim {

std::optional<SimError> check_adapter_for_tier(const gpu::Limits& adapter, MemoryTier tier) {
    if (tier == MemoryTier::mid_tier && supported_tier(adapter) != MemoryTier::mid_tier) {
        return tier_unsupported(MemoryTier::default_tier, MemoryTier::mid_tier, adapter.max_storage_buffer_binding_size,
                                adapter.max_buffer_size);
    }
    // Reaching a minimum exactly is enough: 8 storage buffers pass and 7 do not, whichever tier
    // was asked.
    if (adapter.max_storage_buffers_per_shader_stage < k_min_storage_buffers_per_stage ||
        adapter.max_compute_workgroup_size_x < k_min_workgroup_size_x ||
        adapter.max_compute_invocations_per_workgroup < k_min_invocations_per_workgroup) {
        return adapter_too_small(adapter.max_storage_buffers_per_shader_stage, adapter.max_compute_workgroup_size_x,
                                 adapter.max_compute_invocations_per_workgroup);
    }
    return std::nullopt;
}

}  // namespace tesk::sim
