/*
 * Checks the relax net reader by writing a small valid net to bytes, damaging one part of it, and
 * comparing the whole error sentence that comes back. Most damage is done with patch_u32 at a
 * named offset or by changing the length of the blob, so the byte positions in the expected
 * messages follow from the 129-byte one-node net. The last tests go the other way and check that
 * values survive writing and reading.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "net/relax_net_reader.h"
#include "relax_net_writer.h"

namespace tesk::relax {
namespace {

using testing::cloth_net;
using testing::one_node_net;
using testing::patch_u32;
using testing::write_relax_net;

// EXPECT_FALSE records a mismatch but lets the function go on, so the return must not ask a
// successful result for its error.
std::string failure(const std::vector<std::uint8_t>& blob) {
    const auto net = read_relax_net(blob);
    EXPECT_FALSE(net.ok());
    return net.ok() ? "" : net.error().message();
}

// The string view ends before the literal's terminating zero, so "VQNE" gives 4 bytes, the total
// that the message names.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

TEST(RelaxNetReader, TheSmallestNetIs129Bytes) {
    const auto blob = write_relax_net(one_node_net());
    ASSERT_EQ(blob.size(), 129u);
    const auto net = read_relax_net(blob);
    ASSERT_TRUE(net.ok()) << net.error().message();
    EXPECT_EQ(net.value().node_count(), 1u);
    EXPECT_EQ(net.value().sweeps_per_frame, 1u);
    EXPECT_EQ(net.value().constants.tolerance, 1.0f);
}

TEST(RelaxNetReader, HeaderFailures) {
    EXPECT_EQ(failure(bytes("VQNE")), "relax net: cut short at byte 0 of 4");
    EXPECT_EQ(failure({'V', 'Q', 'N', 'E', 'T', 1, 0, 0}), "relax net: cut short at byte 5 of 8");
    // The five letters are read as one unit: four of them fail at byte 0, while nine bytes with a
    // wrong fifth letter are long enough and fail on content.
    EXPECT_EQ(failure({'V', 'Q', 'N', 'E', 'X', 1, 0, 0, 0}), "relax net: not a net (no VQNET header)");
    auto version = write_relax_net(one_node_net());
    patch_u32(version, testing::k_offset_version, 2);
    EXPECT_EQ(failure(version), "relax net: version 2, this reads 1");
    EXPECT_EQ(failure(bytes("")), "relax net: cut short at byte 0 of 0");
}

TEST(RelaxNetReader, ExactLengthOnly) {
    auto longer = write_relax_net(one_node_net());
    longer.push_back(0);
    EXPECT_EQ(failure(longer), "relax net: 1 bytes past the net");
    auto shorter = write_relax_net(one_node_net());
    shorter.pop_back();
    // The last value takes 4 bytes, so with 128 of 129 bytes left it starts at 125 and cannot be
    // completed.
    EXPECT_EQ(failure(shorter), "relax net: cut short at byte 125 of 128");
}

TEST(RelaxNetReader, DeclaredCountsTheDataCannotHoldFailWhereTheDataEnds) {
    auto blob = write_relax_net(one_node_net());
    // The single node accounts for 20 bytes, 129 - 109. With that data cut off and the node count
    // at 0, the springs are the first data found missing.
    blob.resize(109);
    patch_u32(blob, testing::k_offset_nodes, 0);
    patch_u32(blob, testing::k_offset_springs, 1000000);
    EXPECT_EQ(failure(blob), "relax net: cut short at byte 109 of 109");

    // Counts whose value totals pass 2^32 must not wrap: 4 x 0x40000001 quads.
    auto huge = write_relax_net(one_node_net());
    // The product is 0x100000004, which would shrink to 4 in 32 bits.
    patch_u32(huge, testing::k_offset_quads, 0x40000001);
    EXPECT_EQ(failure(huge), "relax net: cut short at byte 129 of 129");
    auto all = write_relax_net(one_node_net());
    patch_u32(all, testing::k_offset_nodes, 0xFFFFFFFF);
    EXPECT_EQ(failure(all), "relax net: cut short at byte 129 of 129");

    // A partial array fails at its first missing value.
    auto partial = write_relax_net(one_node_net());
    patch_u32(partial, testing::k_offset_stacks, 1);
    // Six bytes make 135 in total: the first value fills 129 to 132, and the second starts at 133
    // with two of its four bytes.
    partial.insert(partial.end(), {1, 0, 0, 0, 2, 0});
    EXPECT_EQ(failure(partial), "relax net: cut short at byte 133 of 135");
}

TEST(RelaxNetReader, NoNodesReadsThroughAndFailsInTheCheck) {
    auto blob = write_relax_net(one_node_net());
    blob.resize(109);
    patch_u32(blob, testing::k_offset_nodes, 0);
    EXPECT_EQ(failure(blob), "relax net: no nodes");
}

TEST(RelaxNetReader, TrailingBytesAreReportedBeforeBadValues) {
    RelaxNet net = one_node_net();
    net.masses[0] = 0;
    auto blob = write_relax_net(net);
    EXPECT_EQ(failure(blob), "relax net: mass 0 must be positive, got 0");
    // The mass is still 0 here, so the changed message shows that the length is settled before
    // values are checked.
    blob.push_back(7);
    EXPECT_EQ(failure(blob), "relax net: 1 bytes past the net");
}

TEST(RelaxNetReader, FloatBitsPassThroughUnchanged) {
    RelaxNet net = one_node_net();
    net.start[0][1] = -0.0f;
    net.constants.k_stretch = -0.0f;
    const auto blob = write_relax_net(net);
    const auto read = read_relax_net(blob);
    ASSERT_TRUE(read.ok());
    // Negative zero compares equal to 0.0f, so only the bits can show that the sign was kept.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(read.value().start[0][1]), 0x80000000u);

    RelaxNet bad = one_node_net();
    bad.start[0][2] = std::bit_cast<float>(0x7FC12345u);  // a NaN with a payload
    EXPECT_EQ(failure(write_relax_net(bad)), "relax net: start coordinate 2 is NaN");
}

TEST(RelaxNetReader, AClothRoundTrips) {
    const RelaxNet cloth = cloth_net(20, 15);
    const auto read = read_relax_net(write_relax_net(cloth));
    ASSERT_TRUE(read.ok()) << read.error().message();
    const RelaxNet& net = read.value();
    EXPECT_EQ(net.start, cloth.start);
    EXPECT_EQ(net.springs, cloth.springs);
    EXPECT_EQ(net.quads, cloth.quads);
    EXPECT_EQ(net.struts, cloth.struts);
    EXPECT_EQ(net.stacks, cloth.stacks);
    EXPECT_EQ(net.strut_bend_stiffnesses, cloth.strut_bend_stiffnesses);
    EXPECT_EQ(net.stack_offsets, cloth.stack_offsets);
    EXPECT_EQ(net.cloth_quads, cloth.cloth_quads);
    EXPECT_EQ(net.strain_limited, cloth.strain_limited);
    EXPECT_EQ(net.max_frames, 100u);
}

}  // namespace
}  // namespace tesk::relax
