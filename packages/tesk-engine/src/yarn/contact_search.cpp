/*
 * Finds pairs of yarn segments that lie closer together than a given range. Each segment gets a
 * box widened by half the range, and the boxes go into a binary tree in which a parent's box
 * encloses those of its children. The tree is then walked against itself, dropping two branches as
 * soon as their boxes are apart, and the segment pairs that remain are measured exactly. The
 * result is sorted, so it does not depend on the shape of the tree.
 */
#include "contact_search.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace tesk::engine {

namespace {

struct Box {
    V3f lo, hi;
};

// Boxes that merely touch count as overlapping, which keeps borderline pairs for the exact test.
bool overlaps(const Box& a, const Box& b) {
    return a.lo.x <= b.hi.x && b.lo.x <= a.hi.x && a.lo.y <= b.hi.y && b.lo.y <= a.hi.y && a.lo.z <= b.hi.z &&
           b.lo.z <= a.hi.z;
}

Box merge(const Box& a, const Box& b) {
    return {{std::min(a.lo.x, b.lo.x), std::min(a.lo.y, b.lo.y), std::min(a.lo.z, b.lo.z)},
            {std::max(a.hi.x, b.hi.x), std::max(a.hi.y, b.hi.y), std::max(a.hi.z, b.hi.z)}};
}

float axis(V3f v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }

struct Node {
    Box box;
    std::uint32_t left = 0, right = 0;  // children, or for a leaf: 0 and the segment
    bool leaf = false;
};

// Needs at least one box, as build has no case for an empty range, and the boxes must outlive the
// tree, which keeps just a span of them.
class Tree {
public:
    Tree(std::span<const Box> boxes) : m_boxes(boxes) {
        std::vector<std::uint32_t> order(boxes.size());
        std::iota(order.begin(), order.end(), 0u);
        // A tree with n leaves has 2n - 1 nodes, 7 for 4 segments, so this is room enough.
        m_nodes.reserve(2 * boxes.size());
        build(order, 0, order.size());
    }
    const std::vector<Node>& nodes() const { return m_nodes; }

private:
    // Builds the subtree over order[first, last) and answers its node; split at the median
    // centre along the box's longest side.
    std::uint32_t build(std::vector<std::uint32_t>& order, std::size_t first, std::size_t last) {
        // The slot is taken before the children are built, which makes the root node 0, where the
        // walk starts. It is filled in by index afterwards, once both children are known.
        const auto index = static_cast<std::uint32_t>(m_nodes.size());
        m_nodes.push_back({});
        if (last - first == 1) {
            m_nodes[index] = {m_boxes[order[first]], 0, order[first], true};
            return index;
        }
        Box bounds = m_boxes[order[first]];
        for (std::size_t k = first + 1; k < last; ++k)
            bounds = merge(bounds, m_boxes[order[k]]);
        const V3f extent = bounds.hi - bounds.lo;
        const int split = extent.x >= extent.y && extent.x >= extent.z ? 0 : extent.y >= extent.z ? 1 : 2;
        // Splits by count: 5 entries become 2 and 3. Neither half is empty, so the recursion ends
        // even if the centres coincide.
        const std::size_t middle = first + (last - first) / 2;
        // The sum is twice the centre, which orders the boxes just as well as the centre itself.
        const auto centre = [&](std::uint32_t s) { return axis(m_boxes[s].lo, split) + axis(m_boxes[s].hi, split); };
        // Puts the smaller centres before middle and the rest after it; a full sort is not needed.
        std::nth_element(order.begin() + static_cast<std::ptrdiff_t>(first),
                         order.begin() + static_cast<std::ptrdiff_t>(middle),
                         order.begin() + static_cast<std::ptrdiff_t>(last),
                         [&](std::uint32_t a, std::uint32_t b) { return centre(a) < centre(b); });
        const std::uint32_t left = build(order, first, middle);
        const std::uint32_t right = build(order, middle, last);
        m_nodes[index] = {bounds, left, right, false};
        return index;
    }

    std::span<const Box> m_boxes;
    std::vector<Node> m_nodes;
};

}  // namespace

// The v0 and v1 of each segment must be valid indices into positions, as they are used unchecked.
// Each pair answered has i below j, both being indices into segments.
std::vector<ContactPair> find_contacts(std::span<const V3f> positions, std::span<const SearchSegment> segments,
                                       float range, std::uint32_t exclusion_gap) {
    std::vector<ContactPair> pairs;
    if (segments.size() < 2)
        return pairs;
    // Half on each box makes the full range between two: with a range of 0.4, boxes 0.4 apart grow
    // until they just touch.
    const float grow = range * 0.5f;
    std::vector<Box> boxes(segments.size());
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const V3f a = positions[segments[s].v0], b = positions[segments[s].v1];
        boxes[s] = {{std::min(a.x, b.x) - grow, std::min(a.y, b.y) - grow, std::min(a.z, b.z) - grow},
                    {std::max(a.x, b.x) + grow, std::max(a.y, b.y) + grow, std::max(a.z, b.z) + grow}};
    }
    const Tree tree(boxes);
    const auto& nodes = tree.nodes();

    const auto test_pair = [&](std::uint32_t i, std::uint32_t j) {
        if (i > j)
            std::swap(i, j);
        const SearchSegment &a = segments[i], &b = segments[j];
        // Subtracts the smaller from the larger because the unsigned difference would wrap. With a
        // gap of 2, segments of one curve starting at vertices 10 and 12 are skipped, while 10 and
        // 13 are measured.
        const std::uint32_t apart = a.v0 > b.v0 ? a.v0 - b.v0 : b.v0 - a.v0;
        if (a.curve == b.curve && apart <= exclusion_gap)
            return;
        const SegmentDistance d = closest_points(positions[a.v0], positions[a.v1], positions[b.v0], positions[b.v1]);
        // Both bounds are strict, so a distance of exactly 0 or exactly the range gives no pair.
        if (d.dist > 0 && d.dist < range)
            pairs.push_back({i, j, d.dist});
    };

    // Each unordered pair of leaves is met once: a node against itself expands to its two
    // children against themselves and against each other.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{0u, 0u}};
    while (!stack.empty()) {
        // Copied out, since pop_back destroys the entry.
        const auto [p, q] = stack.back();
        stack.pop_back();
        const Node &a = nodes[p], &b = nodes[q];
        if (p == q) {
            if (a.leaf)
                continue;
            stack.push_back({a.left, a.left});
            stack.push_back({a.right, a.right});
            stack.push_back({a.left, a.right});
            continue;
        }
        if (!overlaps(a.box, b.box))
            continue;
        if (a.leaf && b.leaf) {
            // In a leaf, right holds the segment index.
            test_pair(a.right, b.right);
        } else if (a.leaf || (!b.leaf && b.box.hi.x - b.box.lo.x > a.box.hi.x - a.box.lo.x)) {
            stack.push_back({p, b.left});
            stack.push_back({p, b.right});
        } else {
            // Node a cannot be a leaf here. Otherwise the node that is wider in x is the one
            // opened.
            stack.push_back({a.left, q});
            stack.push_back({a.right, q});
        }
    }
    std::sort(pairs.begin(), pairs.end(),
              [](const ContactPair& x, const ContactPair& y) { return x.i != y.i ? x.i < y.i : x.j < y.j; });
    return pairs;
}

}  // namespace tesk::engine
