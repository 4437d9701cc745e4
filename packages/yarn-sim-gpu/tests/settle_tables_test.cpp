// Settle creation's host half: the lists and words it uploads, the Params record, and the
// size, dispatch and count checks as functions of the counts near each limit; the status
// words as answers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "relax/settle_status.h"
#include "relax/settle_tables.h"
#include "relax_net_writer.h"

namespace tesk::sim {
namespace {

using relax::RelaxNet;
using U32s = std::vector<std::uint32_t>;

// The role is the node's place among the element's own nodes: spring_item(0, 1) is the second end
// of spring 0. The helpers for quads, struts and stacks work the same way.
constexpr std::uint32_t spring_item(std::uint32_t i, std::uint32_t role) {
    return element_item(RelaxKind::spring, i, role);
}
constexpr std::uint32_t quad_item(std::uint32_t i, std::uint32_t role) {
    return element_item(RelaxKind::quad, i, role);
}
constexpr std::uint32_t strut_item(std::uint32_t i, std::uint32_t role) {
    return element_item(RelaxKind::strut, i, role);
}
constexpr std::uint32_t stack_item(std::uint32_t i, std::uint32_t role) {
    return element_item(RelaxKind::stack, i, role);
}

// Six nodes; quad 0 is a wedge (bl = br), quad 2 lies past the two cloth quads, the strut
// names node 3 twice, and the stack hangs node 5 from node 4 on the frame 0, 1, 2.
RelaxNet small_net() {
    // Starts from the one-node net, so settings not assigned here keep its values. Most numbers
    // differ from their neighbours, so a list copied to the wrong offset shows up in the tests
    // below.
    RelaxNet net = relax::testing::one_node_net();
    net.start = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 1, 0}, {2, 0, 0}};
    net.masses = {1, 2, 3, 4, 5, 6};
    net.node_thicknesses = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    net.springs = {{0, 1}, {1, 2}};
    net.spring_rests = {1.5f, 2.5f};
    net.quads = {{0, 0, 2, 3}, {1, 2, 4, 5}, {0, 1, 4, 3}};
    net.rest_areas = {10, 11, 12};
    net.quad_thicknesses = {0.2f, 0.3f, 0.9f};
    net.cloth_quads = 2;
    net.struts = {{3, 4, 3}};
    net.rest_bends = {20};
    net.strut_bend_stiffnesses = {21};
    net.stacks = {{5, 4, 0, 1, 2}};
    net.stack_offsets = {30};
    net.strain_limited = 1;
    net.width_floored = 2;
    net.constants.k_shear = 2;
    net.constants.stitch_width = 0.5f;
    net.constants.row_height = 2;
    net.constants.reference_thickness = 0.4f;
    net.constants.frame_step = 0.5f;
    net.max_frames = 7;
    return net;
}

// starts has one entry more than there are nodes, so the last node's list needs no special case.
U32s list_of(const FlatLists& lists, std::size_t node) {
    return U32s(lists.items.begin() + static_cast<std::ptrdiff_t>(lists.starts[node]),
                lists.items.begin() + static_cast<std::ptrdiff_t>(lists.starts[node + 1]));
}

TEST(SettleTables, ElementListsFollowKindOrderAndSkipRepeatedCorners) {
    const FlatLists lists = element_lists(small_net());
    // Within a node the order is springs, quads, struts, then stacks. The lists hold 3 + 4 + 4 + 3
    // + 3 + 2 = 19 items, the E used in the offsets of the next tests.
    const std::vector<U32s> expected = {
        {spring_item(0, 0), quad_item(0, 0), stack_item(0, 2)},  // the wedge's shared corner once
        {spring_item(0, 1), spring_item(1, 0), quad_item(1, 0), stack_item(0, 3)},
        {spring_item(1, 1), quad_item(0, 2), quad_item(1, 1), stack_item(0, 4)},
        {quad_item(0, 3), strut_item(0, 0), strut_item(0, 2)},  // a strut keeps both its items
        {quad_item(1, 2), strut_item(0, 1), stack_item(0, 1)},
        {quad_item(1, 3), stack_item(0, 0)},  // quad 2 is no cloth quad
    };
    ASSERT_EQ(lists.starts.size(), 7u);
    for (std::size_t node = 0; node < expected.size(); ++node)
        EXPECT_EQ(list_of(lists, node), expected[node]) << "node " << node;
}

