/*
 * Runs the opening of a device and the tier probe against a fake instance, whose fields set what
 * the adapter offers, why there is none, why a device is refused and which limits are granted.
 * Opening goes through stages: find an adapter, check its limits against the tier, request the
 * device, then compare the granted tier with the one asked for. The devices_requested counter
 * shows whether a refusal came before the request.
 */
#include <gtest/gtest.h>

#include "fake_device.h"
#include "gpu/open_device.h"

namespace tesk::gpu {
namespace {

using sim::MemoryTier;
using testing::FakeInstance;

constexpr std::uint64_t MiB = 1 << 20;

// A fault is reported as plain text, because only a refusal has a detail to read; a test that
// meets one then fails with a readable mismatch.
std::string condition_of(const sim::SimFailure& failure) {
    return failure.is_fault() ? "fault" : failure.refusal().detail()->condition;
}

// 1024 MiB is well above the 256 MiB the mid tier needs in both limits, so tests using this
// adapter get past the tier check.
Limits mid_capable() {
    Limits limits;
    limits.max_storage_buffer_binding_size = 1024 * MiB;
    limits.max_buffer_size = 1024 * MiB;
    return limits;
}

TEST(OpenDevice, OpensAtEachTierWithThoseLimits) {
    FakeInstance instance;
    instance.adapter_limits = mid_capable();
    for (MemoryTier tier : {MemoryTier::default_tier, MemoryTier::mid_tier}) {
        auto opened = open_device_at_tier(instance, tier);
        ASSERT_TRUE(opened.ok()) << opened.error().message();
        EXPECT_EQ(opened.value().tier, tier);
        // The adapter offers more than either tier uses, yet the device has exactly the tier's
        // limits, so the surplus is not handed on.
        EXPECT_EQ(opened.value().device->limits(), sim::tier_limits(tier));
        EXPECT_EQ(adapter_text(opened.value().information), "Fake GPU (Vulkan)");
    }
}

TEST(OpenDevice, NoAdapterGivesTheTidiedReason) {
    FakeInstance instance;
    // The spaces around the reason must disappear while its full stop stays, since the message
    // adds none.
    instance.no_adapter = "  no Vulkan device was found. ";
    auto opened = open_device_at_tier(instance, MemoryTier::default_tier);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message(), "No graphics adapter is available: no Vulkan device was found.");
    EXPECT_EQ(condition_of(opened.error()), "no_adapter_reason");
}

TEST(OpenDevice, AdapterRefusalsComeBeforeAnyDeviceRequest) {
    FakeInstance short_of_memory;  // default limits: no mid
    auto mid = open_device_at_tier(short_of_memory, MemoryTier::mid_tier);
    ASSERT_FALSE(mid.ok());
    EXPECT_EQ(condition_of(mid.error()), "tier_unsupported");
    EXPECT_EQ(short_of_memory.devices_requested, 0);

    FakeInstance small;
    small.adapter_limits.max_storage_buffers_per_shader_stage = 4;
    auto opened = open_device_at_tier(small, MemoryTier::default_tier);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(condition_of(opened.error()), "adapter_too_small");
    EXPECT_EQ(small.devices_requested, 0);
}

TEST(OpenDevice, ARefusedDeviceIsOpenFailed) {
    FakeInstance instance;
    instance.device_refusal = "vkCreateDevice failed with VK_ERROR_OUT_OF_HOST_MEMORY.";
    auto opened = open_device_at_tier(instance, MemoryTier::default_tier);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message(),
              "The graphics device could not be opened at memory tier default: vkCreateDevice failed "
              "with VK_ERROR_OUT_OF_HOST_MEMORY.");
}

// Two bind groups pass the adapter check but are fewer than the 4 the tier asks for. The failure
// has the same condition as a refused device, although the counter shows that no request was made.
TEST(OpenDevice, LimitsTheAdapterCannotGiveRefuseTheDevice) {
    FakeInstance instance;
    instance.adapter_limits.max_bind_groups = 2;  // not one of the minimums
    auto opened = open_device_at_tier(instance, MemoryTier::default_tier);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(condition_of(opened.error()), "open_failed");
    EXPECT_EQ(opened.error().refusal().detail()->values[1].text,
              "the adapter allows maxBindGroups 2 and 4 was asked for");
    EXPECT_EQ(instance.devices_requested, 0);
}

TEST(OpenDevice, ADeviceGrantedAtAnotherTierIsRefused) {
    FakeInstance instance;
    instance.adapter_limits = mid_capable();
    // The adapter can do mid, so the earlier checks pass; only the granted limits, with the
    // default tier's binding size, reveal the difference.
    instance.granted = sim::tier_limits(MemoryTier::default_tier);
    auto opened = open_device_at_tier(instance, MemoryTier::mid_tier);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(condition_of(opened.error()), "tier_differs");
    EXPECT_EQ(opened.error().refusal().detail()->values,
              (std::vector<sim::SimValue>{{"granted", "default"}, {"asked", "mid"}}));
}

// The probe takes no wanted tier: a modest adapter is an answer, not a refusal. Adapters below the
// minimums and missing adapters are still refused.
TEST(ProbeTier, AnswersTheAdaptersTierAfterTheMinimumsOnly) {
    FakeInstance plain;
    auto tier = probe_supported_tier(plain);
    ASSERT_TRUE(tier.ok());
    EXPECT_EQ(tier.value(), MemoryTier::default_tier);  // never tier_unsupported
    EXPECT_EQ(plain.devices_requested, 0);

    FakeInstance big;
    big.adapter_limits = mid_capable();
    big.device_refusal = "would be refused";  // the probe opens no device
    EXPECT_EQ(probe_supported_tier(big).value(), MemoryTier::mid_tier);

    FakeInstance small;
    small.adapter_limits.max_compute_workgroup_size_x = 64;
    auto refused = probe_supported_tier(small);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(condition_of(refused.error()), "adapter_too_small");

    FakeInstance none;
    none.no_adapter = "gone";
    EXPECT_EQ(condition_of(probe_supported_tier(none).error()), "no_adapter_reason");
}

}  // namespace
}  // namespace tesk::gpu
