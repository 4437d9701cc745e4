/*
 * Pins down how colour_net numbers nodes so that nodes joined by an element get different colours,
 * and how find_colour_clash reports a violation. The small nets fix exact results: nodes of higher
 * degree go first, ties go by index, and each takes the lowest colour free among its neighbours.
 * Further cases switch constants on and off to show which elements join nodes at all. Larger
 * cloths and random nets are checked by properties instead, through expect_consistent.
 */
#include <gtest/gtest.h>

#include <random>

#include "colour/net_colouring.h"
#include "net/relax_net_check.h"
#include "relax_net_writer.h"

namespace tesk::relax {
namespace {

using testing::cloth_net;
using testing::one_node_net;
using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Members = std::vector<std::uint32_t>;

// All nodes lie at the origin and start without elements, so a test adds just the joins it is
// about. A stack added to such a net has a degenerate frame and would fail check_relax_net; these
// tests pass the net straight to colour_net.
RelaxNet nodes(std::uint32_t count) {
    RelaxNet net = one_node_net();
    net.start.assign(count, {0, 0, 0});
    net.masses.assign(count, 1);
    net.node_thicknesses.assign(count, 1);
    return net;
}

void add_spring(RelaxNet& net, std::uint32_t a, std::uint32_t b) {
    net.springs.push_back({a, b});
    net.spring_rests.push_back(1);
}

// A failure is recorded with its message, and an empty colouring is returned, so the calling test
// runs on and fails its own comparisons instead of asking for a value that is not there.
NetColouring colour(const RelaxNet& net) {
    auto result = colour_net(net);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
    return result.ok() ? std::move(result).value() : NetColouring{};
}

TEST(NetColouring, SmallCases) {
    const NetColouring one = colour(one_node_net());
    EXPECT_EQ(one.colours, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(one.order, (Members{0}));
    EXPECT_EQ(one.ranges, (Ranges{{0, 1}}));

    RelaxNet path = nodes(3);
    add_spring(path, 0, 1);
    add_spring(path, 1, 2);
    const NetColouring chain = colour(path);  // degrees 1, 2, 1: node 1 goes first
    // Node 1 takes colour 0. Nodes 0 and 2 both touch it but not each other, so they share colour
    // 1. The order lists colour 0 first, then colour 1 by index, and each range is a half-open
    // stretch of it.
    EXPECT_EQ(chain.colours, (std::vector<std::uint16_t>{1, 0, 1}));
    EXPECT_EQ(chain.order, (Members{1, 0, 2}));
    EXPECT_EQ(chain.ranges, (Ranges{{0, 1}, {1, 3}}));

    const NetColouring apart = colour(nodes(2));
    EXPECT_EQ(apart.colours, (std::vector<std::uint16_t>{0, 0}));
    EXPECT_EQ(apart.order, (Members{0, 1}));
    EXPECT_EQ(apart.ranges, (Ranges{{0, 2}}));
}

TEST(NetColouring, EqualDegreesGoByIndex) {
    RelaxNet net = nodes(4);
    add_spring(net, 2, 3);
    add_spring(net, 0, 1);
    // Every node has degree 1, so 0 goes before 1 and 2 before 3, whichever spring was added
    // first.
    EXPECT_EQ(colour(net).colours, (std::vector<std::uint16_t>{0, 1, 0, 1}));
}

TEST(NetColouring, QuadsJoinOnlyWithShearOrAreaAndOnlyTheCloth) {
    RelaxNet net = nodes(8);
    net.quads = {{0, 1, 2, 3}, {4, 5, 6, 7}};
    net.rest_areas = {1, 1};
    net.quad_thicknesses = {1, 1};
    net.cloth_quads = 1;
    net.constants.k_shear = 0;
    net.constants.k_area = 0;
    // With both constants at 0 no quad joins its nodes, and one colour serves all eight.
    EXPECT_EQ(colour(net).ranges.size(), 1u);
    net.constants.k_area = 0.5f;
    const NetColouring coloured = colour(net);
    // Only quad 0 counts as cloth, so its corners take four colours while nodes 4 to 7 stay
    // unjoined at 0.
    EXPECT_EQ(coloured.colours, (std::vector<std::uint16_t>{0, 1, 2, 3, 0, 0, 0, 0}));
    net.constants.k_area = 0;
    net.constants.k_shear = 2;
    EXPECT_EQ(colour(net).colours, coloured.colours);
}

TEST(NetColouring, StrutsJoinByBendStiffnessThenWale) {
    RelaxNet net = nodes(3);
    net.struts = {{0, 1, 2}};
    net.rest_bends = {0};
    net.strut_bend_stiffnesses = {0};
    net.constants.k_wale = 0;
    EXPECT_EQ(colour(net).colours, (std::vector<std::uint16_t>{0, 0, 0}));
    net.constants.k_wale = 1;
    // Without a bend stiffness only the two ends are joined: node 0 takes 0, node 2 takes 1, and
    // the middle node is free to take 0.
    EXPECT_EQ(colour(net).colours, (std::vector<std::uint16_t>{0, 0, 1}));  // bot and top
    net.strut_bend_stiffnesses = {0.5f};
    net.constants.k_wale = 0;
    // A non-zero bend stiffness joins all three nodes, even with k_wale at 0.
    EXPECT_EQ(colour(net).colours, (std::vector<std::uint16_t>{0, 1, 2}));
}

TEST(NetColouring, AStackSeparatesItsFiveNodes) {
    RelaxNet net = nodes(5);
    net.stacks = {{4, 3, 0, 1, 2}};
    net.stack_offsets = {0};
    const NetColouring coloured = colour(net);
    // Each node has the other four as neighbours, so all degrees are equal and the colours follow
    // the node index, not the position within the stack.
    EXPECT_EQ(coloured.colours, (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(coloured.ranges.size(), 5u);
}

TEST(NetColouring, TheColourLimit) {
    RelaxNet triangle = nodes(3);
    add_spring(triangle, 0, 1);
    add_spring(triangle, 1, 2);
    add_spring(triangle, 0, 2);
    // The limit is the highest colour number, not how many there are: 2 allows the three colours
    // 0, 1 and 2 that a triangle needs.
    const auto at_limit = colour_net(triangle, 2);  // the last colour allowed is reached
    ASSERT_TRUE(at_limit.ok());
    EXPECT_EQ(at_limit.value().ranges.size(), 3u);
    const auto past = colour_net(triangle, 1);
    ASSERT_FALSE(past.ok());
    EXPECT_EQ(past.error().message(), "relax colouring: node 2 needs colour 2");
}

// Whatever the net, the colouring holds and its order and ranges describe it.
void expect_consistent(const RelaxNet& net, const NetColouring& c) {
    EXPECT_FALSE(find_colour_clash(net, c.colours).has_value());
    ASSERT_EQ(c.order.size(), net.node_count());
    // Holds the end of the previous range, so the ranges must follow one another without a gap. A
    // node cannot be listed twice: within a range the indices strictly increase, and in two ranges
    // it would need two colours.
    std::uint32_t at = 0;
    for (std::size_t colour = 0; colour < c.ranges.size(); ++colour) {
        const auto [start, end] = c.ranges[colour];
        ASSERT_EQ(start, at);
        ASSERT_LT(start, end);  // no colour is empty
        for (std::uint32_t i = start; i < end; ++i) {
            ASSERT_EQ(c.colours[c.order[i]], colour);
            if (i > start) {
                ASSERT_LT(c.order[i - 1], c.order[i]);
            }
        }
        at = end;
    }
    EXPECT_EQ(at, net.node_count());
}

TEST(NetColouring, ClothsAndRandomNetsColourConsistently) {
    const RelaxNet cloth = cloth_net(40, 30);
    // The generated cloth is validated first, so a failure after this points at the colouring and
    // not at the input.
    ASSERT_TRUE(check_relax_net(cloth).ok());
    expect_consistent(cloth, colour(cloth));

    // The standard fixes the numbers that mt19937 gives for a seed, and % avoids the
    // distributions, whose results differ between libraries.
    std::mt19937 engine(5);
    const auto random = [&] { return static_cast<std::uint32_t>(engine()); };
    for (int round = 0; round < 20; ++round) {
        RelaxNet net = nodes(200);
        for (int i = 0; i < 400; ++i)
            add_spring(net, random() % 200, random() % 200);  // self-springs too
        for (int i = 0; i < 30; ++i) {
            // A stack may name the same node more than once here; that must not count as a clash
            // of the node with itself.
            net.stacks.push_back({random() % 200, random() % 200, random() % 200, random() % 200, random() % 200});
            net.stack_offsets.push_back(0);
        }
        expect_consistent(net, colour(net));
    }
}

TEST(FindColourClash, ReportsTheFirstClashingElementAsItStands) {
    RelaxNet net = nodes(8);
    add_spring(net, 0, 1);
    add_spring(net, 3, 7);
    net.quads = {{2, 2, 5, 6}};  // a wedge: its repeated node is no clash
    net.rest_areas = {1};
    net.quad_thicknesses = {1};
    net.cloth_quads = 1;
    std::vector<std::uint16_t> colours = {0, 1, 0, 1, 0, 1, 2, 1};
    // Springs are fine at 0 and 1, but nodes 3 and 7 both have colour 1. The quad's nodes 2, 5 and
    // 6 have colours 0, 1 and 2.
    EXPECT_EQ(find_colour_clash(net, colours), (std::optional<Members>(Members{3, 7})));
    colours[7] = 2;
    EXPECT_FALSE(find_colour_clash(net, colours).has_value());
    colours[5] = 0;
    // Node 5 now shares colour 0 with node 2. The quad comes back as stored, with its repeated 2.
    EXPECT_EQ(find_colour_clash(net, colours), (std::optional<Members>(Members{2, 2, 5, 6})));
    // A node beyond the end of the colours counts as a clash. The quad still clashes as well, but
    // the spring is reported first.
    EXPECT_EQ(find_colour_clash(net, std::span(colours).first(7)),  // node 7 has no colour
              (std::optional<Members>(Members{3, 7})));
}

}  // namespace
}  // namespace tesk::relax
