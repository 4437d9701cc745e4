// The device layer on a real Vulkan driver (CTest runs this on lavapipe and on SwiftShader
// with the validation layers on): WGSL translated at build time, pipelines, dispatches,
// copies, queue writes and read-backs.
#include <cstring>
#include <iostream>
#include <numeric>

#include "sim/radix_digit_params.h"
#include "vulkan_test_support.h"

namespace tesk::gpu {
namespace {

using testing::test_kernel;
using testing::VulkanTest;

class VulkanDevice : public VulkanTest {};

// The device has to report exactly the tier's limits, even on an adapter that could offer more.
TEST_F(VulkanDevice, OpensWithTheTiersLimitsAndNamesItsAdapter) {
    EXPECT_EQ(m_opened->information.backend, "Vulkan");
    const std::string text = adapter_text(m_opened->information);
    // The adapter goes into the test report as well as the log, so a failure can be matched to the
    // driver it ran on.
    RecordProperty("adapter", text);
    std::cout << "adapter: " << text << "\n";
    EXPECT_EQ(text, m_opened->information.name + " (Vulkan)");
    EXPECT_FALSE(m_opened->information.name.empty());
    EXPECT_EQ(device().limits(), sim::tier_limits(sim::MemoryTier::default_tier));
    EXPECT_EQ(m_opened->tier, sim::MemoryTier::default_tier);
}

TEST_F(VulkanDevice, TheProbedTierOpensAndAHigherOneIsRefused) {
    auto probed = probe_supported_tier(instance());
    ASSERT_TRUE(probed.ok()) << probed.error().message();
    auto mid = open_device_at_tier(instance(), sim::MemoryTier::mid_tier);
    // Which branch runs depends on the driver. In both, the probe and the actual opening have to
    // agree.
    if (probed.value() == sim::MemoryTier::mid_tier) {
        ASSERT_TRUE(mid.ok()) << mid.error().message();
        EXPECT_EQ(mid.value().device->limits().max_storage_buffer_binding_size, 268435456u);
    } else {
        ASSERT_FALSE(mid.ok());
        EXPECT_EQ(mid.error().refusal().detail()->condition, "tier_unsupported");
    }
}

TEST_F(VulkanDevice, AKernelRunsThroughTheWholePath) {
    // 1000 is 3 x 256 + 232, so a kernel that ignored the count, or a dispatch rounded down, would
    // go wrong in the last group.
    constexpr std::uint32_t count = 1000;  // four work groups, the last one partial
    std::vector<float> input(count);
    for (std::uint32_t i = 0; i < count; ++i)
        input[i] = 0.5f * static_cast<float>(i);
    const BufferRef in = must(storage_buffer_init(device(), "input", std::span<const float>(input)));
    const BufferRef out = must(storage_buffer(device(), "output", count * 4, HostWritten::no));
    const BufferRef params = must(uniform_buffer(device(), "params", 16));
    // Two 4-byte fields and 8 bytes of padding fill the 16-byte uniform buffer exactly.
    const struct {
        float scale;
        std::uint32_t count;
        std::uint32_t pad[2];
    } values{3.0f, count, {0, 0}};
    must(queue().write_buffer(params, 0, std::as_bytes(std::span(&values, 1))));

    // Each byte describes one binding: 0 is a uniform buffer, 1 writable storage and 2 read-only
    // storage. Its position matches that of the buffer in the list given to bind_group, so {2, 1}
    // goes with {in, out}.
    const std::uint8_t params_kinds[] = {0};
    const std::uint8_t data_kinds[] = {2, 1};
    const auto params_layout = must(bind_group_layout(device(), "scaleParams", std::span(params_kinds)));
    const auto data_layout = must(bind_group_layout(device(), "scaleData", std::span(data_kinds)));
    // The order of the layouts sets the order of the groups: params first, data second. The list
    // passed to dispatch has to follow it.
    const auto pipeline =
        must(compute_pipeline(device(), "scale", test_kernel("scale"), std::vector{params_layout, data_layout}));
    const auto group0 = must(bind_group(device(), "scaleParams", params_layout, std::vector{params}));
    const auto group1 = must(bind_group(device(), "scaleData", data_layout, std::vector{in, out}));

    // The kernel's output is not read in place; it is copied to a staging buffer, which is the
    // kind that start_read is given.
    const BufferRef staging = must(staging_buffer(device(), "stagingOut", count * 4));
    auto encoder = must(device().create_command_encoder("scale"));
    // Rounds up: (1000 + 255) / 256 = 4, where a plain division would give 3 and leave the last
    // 232 values unwritten.
    must(encoder->dispatch(pipeline, std::vector{group0, group1}, (count + 255) / 256));
    // Recorded after the dispatch in the same encoder, so the copy has to see the kernel's
    // finished output.
    must(encoder->copy_buffer_to_buffer(out, 0, staging, 0, count * 4));
    must(submit_one(queue(), must(encoder->finish())));

    // A read of 16 x n bytes gives 4 x n values.
    auto read = wait_for_read(device(), read_f32(start_read(device(), staging, 16 * 250, "stagingOut")));
    ASSERT_TRUE(read.ok()) << read.error().message();
    ASSERT_EQ(read.value().size(), 1000u);
    // Exact comparison is fine here: 0.5 x i x 3 is a multiple of one half, at most 1498.5, which
    // a float holds without rounding.
    for (std::uint32_t i = 0; i < count; ++i)
        ASSERT_EQ(read.value()[i], 1.5f * static_cast<float>(i)) << i;
}

TEST_F(VulkanDevice, LayoutBytesTwoTwoOneReadTwoAndWriteOne) {
    std::vector<std::uint32_t> a(300), b(300);
    // With a[i] = i + 1 and b[i] = i + 1000 the sums run from 1001 to 1599 in steps of 2. No two
    // are alike, so a value at the wrong index is caught.
    std::iota(a.begin(), a.end(), 1u);
    std::iota(b.begin(), b.end(), 1000u);
    const BufferRef c = must(storage_buffer(device(), "c", 300 * 4, HostWritten::no));
    const std::uint8_t kinds[] = {2, 2, 1};
    const auto layout = must(bind_group_layout(device(), "addTwo", std::span(kinds)));
    const auto pipeline = must(compute_pipeline(device(), "addTwo", test_kernel("add_two"), std::vector{layout}));
    const auto group =
        must(bind_group(device(), "addTwo", layout, std::vector{storage_u32("a", a), storage_u32("b", b), c}));
    auto encoder = must(device().create_command_encoder("addTwo"));
    must(encoder->dispatch(pipeline, std::vector{group}, 2));
    must(submit_one(queue(), must(encoder->finish())));
    const auto sums = read_u32s(c, 300 * 4);
    for (std::uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(sums[i], a[i] + b[i]);
}

TEST_F(VulkanDevice, WorkGroupMemoryBarriersAndAtomics) {
    // 37 full groups of 256 and one with 5 values, hence the 38 groups dispatched below. The last
    // group must not count anything past the end.
    std::vector<std::uint32_t> values(256 * 37 + 5);
    // 7919 shares no factor with 1000, so each run of 1000 indices takes on every value from 0 to
    // 999 in scattered order. The maximum is therefore 999, and the sum stays far below the 32-bit
    // limit.
    for (std::uint32_t i = 0; i < values.size(); ++i)
        values[i] = (i * 7919u) % 1000u;
    const BufferRef totals = must(storage_buffer(device(), "totals", 8, HostWritten::no));
    const std::uint8_t kinds[] = {2, 1};
    const auto layout = must(bind_group_layout(device(), "sum", std::span(kinds)));
    const auto pipeline = must(compute_pipeline(device(), "sum", test_kernel("workgroup_sum"), std::vector{layout}));
    const auto group = must(bind_group(device(), "sum", layout, std::vector{storage_u32("values", values), totals}));
    auto encoder = must(device().create_command_encoder("sum"));
    must(encoder->dispatch(pipeline, std::vector{group}, 38));
    must(submit_one(queue(), must(encoder->finish())));
    const auto result = read_u32s(totals, 8);
    // Word 0 of totals holds the sum over all groups and word 1 the maximum, so both need the
    // groups to combine their results without losing an update.
    EXPECT_EQ(result[0], std::accumulate(values.begin(), values.end(), 0u));
    EXPECT_EQ(result[1], *std::max_element(values.begin(), values.end()));
}

TEST_F(VulkanDevice, NewBuffersStartZeroed) {
    // Vulkan leaves fresh memory undefined, so the zeros have to come from the device layer.
    // Counters that are never given a first value depend on this.
    const BufferRef work = must(storage_buffer(device(), "work", 4096, HostWritten::no));
    EXPECT_EQ(read_u32s(work, 4096), std::vector<std::uint32_t>(1024, 0));
    const BufferRef staging = must(staging_buffer(device(), "fresh", 64));
    // The staging buffer is read with no copy into it beforehand, so this checks its own first
    // contents.
    auto read = wait_for_read(device(), read_u32(start_read(device(), staging, 64, "fresh")));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.value(), std::vector<std::uint32_t>(16, 0));
}

TEST_F(VulkanDevice, LargeWritesAndContentsArriveWhole) {
    std::vector<std::uint32_t> values(300000);  // above the inline write size
    std::iota(values.begin(), values.end(), 7u);
    // Two routes are tried: contents given when the buffer is created, and below them a queue
    // write into an existing buffer. Each carries 1,200,000 bytes.
    EXPECT_EQ(read_u32s(storage_u32("init", values), values.size() * 4), values);
    const BufferRef host = must(storage_buffer(device(), "host", values.size() * 4, HostWritten::yes));
    must(queue().write_buffer(host, 0, std::as_bytes(std::span(values))));
    const std::uint32_t patch[] = {1, 2, 3};
    // Byte offset 8 is element 2, so the patch replaces elements 2 to 4 only. It must land after
    // the large write before it, and leave the neighbours alone.
    must(queue().write_buffer(host, 8, std::as_bytes(std::span(patch))));
    values[2] = 1;
    values[3] = 2;
    values[4] = 3;
    EXPECT_EQ(read_u32s(host, values.size() * 4), values);
}

TEST_F(VulkanDevice, AFailedMapIsReadFailedAndTheBufferReadsAgain) {
    const BufferRef source = storage_u32("source", {5, 6, 7, 8});
    const BufferRef staging = must(staging_buffer(device(), "stagingQ", 16));
    auto encoder = must(device().create_command_encoder("copy"));
    must(encoder->copy_buffer_to_buffer(source, 0, staging, 0, 16));
    must(submit_one(queue(), must(encoder->finish())));
    // This read is left pending on purpose: while it holds the staging buffer, a second read of
    // the same buffer has to fail.
    auto first = start_read(device(), staging, 16, "stagingQ");
    auto second = wait_for_read(device(), read_u32(start_read(device(), staging, 16, "stagingQ")));
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().refusal().detail()->condition, "read_failed");
    // The first value of the refusal is the label passed to start_read, which tells the caller
    // which read failed.
    EXPECT_EQ(second.error().refusal().detail()->values[0].text, "stagingQ");
    // The refused read must not disturb the pending one. Once that has finished, the buffer is
    // free and the next read succeeds with the same contents.
    EXPECT_EQ(wait_for_read(device(), read_u32(std::move(first))).value(), (std::vector<std::uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(wait_for_read(device(), read_u32(start_read(device(), staging, 16, "stagingQ"))).value(),
              (std::vector<std::uint32_t>{5, 6, 7, 8}));
}

TEST_F(VulkanDevice, FaultsNameWhatWentWrong) {
    // Vulkan does not allow a buffer of size zero, so an empty span is turned into an error that
    // carries the label.
    auto empty = storage_buffer_init(device(), "positions", std::span<const float>());
    ASSERT_FALSE(empty.ok());
    EXPECT_EQ(empty.error().message(), "storage buffer positions would be empty");

    // The SPIR-V is found by the exact WGSL text, so a single added newline makes the kernel
    // unknown although its meaning is the same.
    const std::string unknown = std::string(test_kernel("scale")) + "\n";
    auto pipeline = compute_pipeline(device(), "scaleEdited", unknown, {});
    ASSERT_FALSE(pipeline.ok());
    EXPECT_EQ(pipeline.error().message(),
              "compute pipeline \"scaleEdited\": its WGSL text was not translated to SPIR-V when the "
              "program was built");
}

TEST_F(VulkanDevice, RadixDigitParamsReachTheKernels) {
    // Yields one uniform buffer per pass. The arguments 4097, 17 and 512 come back as words 0, 2
    // and 3, and word 1 is 4 x pass.
    const auto buffers = sim::create_radix_digit_params(device(), queue(), 4097, 17, 512);
    ASSERT_TRUE(buffers.ok());
    const std::uint8_t uniform_kind[] = {0};
    const std::uint8_t out_kind[] = {1};
    const auto params_layout = must(bind_group_layout(device(), "radixParams", std::span(uniform_kind)));
    const auto out_layout = must(bind_group_layout(device(), "fields", std::span(out_kind)));
    const auto pipeline = must(
        compute_pipeline(device(), "echo", test_kernel("echo_radix_params"), std::vector{params_layout, out_layout}));
    const BufferRef fields = must(storage_buffer(device(), "fields", 16 * 8, HostWritten::yes));
    std::vector<BufferRef> outputs;
    auto encoder = must(device().create_command_encoder("echo"));
    for (std::uint32_t pass = 0; pass < 8; ++pass) {
        // All eight passes are recorded before any result is read, so each gets its own output
        // buffer.
        outputs.push_back(must(storage_buffer(device(), "fields", 16, HostWritten::no)));
        // Both groups go out of scope at the end of each turn, before the submit, so the recording
        // itself has to keep alive what it uses.
        const auto params_group =
            must(bind_group(device(), "radixParams", params_layout, std::vector{buffers.value()[pass]}));
        const auto out_group = must(bind_group(device(), "fields", out_layout, std::vector{outputs.back()}));
        must(encoder->dispatch(pipeline, std::vector{params_group, out_group}, 1));
        // Pass 3, for example, lands at byte 48, which is words 12 to 15 of the read-back: {4097,
        // 12, 17, 512}.
        must(encoder->copy_buffer_to_buffer(outputs.back(), 0, fields, 16 * pass, 16));
    }
    must(submit_one(queue(), must(encoder->finish())));
    const auto all = read_u32s(fields, 16 * 8);
    for (std::uint32_t pass = 0; pass < 8; ++pass) {
        EXPECT_EQ(std::vector<std::uint32_t>(all.begin() + 4 * pass, all.begin() + 4 * pass + 4),
                  (std::vector<std::uint32_t>{4097, 4 * pass, 17, 512}));
    }
}

}  // namespace
}  // namespace tesk::gpu
