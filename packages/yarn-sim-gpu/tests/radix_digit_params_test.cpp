/*
 * Checks the sizes a radix pass derives from its key count, then the uniform buffers that carry
 * them to the eight passes, read back from a fake device, and last the byte layout of one record.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "fake_device.h"
#include "sim/radix_digit_params.h"

namespace tesk::sim {
namespace {

// Groups are n / 256 rounded up, at least 1; the histogram is 16 words a group, rounded up to a
// multiple of 256. So 4097 keys take 17 groups, and 272 words become 512. The largest n would wrap
// if 255 were added in 32 bits.
TEST(RadixDigitParams, WorkedValues) {
    const struct {
        std::uint32_t n, num_wg, hist_len;
    } cases[] = {
        {0, 1, 256},     {1, 1, 256},     {256, 1, 256},          {257, 2, 256},
        {4096, 16, 256}, {4097, 17, 512}, {1048575, 4096, 65536}, {4294967295u, 16777216, 268435456},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(radix_workgroups(c.n), c.num_wg) << c.n;
        EXPECT_EQ(radix_hist_len(radix_workgroups(c.n)), c.hist_len) << c.n;
    }
}

TEST(RadixDigitParams, EightUniformsDifferingOnlyInShift) {
    gpu::testing::FakeDevice device{gpu::default_limits()};
    const auto buffers = create_radix_digit_params(device, device.queue(), 4097, 17, 512);
    ASSERT_TRUE(buffers.ok());
    ASSERT_EQ(buffers.value().size(), 8u);
    for (std::uint32_t pass = 0; pass < 8; ++pass) {
        const auto& buffer = static_cast<const gpu::testing::FakeBuffer&>(*buffers.value()[pass]);
        EXPECT_EQ(buffer.label(), "radixDigitParams");
        EXPECT_EQ(buffer.size(), 16u);
        EXPECT_EQ(static_cast<std::uint32_t>(buffer.usage()), 72u);
        std::uint32_t fields[4];
        std::memcpy(fields, buffer.bytes.data(), 16);
        EXPECT_EQ(fields[0], 4097u);
        // Four bits a pass: shifts 0 to 28 cover a 32-bit key.
        EXPECT_EQ(fields[1], 4 * pass);
        EXPECT_EQ(fields[2], 17u);
        EXPECT_EQ(fields[3], 512u);
    }
    // Little-endian words: 256 in the fourth puts its 1 in byte 13.
    const auto bytes = radix_params_bytes({0x01020304, 28, 1, 256});
    EXPECT_EQ(bytes[0], std::byte{4});
    EXPECT_EQ(bytes[3], std::byte{1});
    EXPECT_EQ(bytes[4], std::byte{28});
    EXPECT_EQ(bytes[13], std::byte{1});
}

}  // namespace
}  // namespace tesk::sim
