/*
 * Packs a relax net into the flat arrays and Params record that the settle uploads. prepare_settle
 * drives the rest: it checks the net, colours it, builds the per-node lists, sizes the buffers
 * from the counts, and only then narrows to 32 bits and writes. The sizes in settle_sizes, the
 * append order in prepare_settle and the offsets in Params describe one layout three times, so a
 * change to one needs the same change in the others.
 */
#include "relax/settle_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "colour/net_colouring.h"
#include "net/relax_net_check.h"

namespace tesk::sim {
namespace {

using relax::RelaxNet;

// Calls add(node, item) for each element item in list order.
template <typename Add>
void for_each_element_item(const RelaxNet& net, Add&& add) {
    // Both ends are added without a test for repeats, unlike the quads and stacks below.
    for (std::uint32_t s = 0; s < net.springs.size(); ++s) {
        add(net.springs[s][0], element_item(RelaxKind::spring, s, 0));
        add(net.springs[s][1], element_item(RelaxKind::spring, s, 1));
    }
    // A member that repeats an earlier member of its element adds nothing.
    const auto add_distinct = [&](std::span<const std::uint32_t> members, RelaxKind kind, std::uint32_t index) {
        // Roles keep their place in the element when a repeat is skipped: a quad {7, 7, 9, 12}
        // gives node 7 role 0, node 9 role 2 and node 12 role 3.
        for (std::uint32_t role = 0; role < members.size(); ++role) {
            const auto earlier = members.subspan(0, role);
            if (std::find(earlier.begin(), earlier.end(), members[role]) == earlier.end())
                add(members[role], element_item(kind, index, role));
        }
    };
    // Cloth quads are the leading entries of the quad list. The clamp keeps the loop in range if
    // the net names more cloth quads than it has.
    const std::uint32_t cloth = std::min<std::uint32_t>(net.cloth_quads, static_cast<std::uint32_t>(net.quads.size()));
    for (std::uint32_t q = 0; q < cloth; ++q)
        add_distinct(net.quads[q], RelaxKind::quad, q);
    for (std::uint32_t t = 0; t < net.struts.size(); ++t) {
        for (std::uint32_t role = 0; role < 3; ++role)
            add(net.struts[t][role], element_item(RelaxKind::strut, t, role));
    }
    for (std::uint32_t k = 0; k < net.stacks.size(); ++k)
        add_distinct(net.stacks[k], RelaxKind::stack, k);
}

// Two passes over the items: count each node's, then place them in order.
template <typename Visit>
FlatLists flatten(std::size_t nodes, Visit&& visit) {
    // The visit runs twice and must yield the same items both times, or the second pass would
    // write outside the slots the first one counted.
    FlatLists lists;
    lists.starts.assign(nodes + 1, 0);
    // Counting one slot up lets the running sum turn counts into starts. Items for nodes 0, 0 and
    // 2 of three give {0, 2, 0, 1}, then {0, 2, 2, 3}, so node 1 has an empty list.
    visit([&](std::uint32_t node, std::uint32_t) { ++lists.starts[node + 1]; });
    for (std::size_t i = 0; i < nodes; ++i)
        lists.starts[i + 1] += lists.starts[i];
    lists.items.resize(lists.starts[nodes]);
    // The cursors are a copy because placing advances them while starts must stay as they are.
    // Within a node, items keep the order of the visit.
    std::vector<std::uint64_t> cursor(lists.starts.begin(), lists.starts.end() - 1);
    visit([&](std::uint32_t node, std::uint32_t item) { lists.items[cursor[node]++] = item; });
    return lists;
}

// Rounds up, so 64 items take one group, 65 take two and none take none.
std::uint64_t groups_of(std::uint64_t items) { return (items + k_relax_workgroup - 1) / k_relax_workgroup; }

// Cuts off high bits without notice, so values must already be known to fit; prepare_settle calls
// it only after its size checks.
std::uint32_t u32(std::uint64_t value) { return static_cast<std::uint32_t>(value); }

}  // namespace

FlatLists element_lists(const RelaxNet& net) {
    return flatten(net.node_count(), [&](auto&& add) { for_each_element_item(net, add); });
}

// Repeats are added freely here and removed afterwards. A quad adds every ordered pair of its
// corners, each corner with itself included, and two quads sharing an edge add that edge's pairs
// twice.
FlatLists exclusion_lists(const RelaxNet& net) {
    const std::size_t nodes = net.node_count();
    FlatLists raw = flatten(nodes, [&](auto&& add) {
        for (std::uint32_t i = 0; i < nodes; ++i)
            add(i, i);
        for (const relax::Spring& spring : net.springs) {
            add(spring[0], spring[1]);
            add(spring[1], spring[0]);
        }
        for (const relax::Quad& quad : net.quads) {
            for (std::uint32_t corner : quad) {
                for (std::uint32_t other : quad)
                    add(corner, other);
            }
        }
    });
    // Sort and de-duplicate each list, closing the gaps in place.
    FlatLists lists;
    lists.starts.assign(nodes + 1, 0);
    std::uint64_t kept = 0;
    for (std::size_t i = 0; i < nodes; ++i) {
        // Lists only shrink, so kept never passes raw.starts[i] and the packed output cannot
        // overwrite a list that is still to be read.
        const auto begin = raw.items.begin() + static_cast<std::ptrdiff_t>(raw.starts[i]);
        const auto end = raw.items.begin() + static_cast<std::ptrdiff_t>(raw.starts[i + 1]);
        std::sort(begin, end);
        const auto last = std::unique(begin, end);
        const auto out = raw.items.begin() + static_cast<std::ptrdiff_t>(kept);
        std::copy(begin, last, out);
        kept += static_cast<std::uint64_t>(last - begin);
        // The new starts go to a separate vector because the old ones are still needed to find the
        // next list.
        lists.starts[i + 1] = kept;
    }
    raw.items.resize(kept);
    lists.items = std::move(raw.items);
    return lists;
}

// The edge comes to half the median extent plus the reach: a median of 4 with a reach of 1 gives
// 3. It therefore falls back to the reach when the median is zero, too small to change the sum, or
// not finite.
float contact_cell_edge(const RelaxNet& net, float reach) {
    const std::size_t cloth = std::min<std::size_t>(net.cloth_quads, net.quads.size());
    std::vector<float> extents;
    extents.reserve(cloth);
    for (std::size_t q = 0; q < cloth; ++q) {
        float largest = 0.0f;
        for (int axis = 0; axis < 3; ++axis) {
            // The bounds start inside out, so the first corner sets both.
            float lo = std::numeric_limits<float>::infinity(), hi = -lo;
            for (std::uint32_t corner : net.quads[q]) {
                lo = std::min(lo, net.start[corner][axis]);
                hi = std::max(hi, net.start[corner][axis]);
            }
            largest = std::max(largest, hi - lo);
        }
        extents.push_back(largest);
    }
    if (extents.empty())
        return reach;
    // Only the middle value is needed, so a partial ordering is enough. With an even count this is
    // the upper of the two middle values, index 2 of four.
    const auto middle = extents.begin() + static_cast<std::ptrdiff_t>(extents.size() / 2);
    std::nth_element(extents.begin(), middle, extents.end());
    const float edge = 0.5f * (*middle + 2.0f * reach);
    // Coordinates near the float range can overflow the sum; the reach is always safe.
    return std::isfinite(edge) && edge > reach ? edge : reach;
}

// Doubles from 64, so 64 nodes give 64 cells and 65 give 128.
std::uint64_t cell_table_size(std::uint64_t nodes) {
    std::uint64_t cells = 64;
    while (cells < nodes)
        cells *= 2;
    return cells;
}

std::uint64_t binding_limit_words(MemoryTier tier) { return tier_storage_binding_size(tier) / 4; }

std::uint64_t contact_pool_size(bool contacts_on, std::uint64_t header_words, std::uint64_t nodes, MemoryTier tier) {
    if (!contacts_on)
        return 0;
    const std::uint64_t limit = binding_limit_words(tier);
    // The comparison comes first because the subtraction is unsigned and would wrap when the
    // header alone fills the binding. With a limit of 1000 words and a header of 200, there is
    // room for 200 entries, which for 10 nodes is less than the 640 the node cap allows.
    const std::uint64_t room = limit > header_words ? (limit - header_words) / 4 : 0;
    return std::min(64 * nodes, room);
}

SettleSizes settle_sizes(const SettleCounts& c, MemoryTier tier) {
    SettleSizes sizes;
    // Member words of all elements: two a spring, four a quad, three a strut, five a stack.
    const std::uint64_t b = 2 * c.springs + 4 * c.quads + 3 * c.struts + 5 * c.stacks;
    // The 3N + 2 covers two lists of N + 1 starts and the colour order of N. Two nodes joined by
    // one spring need 2 + 8 words here, plus 2 element items and 4 exclusion items: 16 in all.
    sizes.topo_words = b + 3 * c.nodes + 2 + c.element_items + c.exclusion_items;
    // A quad has a rest area and a thickness, a strut a rest bend and a stiffness, a spring a rest
    // and a stack an offset. The floor of one matches the padding word prepare_settle adds to an
    // empty list.
    sizes.rest_words = std::max<std::uint64_t>(c.springs + 2 * c.quads + 2 * c.struts + c.stacks, 1);
    sizes.live_words = std::max<std::uint64_t>(c.struts + 4 * c.stacks, 1);
    sizes.cells = cell_table_size(c.nodes);
    // The header is counted even with contacts off; only the pool drops to zero then.
    sizes.header_words = sizes.cells + 2 * c.nodes + c.cloth;
    sizes.pool = contact_pool_size(c.contacts_on, sizes.header_words, c.nodes, tier);
    sizes.contact_bytes = 4 * sizes.header_words + 16 * sizes.pool;
    sizes.largest_bytes =
        std::max({16 * c.nodes, 4 * sizes.topo_words, 4 * sizes.rest_words, 4 * sizes.live_words, sizes.contact_bytes});
    return sizes;
}

// Indexes start at zero, so a count equal to the limit still passes: its last index is the largest
// that 25 bits hold. A larger one would spill into the kind bits of element_item.
SimResult<void> check_element_counts(const SettleCounts& c) {
    const std::uint64_t most = std::max({c.springs, c.quads, c.struts, c.stacks});
    if (most > k_relax_element_limit) {
        return plain_error("The fabric has " + std::to_string(most) + " elements of one kind; the relax indexes " +
                           std::to_string(k_relax_element_limit) + " at most.");
    }
    return {};
}

SimResult<void> check_settle_size(const SettleSizes& sizes, MemoryTier tier) {
    const std::uint64_t limit = tier_storage_binding_size(tier);
    if (sizes.largest_bytes > limit)
        return relax_too_large(sizes.largest_bytes, limit);
    return {};
}

SimResult<void> check_settle_dispatch(const SettleCounts& c, const SettleSizes& sizes, std::uint32_t max_workgroups) {
    // The cell table and cloth quads count only when contacts are on, so a large table cannot
    // refuse a fabric that settles without contacts.
    std::uint64_t most = std::max({c.nodes, c.struts, c.stacks, c.largest_colour});
    if (c.contacts_on)
        most = std::max({most, sizes.cells, c.cloth});
    const std::uint64_t groups = groups_of(most);
    if (groups > max_workgroups) {
        return plain_error("The fabric is too large to settle on this graphics device: one of its passes needs " +
                           std::to_string(groups) + " work groups, and the device runs " +
                           std::to_string(max_workgroups) + " at most.");
    }
    return {};
}

// Later steps lean on earlier ones: the lists index by node numbers from the net, the element
// limit must hold before items are packed, and the sizes need the finished lists. Nothing is
// narrowed to 32 bits until both size and dispatch checks have passed.
SimResult<SettleTables> prepare_settle(const RelaxNet& net, MemoryTier tier, std::uint32_t max_workgroups) {
    if (auto checked = relax::check_relax_net(net); !checked.ok()) {
        return plain_error("The fabric could not be prepared for settling: " + tidy_reason(checked.error().message()) +
                           ".");
    }
    auto colouring = relax::colour_net(net);
    if (!colouring.ok())
        return tesk::Error(ErrorKind::internal, colouring.error().message());
    // The colouring is checked rather than taken on trust, and a clash is reported with the
    // members of the element concerned.
    if (const auto clash = relax::find_colour_clash(net, colouring.value().colours)) {
        std::string members;
        for (std::uint32_t node : *clash)
            members += (members.empty() ? "" : ", ") + std::to_string(node);
        return plain_error("The fabric's colouring puts two members of element [" + members + "] in one colour.");
    }

    SettleCounts counts;
    counts.nodes = net.node_count();
    counts.springs = net.springs.size();
    counts.quads = net.quads.size();
    counts.struts = net.struts.size();
    counts.stacks = net.stacks.size();
    counts.cloth = net.cloth_quads;
    // Contacts need both a positive stiffness and at least one cloth quad. When off, the pool is
    // empty and the flag in Params is 0.
    counts.contacts_on = net.constants.k_contact > 0 && net.cloth_quads != 0;
    if (auto checked = check_element_counts(counts); !checked.ok())
        return checked.take_error();

    const FlatLists elements = element_lists(net);
    const FlatLists exclusions = exclusion_lists(net);
    counts.element_items = elements.items.size();
    counts.exclusion_items = exclusions.items.size();
    // Ranges are half open, so end - start is the number of nodes in the colour.
    for (const auto& [start, end] : colouring.value().ranges)
        counts.largest_colour = std::max<std::uint64_t>(counts.largest_colour, end - start);
    const SettleSizes sizes = settle_sizes(counts, tier);
    if (auto checked = check_settle_size(sizes, tier); !checked.ok())
        return checked.take_error();
    if (auto checked = check_settle_dispatch(counts, sizes, max_workgroups); !checked.ok())
        return checked.take_error();

    // Every count and offset now fits in 32 bits.
    const std::uint32_t n = u32(counts.nodes), s = u32(counts.springs), q = u32(counts.quads), t = u32(counts.struts),
                        k = u32(counts.stacks), c = net.cloth_quads, e = u32(counts.element_items),
                        x = u32(counts.exclusion_items), h = u32(sizes.cells);
    SettleTables tables;
    tables.topo.reserve(sizes.topo_words);
    const auto put_groups = [&](const auto& groups) {
        for (const auto& group : groups)
            tables.topo.insert(tables.topo.end(), group.begin(), group.end());
    };
    const auto put_lists = [&](const FlatLists& lists) {
        for (std::uint64_t start : lists.starts)
            tables.topo.push_back(u32(start));
        tables.topo.insert(tables.topo.end(), lists.items.begin(), lists.items.end());
    };
    // This order is the layout that topo_a, topo_b and topo_c point into. Starts are written as
    // offsets within their own item list, not within topo.
    put_groups(net.springs);
    put_groups(net.quads);
    put_groups(net.struts);
    put_groups(net.stacks);
    put_lists(elements);
    put_lists(exclusions);
    tables.topo.insert(tables.topo.end(), colouring.value().order.begin(), colouring.value().order.end());

    // The offsets in rest_a and rest_b assume this order, with lengths S, Q, Q, T, T and K.
    for (const auto* list : {&net.spring_rests, &net.rest_areas, &net.quad_thicknesses, &net.rest_bends,
                             &net.strut_bend_stiffnesses, &net.stack_offsets})
        tables.rest.insert(tables.rest.end(), list->begin(), list->end());
    // One word a strut, then four a stack, all starting at zero; the stack part begins at T, the
    // last word of rest_b.
    tables.live.assign(static_cast<std::size_t>(t) + 4 * static_cast<std::size_t>(k), 0.0f);
    // An empty list still makes a buffer of one word.
    if (tables.rest.empty())
        tables.rest.push_back(0.0f);
    if (tables.live.empty())
        tables.live.push_back(0.0f);

    const relax::RelaxConstants& cs = net.constants;
    // A NaN thickness is passed over: a comparison with NaN keeps the other value.
    float thinnest = std::numeric_limits<float>::infinity();
    // With no thickness to read, thinnest stays infinite and thickest zero, so the min and max
    // below both fall back to the reference thickness.
    float thickest = 0.0f;
    for (const auto* list : {&net.node_thicknesses, &net.quad_thicknesses}) {
        for (float value : *list) {
            thinnest = value < thinnest ? value : thinnest;
            thickest = value > thickest ? value : thickest;
        }
    }
    const std::uint32_t b = 2 * s + 4 * q + 3 * t + 5 * k;
    RelaxParams& p = tables.params;
    p.counts = {n, s, q, t};
    p.counts2 = {k, c, net.strain_limited, net.width_floored};
    p.topo_a = {0, 2 * s, 2 * s + 4 * q, 2 * s + 4 * q + 3 * t};
    // For two nodes and one spring, b is 2, e is 2 and x is 4. These offsets are then 2, 5, 7 and
    // 10, and the colour order starts at 14 and ends at the 16 words settle_sizes counts.
    p.topo_b = {b, b + n + 1, b + n + 1 + e, b + 2 * n + 2 + e};
    p.topo_c = {b + 2 * n + 2 + e + x, std::max({n, t, k}), 0, 0};
    p.rest_a = {0, s, s + q, s + 2 * q};
    p.rest_b = {s + 2 * q + t, s + 2 * q + 2 * t, 0, t};
    p.k_a = {cs.k_stretch, cs.k_shear / (cs.stitch_width * cs.stitch_width * cs.row_height), cs.k_wale, cs.k_area};
    p.k_b = {cs.k_contact, cs.k_stack, cs.k_limit, cs.stretch_limit};
    p.k_c = {cs.compress_floor, cs.row_height, cs.lift_speed, cs.tolerance};
    // Twice the larger thickness: a reference of 0.3 and a thickest of 0.4 give a reach of 0.8.
    // The sweep cap below goes the other way and takes a quarter of the smallest.
    const float reach = 2.0f * std::max(cs.reference_thickness, thickest);
    p.k_d = {0.25f * std::min(cs.reference_thickness, thinnest), reach, 1e-12f, contact_cell_edge(net, reach)};
    p.frame = {net.max_frames, 0, 0, 0};
    p.grid = {h, u32(sizes.pool), c, counts.contacts_on ? 1u : 0u};
    // Offsets into the contact buffer, after the H cell words. The last equals header_words, so
    // the pool begins exactly where the header ends.
    p.lists = {h, h + n, h + 2 * n, h + 2 * n + c};

    tables.pos.reserve(4 * static_cast<std::size_t>(n));
    tables.prev.reserve(4 * static_cast<std::size_t>(n));
    // The squared frame step is divided into each mass once here: a mass of 2 with a step of 0.01
    // stores about 20000.
    const float inertia = cs.frame_step * cs.frame_step;
    for (std::uint32_t i = 0; i < n; ++i) {
        const relax::Point3& at = net.start[i];
        tables.pos.insert(tables.pos.end(), {at[0], at[1], at[2], net.node_thicknesses[i]});
        tables.prev.insert(tables.prev.end(), {at[0], at[1], at[2], net.masses[i] / inertia});
    }
    // The ranges are moved out last, after largest_colour has been taken from them.
    tables.colour_ranges = std::move(colouring.value().ranges);
    tables.contact_bytes = sizes.contact_bytes;
    tables.pool = sizes.pool;
    tables.contacts_on = counts.contacts_on;
    tables.cloth = c;
    // The same counts that check_settle_dispatch weighs when contacts are on, so this pass has
    // passed the device's limit in that case.
    tables.grid_clear_threads = u32(std::max({sizes.cells, counts.nodes, counts.cloth}));
    tables.nodes = n;
    tables.sweeps_per_frame = net.sweeps_per_frame;
    // Must stay equal to the second word of topo_c, which gives the shaders the same number.
    tables.begin_frame_threads = std::max({n, t, k});
    return tables;
}

}  // namespace tesk::sim
