/*
 * Pins down the numbers behind the memory tiers, the rule that picks a tier from an adapter's
 * limits, and the refusals given when an adapter falls short. Everything works on plain
 * gpu::Limits values, so no device is opened. The adapter tests start from default or roomy limits
 * and lower a few fields, so that the expected refusal has a known cause.
 */
#include <gtest/gtest.h>

#include "tiers/adapter_check.h"
#include "tiers/memory_tier.h"

namespace tesk::sim {
namespace {

// The 64-bit type matters in products: 2048 * MiB is 2147483648, one more than a 32-bit int can
// hold.
constexpr std::uint64_t MiB = 1 << 20;

// The remaining fields keep their defaults, which pass the adapter minimums, so only the two
// memory limits can decide the outcome.
gpu::Limits with_memory(std::uint64_t binding, std::uint64_t buffer) {
    gpu::Limits limits;
    limits.max_storage_buffer_binding_size = binding;
    limits.max_buffer_size = buffer;
    return limits;
}

TEST(MemoryTier, TierLimitsAreTheWebGpuDefaultsWithTheTiersBinding) {
    const gpu::Limits base = tier_limits(MemoryTier::default_tier);
    EXPECT_EQ(base.max_storage_buffer_binding_size, 134217728u);
    EXPECT_EQ(base.max_buffer_size, 268435456u);
    EXPECT_EQ(base.max_storage_buffers_per_shader_stage, 8u);
    EXPECT_EQ(base.max_uniform_buffers_per_shader_stage, 12u);
    EXPECT_EQ(base.max_uniform_buffer_binding_size, 65536u);
    EXPECT_EQ(base.max_bind_groups, 4u);
    EXPECT_EQ(base.max_bindings_per_bind_group, 1000u);
    EXPECT_EQ(base.max_compute_workgroup_storage_size, 16384u);
    EXPECT_EQ(base.max_compute_invocations_per_workgroup, 256u);
    EXPECT_EQ(base.max_compute_workgroup_size_x, 256u);
    EXPECT_EQ(base.max_compute_workgroup_size_y, 256u);
    EXPECT_EQ(base.max_compute_workgroup_size_z, 64u);
    EXPECT_EQ(base.max_compute_workgroups_per_dimension, 65535u);
    EXPECT_EQ(base.min_uniform_buffer_offset_alignment, 256u);
    EXPECT_EQ(base.min_storage_buffer_offset_alignment, 256u);
    EXPECT_EQ(base.max_non_sampler_bindings, 1000000u);

    gpu::Limits mid = tier_limits(MemoryTier::mid_tier);
    EXPECT_EQ(mid.max_storage_buffer_binding_size, 268435456u);
    // With the one expected difference levelled out, comparing the whole struct covers the other
    // fields at once.
    mid.max_storage_buffer_binding_size = base.max_storage_buffer_binding_size;
    EXPECT_EQ(mid, base);  // nothing else differs
    EXPECT_EQ(tier_text(MemoryTier::mid_tier), "mid");
    EXPECT_EQ(tier_text(MemoryTier::default_tier), "default");
}

// Either limit alone at 128 MiB keeps the adapter at the default tier, and so does a binding size
// just 4 bytes short of 256 MiB.
TEST(MemoryTier, MidNeedsBothLimitsToReach256MiB) {
    const struct {
        std::uint64_t binding, buffer;
        MemoryTier tier;
    } cases[] = {
        {256 * MiB, 128 * MiB, MemoryTier::default_tier}, {128 * MiB, 256 * MiB, MemoryTier::default_tier},
        {256 * MiB, 256 * MiB, MemoryTier::mid_tier},  // equality is enough
        {1024 * MiB, 2048 * MiB, MemoryTier::mid_tier},   {256 * MiB - 4, 256 * MiB, MemoryTier::default_tier},
    };
    for (const auto& c : cases)
        EXPECT_EQ(supported_tier(with_memory(c.binding, c.buffer)), c.tier) << c.binding << " " << c.buffer;
}

TEST(AdapterCheck, MidShortOfMemoryIsUnsupported) {
    const auto error = check_adapter_for_tier(with_memory(256 * MiB, 128 * MiB), MemoryTier::mid_tier);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->detail()->condition, "tier_unsupported");
    EXPECT_EQ(
        error->detail()->values,
        (std::vector<SimValue>{
            {"supported", "default"}, {"asked", "mid"}, {"storageBinding", "268435456"}, {"buffer", "134217728"}}));
    // The same adapter is accepted when only the default tier is asked for.
    EXPECT_FALSE(check_adapter_for_tier(with_memory(256 * MiB, 128 * MiB), MemoryTier::default_tier));
}

TEST(AdapterCheck, MinimumsApplyAtBothTiers) {
    // Enough memory for the mid tier, so the buffer count is the only shortfall at either tier.
    gpu::Limits small = with_memory(256 * MiB, 256 * MiB);
    small.max_storage_buffers_per_shader_stage = 4;
    for (MemoryTier tier : {MemoryTier::default_tier, MemoryTier::mid_tier}) {
        const auto error = check_adapter_for_tier(small, tier);
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->detail()->condition, "adapter_too_small");
        EXPECT_EQ(error->detail()->values[0], (SimValue{"storageBuffers", "4"}));
        EXPECT_NE(error->message().find("it has 4 storage buffers per shader stage"), std::string::npos);
    }
    gpu::Limits narrow;
    narrow.max_compute_workgroup_size_x = 128;
    // The measures keep fixed places in the values, whichever one fell short: storage buffers at
    // 0, workgroup width at 1, invocations at 2.
    EXPECT_EQ(check_adapter_for_tier(narrow, MemoryTier::default_tier)->detail()->values[1],
              (SimValue{"workGroup", "128"}));
    gpu::Limits few;
    few.max_compute_invocations_per_workgroup = 255;
    EXPECT_EQ(check_adapter_for_tier(few, MemoryTier::default_tier)->detail()->values[2],
              (SimValue{"invocations", "255"}));
}

// Limits that fail both checks show the order: asking for mid reports the tier, while asking for
// the default tier gets past that check and reports the minimums.
TEST(AdapterCheck, MidIsTestedBeforeTheMinimums) {
    gpu::Limits both = with_memory(128 * MiB, 128 * MiB);
    both.max_storage_buffers_per_shader_stage = 4;
    EXPECT_EQ(check_adapter_for_tier(both, MemoryTier::mid_tier)->detail()->condition, "tier_unsupported");
    EXPECT_EQ(check_adapter_for_tier(both, MemoryTier::default_tier)->detail()->condition, "adapter_too_small");
}

}  // namespace
}  // namespace tesk::sim