TEST(SettleTables, ExclusionListsTakeSpringsAndEveryQuadSortedOnce) {
    const FlatLists lists = exclusion_lists(small_net());
    // Each list includes its own node. Quad 2 counts although it is no cloth quad: it is what
    // joins node 0 to node 4. Stacks do not count: node 5 hangs over the frame 0, 1, 2, yet its
    // list has no 0. The 32 items are the X of the next test.
    const std::vector<U32s> expected = {
        {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 4, 5}, {1, 2, 4, 5},
    };
    for (std::size_t node = 0; node < expected.size(); ++node)
        EXPECT_EQ(list_of(lists, node), expected[node]) << "node " << node;
}

TEST(SettleTables, ParamsAndTopologyOfASmallNet) {
    RelaxNet net = small_net();
    // Above zero, and with cloth quads present, this switches the contacts on, which the last word
    // of grid and the pool size below depend on.
    net.constants.k_contact = 0.5f;
    const auto prepared = prepare_settle(net, MemoryTier::default_tier, 65535);
    ASSERT_TRUE(prepared.ok()) << prepared.error().message();
    const SettleTables& t = prepared.value();
    const RelaxParams& p = t.params;
    const auto u4 = [](const U32x4& v) { return U32s{v.x, v.y, v.z, v.w}; };
    const auto f4 = [](const F32x4& v) { return std::vector<float>{v.x, v.y, v.z, v.w}; };
    // B = 2S + 4Q + 3T + 5K = 24, E = 19, X = 32.
    EXPECT_EQ(u4(p.counts), (U32s{6, 2, 3, 1}));
    // One stack, two cloth quads, then the strain_limited and width_floored counts set in the net.
    EXPECT_EQ(u4(p.counts2), (U32s{1, 2, 1, 2}));
    // Word offsets of the springs, quads, struts and stacks: 2 springs of 2 words end at 4, 3
    // quads of 4 at 16, and 1 strut of 3 at 19.
    EXPECT_EQ(u4(p.topo_a), (U32s{0, 4, 16, 19}));
    // The element starts follow the 24 element words and take N + 1 = 7; their 19 items end at 50,
    // where the exclusion starts take 7 more. The exclusion items begin at 57, and their 32 words
    // end at 89, where the node order begins.
    EXPECT_EQ(u4(p.topo_b), (U32s{24, 31, 50, 57}));
    EXPECT_EQ(u4(p.topo_c), (U32s{89, 6, 0, 0}));
    // Offsets into rest, laid end to end: 2 spring rests, 3 areas, 3 quad thicknesses, then the
    // strut's bend at 8, its stiffness at 9 and the stack offset at 10.
    EXPECT_EQ(u4(p.rest_a), (U32s{0, 2, 5, 8}));
    EXPECT_EQ(u4(p.rest_b), (U32s{9, 10, 0, 1}));
    EXPECT_EQ(f4(p.k_a), (std::vector<float>{1, 4, 1, 1}));  // 2 / (0.5 x 0.5 x 2)
    EXPECT_EQ(f4(p.k_b), (std::vector<float>{0.5f, 1, 1, 1}));
    EXPECT_EQ(f4(p.k_c), (std::vector<float>{1, 2, 1, 1}));
    // Sweep cap from the thinnest quad, reach from the thickest (quad 2, not a cloth quad),
    // the grid's cell edge from the cloth quads' median extent of 1 grown by the reach.
    EXPECT_EQ(f4(p.k_d), (std::vector<float>{0.25f * 0.2f, 2 * 0.9f, 1e-12f, 0.5f * (1 + 2 * 1.8f)}));
    EXPECT_EQ(u4(p.frame), (U32s{7, 0, 0, 0}));
    // Six nodes still get the smallest table of 64 cells; the pool has 64 entries a node, so 384.
    EXPECT_EQ(u4(p.grid), (U32s{64, 384, 2, 1}));
    // Offsets in the contact header: 64 cells, two lists of 6 node words and 2 cloth-quad words,
    // so the pool starts at word 78.
    EXPECT_EQ(u4(p.lists), (U32s{64, 70, 76, 78}));
    EXPECT_EQ(u4(p.lists2), (U32s{0, 0, 0, 0}));

    ASSERT_EQ(t.topo.size(), 95u);
    const U32s head(t.topo.begin(), t.topo.begin() + 24);
    EXPECT_EQ(head, (U32s{0, 1, 1, 2, 0, 0, 2, 3, 1, 2, 4, 5, 0, 1, 4, 3, 3, 4, 3, 5, 4, 0, 1, 2}));
    EXPECT_EQ(U32s(t.topo.begin() + 24, t.topo.begin() + 31), (U32s{0, 3, 7, 11, 14, 17, 19}));
    EXPECT_EQ(U32s(t.topo.begin() + 50, t.topo.begin() + 57), (U32s{0, 5, 11, 17, 22, 28, 32}));
    // Sorted before comparing: the test asks that the order names each node once, not which colour
    // comes first.
    U32s order(t.topo.begin() + 89, t.topo.end());
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (U32s{0, 1, 2, 3, 4, 5}));

    EXPECT_EQ(t.rest, (std::vector<float>{1.5f, 2.5f, 10, 11, 12, 0.2f, 0.3f, 0.9f, 20, 21, 30}));
    EXPECT_EQ(t.live, std::vector<float>(5, 0.0f));
    EXPECT_EQ(std::vector<float>(t.pos.begin() + 4, t.pos.begin() + 8), (std::vector<float>{1, 0, 0, 0.5f}));
    // The fourth float is mass over the squared frame step: node 1 has mass 2 and the step is 0.5,
    // so 2 / 0.25 = 8. In pos the same slot holds the thickness.
    EXPECT_EQ(std::vector<float>(t.prev.begin() + 4, t.prev.begin() + 8), (std::vector<float>{1, 0, 0, 8}));
    EXPECT_EQ(t.contact_bytes, 4u * 78 + 16 * 384);
    EXPECT_EQ(t.grid_clear_threads, 64u);
    EXPECT_EQ(t.begin_frame_threads, 6u);
}

