// The settle's contact gather against every node-quad pair tried on the host: over seeded
// random nets (a crumpled cloth, a jittered sparse grid, every node in one cell, small
// quads far apart, a cloth far from the origin) the first frame gathers exactly the pairs
// within the reach that are not joined, each once.
#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "gpu/helpers.h"
#include "relax/settle.h"
#include "relax/settle_tables.h"
#include "relax_net_writer.h"
#include "vulkan_test_support.h"

namespace tesk::sim {
namespace {

using gpu::testing::VulkanTest;
using relax::Point3;
using relax::RelaxNet;
using Pair = std::pair<std::uint32_t, std::uint32_t>;  // node, quad
using D3 = std::array<double, 3>;

D3 minus(D3 a, D3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(D3 a, D3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
D3 d3(const Point3& p) { return {p[0], p[1], p[2]}; }

// Distance from q to triangle abc (the closest point by its Voronoi regions).
double triangle_distance(D3 q, D3 a, D3 b, D3 c) {
    const D3 ab = minus(b, a), ac = minus(c, a), aq = minus(q, a), bq = minus(q, b), cq = minus(q, c);
    // Projections of q, seen from a, b and c in turn, on the edges ab and ac. Their signs tell
    // which corner, edge or face region q lies in. The name d3v keeps clear of the function d3.
    const double d1 = dot(ab, aq), d2 = dot(ac, aq), d3v = dot(ab, bq), d4 = dot(ac, bq), d5 = dot(ab, cq),
                 d6 = dot(ac, cq);
    // Distance from q to the point a + v ab + w ac, so each region below only has to supply v and
    // w.
    const auto at = [&](double v, double w) {
        const D3 p = {a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w};
        return std::sqrt(dot(minus(q, p), minus(q, p)));
    };
    if (d1 <= 0 && d2 <= 0)
        return at(0, 0);
    if (d3v >= 0 && d4 <= d3v)
        return at(1, 0);
    // Weight of corner c, up to a common scale: zero or less means that q projects on or beyond
    // the line ab, on the side away from c. vb and va do the same for b and a.
    const double vc = d1 * d4 - d3v * d2;
    // With a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) and q = (0.25, -1, 0), d1 is 0.25, d3v is
    // -0.75 and vc is -1, so v = 0.25 / 1 and the distance is 1. The divisor is the squared length
    // of ab.
    if (vc <= 0 && d1 >= 0 && d3v <= 0)
        return at(d1 / (d1 - d3v), 0);
    if (d6 >= 0 && d5 <= d6)
        return at(0, 1);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return at(0, d2 / (d2 - d6));
    const double va = d3v * d6 - d5 * d4;
    // d4 - d3v is the projection of bq on bc, and d5 - d6 that of cq on the opposite direction;
    // both must be non-negative for the closest point to lie between b and c. w runs from 0 at b
    // to 1 at c.
    if (va <= 0 && d4 - d3v >= 0 && d5 - d6 >= 0) {
        const double w = (d4 - d3v) / ((d4 - d3v) + (d5 - d6));
        return at(1 - w, w);
    }
    // Past the corner and edge tests the closest point is inside the face. Dividing by the sum
    // turns the three weights into coordinates that add up to 1; a's share is what v and w leave.
    const double s = 1 / (va + vb + vc);
    return at(vb * s, vc * s);
}

struct Expected {
    std::set<Pair> pairs;       // certainly within the reach
    std::set<Pair> borderline;  // within rounding of the reach: either answer is right
};

// Every cloth quad against every node, in double precision.
Expected brute_force(const RelaxNet& net, double reach) {
    // The lists hold the node itself as well as its neighbours, so the check below also drops a
    // quad that has the node as a corner. The binary search relies on each list being sorted.
    const FlatLists exclusions = exclusion_lists(net);
    const auto excluded = [&](std::uint32_t node, std::uint32_t other) {
        const auto begin = exclusions.items.begin() + static_cast<std::ptrdiff_t>(exclusions.starts[node]);
        const auto end = exclusions.items.begin() + static_cast<std::ptrdiff_t>(exclusions.starts[node + 1]);
        return std::binary_search(begin, end, other);
    };
    Expected expected;
    // Quads past cloth_quads take no part in contact, though they still add to the exclusion
    // lists.
    for (std::uint32_t q = 0; q < net.cloth_quads; ++q) {
        const relax::Quad& c = net.quads[q];
        for (std::uint32_t j = 0; j < net.node_count(); ++j) {
            // One joined corner is enough to rule out the whole quad.
            if (excluded(j, c[0]) || excluded(j, c[1]) || excluded(j, c[2]) || excluded(j, c[3]))
                continue;
            const D3 p = d3(net.start[j]);
            // A moved quad need not be flat, so its surface is taken as two triangles split along
            // the diagonal from corner 0 to corner 2. The other diagonal would give a different
            // surface and different pairs.
            const double dist =
                std::min(triangle_distance(p, d3(net.start[c[0]]), d3(net.start[c[1]]), d3(net.start[c[2]])),
                         triangle_distance(p, d3(net.start[c[0]]), d3(net.start[c[2]]), d3(net.start[c[3]])));
            // The host works in doubles, so pairs this close to the limit can fall on the other
            // side there than in single precision. At a reach of 1 the band runs from 0.9999 to
            // 1.0001.
            if (std::abs(dist - reach) <= 1e-4 * reach)
                expected.borderline.insert({j, q});
            else if (dist < reach)
                expected.pairs.insert({j, q});
        }
    }
    return expected;
}

// Contacts on, no struts or stacks, one frame.
RelaxNet contact_net(RelaxNet net, float reference_thickness) {
    // Struts and stacks are cleared together with the lists that run parallel to them, so the
    // counts still agree.
    net.struts.clear();
    net.rest_bends.clear();
    net.strut_bend_stiffnesses.clear();
    net.stacks.clear();
    net.stack_offsets.clear();
    // Sized from start and quads, so both must be complete before this call; moving nodes
    // afterwards is fine, adding them is not.
    net.node_thicknesses.assign(net.start.size(), 0.05f);
    net.quad_thicknesses.assign(net.quads.size(), 0.05f);
    net.masses.assign(net.start.size(), 1.0f);
    net.constants.k_contact = 1;
    net.constants.reference_thickness = reference_thickness;
    net.max_frames = 1;
    return net;
}

RelaxNet moved_cloth(std::uint32_t side, float reference_thickness, std::uint32_t seed,
                     const std::function<Point3(Point3, std::mt19937&)>& move) {
    // Only positions change; springs and quads stay those of the flat cloth, so the exclusions do
    // not depend on how the nodes are scattered.
    RelaxNet net = contact_net(relax::testing::cloth_net(side, side), reference_thickness);
    std::mt19937 random(seed);
    for (Point3& p : net.start)
        p = move(p, random);
    return net;
}

float uniform(std::mt19937& random, float lo, float hi) {
    // The standard fixes the engine's sequence but not the distribution's, so another standard
    // library may build other nets from the same seed. The test still holds, since both sides work
    // from the same net.
    return std::uniform_real_distribution<float>(lo, hi)(random);
}

// Quads of side 0.5 with a loose node beside each, thousands of units apart.
RelaxNet scattered_quads(std::uint32_t count, std::uint32_t seed) {
    RelaxNet net = relax::testing::one_node_net();
    net.start.clear();
    std::mt19937 random(seed);
    for (std::uint32_t q = 0; q < count; ++q) {
        const Point3 at = {uniform(random, -1e4f, 1e4f), uniform(random, -1e4f, 1e4f), uniform(random, -1e4f, 1e4f)};
        // Taken before the corners are pushed. Each quad adds five nodes, so quad 2 has corners 10
        // to 13 and loose node 14.
        const auto n = static_cast<std::uint32_t>(net.start.size());
        for (const auto& [x, y] : {std::pair{0.0f, 0.0f}, {0.5f, 0.0f}, {0.5f, 0.5f}, {0.0f, 0.5f}})
            net.start.push_back({at[0] + x, at[1] + y, at[2]});
        // The loose node belongs to no quad or spring, so it stays a candidate for the quad beside
        // it. Its offsets reach 0.3 past the square's edges and 0.4 above or below it.
        net.start.push_back({at[0] + uniform(random, -0.3f, 0.8f), at[1] + uniform(random, -0.3f, 0.8f),
                             at[2] + uniform(random, -0.4f, 0.4f)});
        net.quads.push_back({n, n + 1, n + 2, n + 3});
    }
    net.rest_areas.assign(count, 0.25f);
    net.cloth_quads = count;
    return contact_net(std::move(net), 0.15f);
}

struct GatherCase {
    std::string name;
    RelaxNet net;
};

std::vector<GatherCase> gather_cases() {
    std::vector<GatherCase> cases;
    cases.push_back({"dense: a cloth crumpled into a small box", moved_cloth(12, 0.15f, 1, [](Point3, std::mt19937& r) {
                         return Point3{uniform(r, 0, 3), uniform(r, 0, 3), uniform(r, 0, 3)};
                     })});
    cases.push_back({"sparse: a unit grid jittered", moved_cloth(20, 0.9f, 2, [](Point3 p, std::mt19937& r) {
                         return Point3{p[0] + uniform(r, -0.45f, 0.45f), p[1] + uniform(r, -0.45f, 0.45f),
                                       uniform(r, -0.45f, 0.45f)};
                     })});
    // No two nodes are more than about 0.0017 apart, so this case leans on the exclusions and on a
    // crowded cell rather than on distance.
    cases.push_back({"degenerate: every node in one cell", moved_cloth(6, 0.1f, 3, [](Point3, std::mt19937& r) {
                         return Point3{uniform(r, 0, 1e-3f), uniform(r, 0, 1e-3f), uniform(r, 0, 1e-3f)};
                     })});
    cases.push_back({"small quads far apart", scattered_quads(60, 4)});
    // Floats near 3e5 are 1/32 apart, so the jitter is rounded when it is stored. The host check
    // reads the same stored floats, so this rounding cannot make the two sides differ.
    cases.push_back(
        {"huge coordinates: a jittered grid far from the origin",
         moved_cloth(12, 0.9f, 5, [](Point3 p, std::mt19937& r) {
             return Point3{1e5f + p[0] + uniform(r, -0.45f, 0.45f), -2e5f + p[1], 3e5f + uniform(r, -0.4f, 0.4f)};
         })});
    return cases;
}

class SettleGather : public VulkanTest {
protected:
    // The pairs the first frame gathered, read from the contact pool in the order found.
    std::vector<Pair> gathered(const RelaxNet& net) {
        auto created = create_settle(device(), MemoryTier::default_tier, net);
        if (!created.ok())
            throw std::runtime_error(created.error().message());
        auto settle = std::move(created).value();
        auto stepped = settle_step(*settle, 1);
        if (!stepped.ok())
            throw std::runtime_error(stepped.error().message());
        const std::uint64_t count = stepped.value().contacts;
        const std::uint64_t nodes = net.node_count();
        // The contact buffer starts with a header: the cell table, two words a node and one a
        // cloth quad. Six nodes and two cloth quads put the pool at word 64 + 12 + 2 = 78. This
        // must follow the layout that prepare_settle computes.
        const std::uint64_t pool_word = cell_table_size(nodes) + 2 * nodes + net.cloth_quads;
        std::vector<Pair> pairs;
        if (count == 0)
            return pairs;
        // An entry is four words, the node and the quad first. Returning early on a zero count
        // avoids making and copying an empty buffer.
        const std::uint64_t bytes = 16 * count;
        auto staging = gpu::staging_buffer(device(), "gatheredPairs", bytes).value();
        auto encoder = device().create_command_encoder("readPairs").value();
        if (!encoder->copy_buffer_to_buffer(settle->contact, 4 * pool_word, staging, 0, bytes).ok())
            throw std::runtime_error("the pool copy was refused");
        if (!gpu::submit_one(device().queue(), encoder->finish().value()).ok())
            throw std::runtime_error("the pool copy was not submitted");
        auto read = gpu::wait_for_read(device(), gpu::read_u32(gpu::start_read(device(), staging, bytes, "pairs")));
        if (!read.ok())
            throw std::runtime_error(read.error().message());
        const std::vector<std::uint32_t>& words = read.value();
        for (std::uint64_t e = 0; e < count; ++e)
            pairs.emplace_back(words[4 * e], words[4 * e + 1]);
        return pairs;
    }
};

TEST_F(SettleGather, FindsExactlyThePairsWithinTheReachOnce) {
    for (const GatherCase& c : gather_cases()) {
        SCOPED_TRACE(c.name);
        // Prepared here just to learn the reach that the settle will use, so the host does not
        // keep a formula of its own.
        const auto prepared = prepare_settle(c.net, MemoryTier::default_tier, 65535);
        ASSERT_TRUE(prepared.ok()) << prepared.error().message();
        const Expected expected = brute_force(c.net, prepared.value().params.k_d.y);

        const std::vector<Pair> found = gathered(c.net);
        // The pool comes back in the order found, so a set makes the comparison independent of
        // order, and a smaller set reveals a repeated pair.
        std::set<Pair> unique(found.begin(), found.end());
        EXPECT_EQ(unique.size(), found.size()) << "a pair was gathered twice";
        // Borderline pairs are not in expected.pairs either, so finding one or missing one leaves
        // the comparison the same.
        for (const Pair& pair : expected.borderline)
            unique.erase(pair);
        EXPECT_EQ(unique, expected.pairs);
        // Without this, a case whose scene has no pairs would pass by comparing two empty sets.
        EXPECT_FALSE(expected.pairs.empty()) << "the case gathers nothing to compare";
    }
}

}  // namespace
}  // namespace tesk::sim
