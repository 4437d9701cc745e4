// Settle creation's host half: from a relax net to everything the settle uploads. Checks
// the net and its colouring, builds each node's element and exclusion lists, packs the
// topology, rest and live words, sizes the contact cell table and pool for the memory tier,
// checks every buffer against the tier's binding limit and every pass against the device's
// work-group limit, and fills the Params record.
//
// Sizes are worked out in 64-bit arithmetic; the 32-bit offsets of Params are written only
// once the sizes have passed, so no count can wrap past a check. Nothing here touches a
// device. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "errors/sim_result.h"
#include "net/relax_net.h"
#include "relax/settle_records.h"
#include "tiers/memory_tier.h"

namespace tesk::sim {

// Elements of one kind the 25-bit index of an element item can name.
inline constexpr std::uint64_t k_relax_element_limit = 33'554'432;
// Invocations of a work group in every settle pass but the frame's end.
inline constexpr std::uint32_t k_relax_workgroup = 64;

// An element item: kind in bits 28-31, element index in bits 3-27, role in bits 0-2.
enum class RelaxKind : std::uint32_t { spring = 0, quad = 1, strut = 2, stack = 3 };
constexpr std::uint32_t element_item(RelaxKind kind, std::uint32_t index, std::uint32_t role) {
    return (static_cast<std::uint32_t>(kind) << 28) | (index << 3) | role;
}

// Per-node lists stored flat: list i is items[starts[i], starts[i + 1]).
struct FlatLists {
    std::vector<std::uint64_t> starts;
    std::vector<std::uint32_t> items;
};

// Each node's element items: springs, cloth quads, struts, stacks, each in its own order; a
// quad corner or stack member repeating an earlier member of its element is left out.
FlatLists element_lists(const relax::RelaxNet& net);
// Each node's exclusion list, sorted and without repeats: the node, its spring partners and
// the corners of every quad (cloth or not) it is a corner of.
FlatLists exclusion_lists(const relax::RelaxNet& net);

// The smallest power of two at least max(nodes, 64).
std::uint64_t cell_table_size(std::uint64_t nodes);
// The tier's storage binding limit in 4-byte words.
std::uint64_t binding_limit_words(MemoryTier tier);
// Pool entries (four words each): none when contacts are off; else at most 64 a node and at
// most what keeps the contact buffer (header + pool) inside one binding.
std::uint64_t contact_pool_size(bool contacts_on, std::uint64_t header_words, std::uint64_t nodes, MemoryTier tier);

// The contact grid's cell edge: half the median cloth quad's largest extent at the start
// grown by the reach on both sides, and never below the reach. A quad then spans about three
// cells a side, and a cell holds a few nodes, however the stitch compares with the yarn's
// thickness. The edge changes how the gather walks, never what it finds.
float contact_cell_edge(const relax::RelaxNet& net, float reach);

// What sizes the settle's buffers and passes.
struct SettleCounts {
    std::uint64_t nodes = 0;
    std::uint64_t springs = 0;
    std::uint64_t quads = 0;
    std::uint64_t struts = 0;
    std::uint64_t stacks = 0;
    std::uint64_t cloth = 0;
    std::uint64_t element_items = 0;    // E
    std::uint64_t exclusion_items = 0;  // X
    std::uint64_t largest_colour = 0;   // nodes of the largest colour range
    bool contacts_on = false;
};

struct SettleSizes {
    std::uint64_t topo_words = 0;     // at least 1
    std::uint64_t rest_words = 0;     // at least 1
    std::uint64_t live_words = 0;     // at least 1
    std::uint64_t cells = 0;          // H
    std::uint64_t header_words = 0;   // H + 2N + C
    std::uint64_t pool = 0;           // P
    std::uint64_t contact_bytes = 0;  // 4 (H + 2N + C) + 16 P
    std::uint64_t largest_bytes = 0;  // of every storage buffer
};
SettleSizes settle_sizes(const SettleCounts& counts, MemoryTier tier);

// "The fabric has {count} elements of one kind; ..." when a kind has more than the limit.
SimResult<void> check_element_counts(const SettleCounts& counts);
// relax_too_large when the largest buffer passes the tier's binding limit.
SimResult<void> check_settle_size(const SettleSizes& sizes, MemoryTier tier);
// The pass over the most items must fit in max_workgroups groups of 64.
SimResult<void> check_settle_dispatch(const SettleCounts& counts, const SettleSizes& sizes,
                                      std::uint32_t max_workgroups);

// Everything creation uploads, and what the steps need to know.
struct SettleTables {
    RelaxParams params;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> colour_ranges;
    std::vector<std::uint32_t> topo;
    std::vector<float> rest;
    std::vector<float> live;
    std::vector<float> pos;   // x, y, z, thickness a node
    std::vector<float> prev;  // x, y, z, mass / h² a node
    std::uint64_t contact_bytes = 0;
    std::uint64_t pool = 0;
    bool contacts_on = false;
    std::uint32_t cloth = 0;
    std::uint32_t grid_clear_threads = 0;  // max(H, N, C)
    std::uint32_t nodes = 0;
    std::uint32_t sweeps_per_frame = 0;
    std::uint32_t begin_frame_threads = 0;  // max(N, T, K)
};

// The checks in order (net, colouring, element counts, sizes, dispatch), then the tables.
// A colouring that runs out of colours is a fault.
SimResult<SettleTables> prepare_settle(const relax::RelaxNet& net, MemoryTier tier, std::uint32_t max_workgroups);

}  // namespace tesk::sim