TEST(SettleTables, EmptyListsKeepOneWordAndContactsStayOff) {
    RelaxNet net = relax::testing::one_node_net();
    net.constants.k_contact = 1;  // on only with cloth quads
    const auto prepared = prepare_settle(net, MemoryTier::default_tier, 65535);
    ASSERT_TRUE(prepared.ok()) << prepared.error().message();
    const SettleTables& t = prepared.value();
    // Two element starts of 0, exclusion starts 0 and 1, the node's own exclusion entry, and the
    // order of one node.
    EXPECT_EQ(t.topo, (U32s{0, 0, 0, 1, 0, 0}));
    // Neither list has content here, yet both keep one zero, so that their buffers are not empty.
    EXPECT_EQ(t.rest, std::vector<float>{0});
    EXPECT_EQ(t.live, std::vector<float>{0});
    EXPECT_EQ(t.params.topo_a.w, 0u);
    EXPECT_EQ(t.params.topo_b.x, 0u);
    EXPECT_EQ(t.params.grid.y, 0u);
    EXPECT_EQ(t.params.grid.w, 0u);
    EXPECT_FALSE(t.contacts_on);
    // The header is kept with contacts off: 64 cells and two words for the one node, with no pool
    // after it.
    EXPECT_EQ(t.contact_bytes, 4u * (64 + 2));
    EXPECT_EQ(t.colour_ranges.size(), 1u);
}

TEST(SettleTables, CellTableAndPoolSizes) {
    // The size is the next power of two, at least 64; an exact power stays as it is, and one node
    // more doubles it. The last row needs 64 bits, since 2^32 does not fit in 32.
    const std::pair<std::uint64_t, std::uint64_t> cells[] = {{1, 64},
                                                             {10, 64},
                                                             {64, 64},
                                                             {65, 128},
                                                             {1u << 20, 1u << 20},
                                                             {(1u << 20) + 1, 1u << 21},
                                                             {4294967295u, 1ull << 32}};
    for (const auto& [nodes, expected] : cells)
        EXPECT_EQ(cell_table_size(nodes), expected) << nodes;

    const auto def = MemoryTier::default_tier;
    EXPECT_EQ(contact_pool_size(false, 100, 10, def), 0u);
    // The first count is the header's words and the second the nodes: 64 entries for each of 10
    // nodes.
    EXPECT_EQ(contact_pool_size(true, 100, 10, def), 640u);
    // Capped by the binding: what is left after the header, in four-word entries.
    EXPECT_EQ(contact_pool_size(true, 1'000'000, 1'000'000, def), (33'554'432u - 1'000'000) / 4);
    // This tier binds twice as many words, so the same header leaves room for more entries.
    EXPECT_EQ(contact_pool_size(true, 1'000'000, 1'000'000, MemoryTier::mid_tier), (67'108'864u - 1'000'000) / 4);
    // A header larger than the binding must give zero; subtracting it unchecked in unsigned
    // arithmetic would wrap to a huge pool.
    EXPECT_EQ(contact_pool_size(true, 40'000'000, 1'000'000, def), 0u);
}

// The least a net of this size can have: a node is on its own exclusion list, so there are as many
// items as nodes. Each test then raises the one count it is about.
SettleCounts counts_of(std::uint64_t nodes) {
    SettleCounts c;
    c.nodes = nodes;
    c.exclusion_items = nodes;
    c.largest_colour = 1;
    return c;
}

TEST(SettleTables, SizeCheckAtTheBindingLimitIn64Bits) {
    const auto def = MemoryTier::default_tier;
    const std::uint64_t limit_words = 33'554'432;
    // topo = 2S + 3N + 2 + E + X words with N = X = 1: E fills it to the limit exactly.
    SettleCounts c = counts_of(1);
    c.element_items = limit_words - 6;
    EXPECT_TRUE(check_settle_size(settle_sizes(c, def), def).ok());
    // One word past the limit adds four bytes, which is the difference between the two numbers in
    // the message.
    c.element_items += 1;
    auto refused = check_settle_size(settle_sizes(c, def), def);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "The fabric is too large for this graphics device to settle: it needs a buffer of 134217732 bytes, and "
              "the device binds 134217728 bytes at most.");
    EXPECT_TRUE(check_settle_size(settle_sizes(c, MemoryTier::mid_tier), MemoryTier::mid_tier).ok());

    // Counts whose byte sizes pass 2^32 would wrap to small numbers in 32 bits.
    c.element_items = (1ull << 32) - 6;
    // The topology comes to exactly 2^32 words, which would be 0 in 32 bits and pass the check;
    // the message shows the true size of 2^34 bytes.
    refused = check_settle_size(settle_sizes(c, def), def);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().message().find("a buffer of 17179869184 bytes"), std::string::npos)
        << refused.error().message();
    // 16N for the positions; H for the contact buffer.
    c = counts_of(8'388'609);
    // One node over: 8,388,608 positions of 16 bytes fill the binding exactly.
    refused = check_settle_size(settle_sizes(c, def), def);
    ASSERT_FALSE(refused.ok());
    c = counts_of(1);
    c.cloth = 33'554'432 - 64;  // the header alone fills the binding; the pool gets nothing
    c.contacts_on = true;
    const SettleSizes sizes = settle_sizes(c, def);
    EXPECT_EQ(sizes.pool, 0u);
    // The header is 33,554,434 words, two more than the binding takes, so the size is refused even
    // though the pool is empty.
    EXPECT_EQ(sizes.contact_bytes, 4u * (64 + 2 + 33'554'432 - 64));
    EXPECT_FALSE(check_settle_size(sizes, def).ok());
}

TEST(SettleTables, DispatchCheckOnEveryPassSize) {
    // A work group covers 64 items, so this is the largest count that 65,535 groups can take.
    // Going one over needs a whole extra group, as the rounding in the cases shows.
    const std::uint64_t most = 65'535ull * 64;
    const struct {
        const char* what;
        SettleCounts counts;
        std::uint64_t groups;  // 0: accepted
    } cases[] = {
        {"nodes at the limit", counts_of(most), 0},
        {"one node more", counts_of(most + 1), 65'536},
        {"struts",
         [&] {
             auto c = counts_of(1);
             // A full group more, and most + 1 elsewhere, both come to 65,536 groups: part of a
             // group counts as one.
             c.struts = most + 64;
             return c;
         }(),
         65'536},
        {"stacks",
         [&] {
             auto c = counts_of(1);
             // Twice the limit gives 131,070, so the message must report the groups really needed
             // and not just limit plus one.
             c.stacks = most * 2;
             return c;
         }(),
         131'070},
        {"a colour range",
         [&] {
             auto c = counts_of(most);
             c.largest_colour = most + 1;
             return c;
         }(),
         65'536},
        // The cell table rounds N up to a power of two, but is cleared only with contacts on.
        {"cells, contacts off", counts_of(2'100'000), 0},
        {"cells, contacts on",
         [] {
             auto c = counts_of(2'100'000);
             // 2,100,000 nodes are just past 2^21, so the table grows to 2^22 cells, and 4,194,304
             // / 64 is 65,536 groups. The nodes themselves would fit.
             c.contacts_on = true;
             return c;
         }(),
         65'536},
        {"cloth quads",
         [&] {
             auto c = counts_of(1);
             c.cloth = most + 1;
             c.contacts_on = true;
             return c;
         }(),
         65'536},
    };
    for (const auto& k : cases) {
        // The dispatch check is called directly, without the size check, so a case may use counts
        // whose buffers would be too large to bind.
        const auto checked = check_settle_dispatch(k.counts, settle_sizes(k.counts, MemoryTier::default_tier), 65'535);
        if (k.groups == 0) {
            EXPECT_TRUE(checked.ok()) << k.what;
            continue;
        }
        ASSERT_FALSE(checked.ok()) << k.what;
        EXPECT_EQ(checked.error().message(),
                  "The fabric is too large to settle on this graphics device: one of its passes needs " +
                      std::to_string(k.groups) + " work groups, and the device runs 65535 at most.")
            << k.what;
    }
}

TEST(SettleTables, ElementCountLimit) {
    SettleCounts c = counts_of(1);
    // The limit applies to each kind by itself: the quads may sit exactly on it, and they stay
    // there while the springs go one over and are the ones reported.
    c.quads = 33'554'432;
    EXPECT_TRUE(check_element_counts(c).ok());
    c.springs = 33'554'433;
    const auto refused = check_element_counts(c);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(),
              "The fabric has 33554433 elements of one kind; the relax indexes 33554432 at most.");
}

TEST(SettleTables, ANetThatFailsItsCheckIsRefusedFirst) {
    // The caller's own mistake comes back as a refusal and not as a fault, with the net check's
    // reason after the prefix.
    RelaxNet net = small_net();
    net.max_frames = 0;
    const auto refused = prepare_settle(net, MemoryTier::default_tier, 65535);
    ASSERT_FALSE(refused.ok());
    EXPECT_FALSE(refused.error().is_fault());
    EXPECT_EQ(refused.error().message(),
              "The fabric could not be prepared for settling: relax net: 1 sweeps and 0 frames at most.");
    // The dispatch check takes the device's limit.
    const auto small_device = prepare_settle(small_net(), MemoryTier::default_tier, 0);
    ASSERT_FALSE(small_device.ok());
    EXPECT_NE(small_device.error().message().find("needs 1 work groups, and the device runs 0 at most"),
              std::string::npos);
}

// Builds the eight status words in the order they are read back. The displacement travels as the
// bits of a float, so it is copied with memcpy; a plain conversion would turn 0.0001 into 0.
U32s words(std::uint32_t frames, std::uint32_t done, std::uint32_t error, std::uint32_t node, float disp,
           std::uint32_t converged, std::uint32_t contacts, std::uint32_t most) {
    std::uint32_t bits;
    std::memcpy(&bits, &disp, 4);
    return {frames, done, error, node, bits, converged, contacts, most};
}

TEST(SettleStatus, WordsGiveTheResultOrTheErrorSentence) {
    // The words and RelaxResult order their fields differently: done is word 1 and converged word
    // 5, but both come last in the result. The second argument is the pool size, which appears in
    // the sentence for error 4.
    const auto result = status_result(words(3, 1, 0, 0, 0.0001f, 1, 12, 40), 4096);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), (RelaxResult{3, 0.0001f, 12, 40, true, true}));

    // Codes 1 to 4 have sentences of their own; 9 stands for a code the host does not know, which
    // must still name the code and the node.
    const std::pair<std::uint32_t, const char*> errors[] = {
        {1, "The fabric could not be settled: the solve at node 17 was singular."},
        {2, "The fabric could not be settled: a stack's frame collapsed at node 17."},
        {3, "The fabric could not be settled: node 17 left the finite numbers."},
        {4,
         "The fabric could not be settled: it lies on itself in more places than the settle holds (4096 for this "
         "fabric; the last at node 17)."},
        {9, "The fabric could not be settled: the relax raised error 9 at node 17."},
    };
    for (const auto& [code, sentence] : errors) {
        const auto failed = status_result(words(2, 0, code, 17, 1, 0, 0, 0), 4096);
        ASSERT_FALSE(failed.ok()) << code;
        EXPECT_FALSE(failed.error().is_fault());
        EXPECT_EQ(failed.error().message(), sentence);
    }
    // A quad too wide to gather carries a condition the page can tell apart.
    const auto too_wide = status_result(words(2, 0, 5, 17, 1, 0, 0, 0), 4096);
    ASSERT_FALSE(too_wide.ok());
    EXPECT_EQ(too_wide.error().message(),
              "The fabric could not be settled: a piece of its cloth at node 17 spans more than 32768 cells of the "
              "contact grid.");
    // The detail must exist before it is read below; its values are strings, so the numbers are
    // compared as text.
    ASSERT_TRUE(too_wide.error().refusal().detail());
    EXPECT_EQ(too_wide.error().refusal().detail()->condition, "relax_quad_too_wide");
    EXPECT_EQ(too_wide.error().refusal().detail()->values,
              (std::vector<tesk::sim::SimValue>{{"node", "17"}, {"cells", "32768"}}));
    EXPECT_EQ(too_wide.error().refusal().label(), tesk::sim::SimLabel::app);
    // A record of the wrong length is a fault, unlike the errors above: it says that the readback
    // is broken, not that the fabric cannot be settled.
    EXPECT_TRUE(status_result(U32s{1, 2, 3}, 0).error().is_fault());

    // Either done or a non-zero error stops the settle. The third case has done at 0, so testing
    // that word alone would keep stepping after an error.
    EXPECT_FALSE(settle_stopped(words(3, 0, 0, 0, 1, 0, 0, 0)));
    EXPECT_TRUE(settle_stopped(words(3, 1, 0, 0, 1, 0, 0, 0)));
    EXPECT_TRUE(settle_stopped(words(3, 0, 5, 0, 1, 0, 0, 0)));
}

}  // namespace
}  // namespace tesk::sim
