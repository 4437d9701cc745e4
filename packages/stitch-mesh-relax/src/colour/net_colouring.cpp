/*
 * Colours a net's nodes so that no element joins two of the same colour, and checks such
 * colourings. The elements are first turned into neighbour lists, a greedy pass picks a colour per
 * node from them, and a counting sort groups the nodes by colour. The check walks the elements
 * themselves rather than the neighbour lists, so it doesn't depend on the lists being right. Both
 * get their elements from for_each_element and so agree on which ones count.
 */
#include "colour/net_colouring.h"

#include <algorithm>
#include <limits>
#include <string>

#include "colour/net_elements.h"

namespace tesk::relax {
namespace {

// Lies above every u16 colour, so it can't be mistaken for one.
constexpr std::uint32_t k_uncoloured = std::numeric_limits<std::uint32_t>::max();

// For broken expectations about the net or this code; running out of colours is reported as
// refused instead.
Error colouring_fault(std::string text) { return Error(ErrorKind::internal, std::move(text)); }

// Neighbour lists in one array: node u's neighbours are entries[start[u] .. start[u + 1]),
// sorted and without repeats.
struct Neighbours {
    std::vector<std::size_t> start;
    std::vector<std::uint32_t> entries;

    std::span<const std::uint32_t> of(std::size_t node) const {
        return std::span(entries).subspan(start[node], start[node + 1] - start[node]);
    }
};

// Springs {0,1}, {0,1} and {1,2} first give the lists [1,1], [0,0,2] and [1] with starts 0, 2, 5,
// 6. After sorting and compacting they are [1], [0,2] and [1] with starts 0, 1, 3, 4.
Result<Neighbours> build_neighbours(const RelaxNet& net) {
    const std::size_t n = net.node_count();
    // Count, then fill: every member of an element lists every other distinct member.
    std::vector<std::size_t> counts(n + 1, 0);
    const bool outside = for_each_element(net, [&](std::span<const std::uint32_t> members) {
        for (std::uint32_t u : members) {
            // Checked before u indexes counts. The filling pass below has no check of its own and
            // relies on this one.
            if (u >= n)
                return true;
            for (std::uint32_t v : members)
                counts[u] += (v != u) ? 1 : 0;
        }
        return false;
    });
    if (outside)
        return colouring_fault("a net's elements name its nodes");

    Neighbours result;
    result.start.assign(n + 1, 0);
    for (std::size_t u = 0; u < n; ++u)
        result.start[u + 1] = result.start[u] + counts[u];
    result.entries.resize(result.start[n]);
    // Write cursors, one per node. They are a copy because start must keep the list bounds for the
    // sorting pass.
    std::vector<std::size_t> fill(result.start.begin(), result.start.end() - 1);
    for_each_element(net, [&](std::span<const std::uint32_t> members) {
        for (std::uint32_t u : members) {
            for (std::uint32_t v : members) {
                if (v != u)
                    result.entries[fill[u]++] = v;
            }
        }
        return false;
    });

    // Sort each list and drop repeats, compacting the array in place.
    std::size_t write = 0;
    for (std::size_t u = 0; u < n; ++u) {
        const auto first = result.entries.begin() + static_cast<std::ptrdiff_t>(result.start[u]);
        const auto last = result.entries.begin() + static_cast<std::ptrdiff_t>(result.start[u + 1]);
        std::sort(first, last);
        const auto unique_end = std::unique(first, last);
        // Overwritten only after first and last were taken from the old value. start[u + 1] is
        // still the old offset when the next round reads it, and write never runs ahead of the
        // list being read.
        result.start[u] = write;
        write = static_cast<std::size_t>(
            std::copy(first, unique_end, result.entries.begin() + static_cast<std::ptrdiff_t>(write)) -
            result.entries.begin());
    }
    result.start[n] = write;
    result.entries.resize(write);
    return result;
}

}  // namespace

Result<NetColouring> colour_net(const RelaxNet& net, std::uint32_t last_colour) {
    const std::size_t n = net.node_count();
    if (n == 0)
        return colouring_fault("a net has nodes");
    TESK_TRY_ASSIGN(const Neighbours neighbours, build_neighbours(net));

    // Visit order: degree descending, then node index ascending.
    std::vector<std::uint32_t> visit(n);
    for (std::size_t u = 0; u < n; ++u)
        visit[u] = static_cast<std::uint32_t>(u);
    // The index breaks ties, so the order is total and the same net always gets the same
    // colouring, although std::sort isn't stable.
    std::sort(visit.begin(), visit.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::size_t da = neighbours.of(a).size();
        const std::size_t db = neighbours.of(b).size();
        return da != db ? da > db : a < b;
    });

    // One byte per colour, emptied (not freed) from node to node. A node's colour is at most
    // its degree, so only the colours 0 to degree need a mark.
    std::vector<std::uint32_t> colour(n, k_uncoloured);
    std::vector<std::uint8_t> taken;
    std::uint32_t highest = 0;
    for (std::uint32_t u : visit) {
        const auto around = neighbours.of(u);
        // A node with d neighbours has d + 1 slots and marks at most d of them, so the search
        // below always finds a free one.
        taken.assign(around.size() + 1, 0);
        for (std::uint32_t v : around) {
            // A neighbour's colour above the degree would index past taken and can't be the answer
            // anyway. With two neighbours coloured 0 and 5, only 0 is marked and the node takes 1.
            if (colour[v] != k_uncoloured && colour[v] <= around.size())
                taken[colour[v]] = 1;
        }
        const auto free = static_cast<std::uint32_t>(std::find(taken.begin(), taken.end(), 0) - taken.begin());
        if (free > last_colour) {
            return Error(ErrorKind::refused,
                         "relax colouring: node " + std::to_string(u) + " needs colour " + std::to_string(free));
        }
        colour[u] = free;
        highest = std::max(highest, free);
    }

    NetColouring result;
    result.colours.resize(n);
    for (std::size_t u = 0; u < n; ++u) {
        if (colour[u] == k_uncoloured)
            return colouring_fault("every node is visited");
        // The narrowing loses nothing as long as last_colour is at most 65535, since no colour
        // above last_colour gets this far.
        result.colours[u] = static_cast<std::uint16_t>(colour[u]);
    }

    // Order by colour, then node index (a counting sort keeps the index order), and the
    // slice of each colour.
    const std::size_t colours = std::size_t{highest} + 1;
    // Counts go one slot up so that the running sum turns them into starts. Colours {0, 1, 0} give
    // first = {0, 2, 3}, the ranges [0, 2) and [2, 3), and the order 0, 2, 1.
    std::vector<std::uint32_t> first(colours + 1, 0);
    for (std::uint32_t c : colour)
        ++first[c + 1];
    for (std::size_t c = 0; c < colours; ++c)
        first[c + 1] += first[c];
    // Taken before order is filled, because filling moves the starts in first forward.
    result.ranges.resize(colours);
    for (std::size_t c = 0; c < colours; ++c)
        result.ranges[c] = {first[c], first[c + 1]};
    result.order.resize(n);
    for (std::size_t u = 0; u < n; ++u)
        result.order[first[colour[u]]++] = static_cast<std::uint32_t>(u);
    return result;
}

std::optional<std::vector<std::uint32_t>> find_colour_clash(const RelaxNet& net,
                                                            std::span<const std::uint16_t> colours) {
    std::optional<std::vector<std::uint32_t>> clash;
    for_each_element(net, [&](std::span<const std::uint32_t> members) {
        for (std::size_t i = 0; i < members.size(); ++i) {
            for (std::size_t j = i + 1; j < members.size(); ++j) {
                const std::uint32_t a = members[i];
                const std::uint32_t b = members[j];
                // An element may name a node twice; a node doesn't clash with itself.
                if (a == b)
                    continue;
                // The bounds tests come first, so colours is never read past its end.
                if (a >= colours.size() || b >= colours.size() || colours[a] == colours[b]) {
                    // Copied, because members can view a local array of for_each_element that is
                    // gone once the visit is over.
                    clash.emplace(members.begin(), members.end());
                    return true;
                }
            }
        }
        return false;
    });
    return clash;
}

}  // namespace tesk::relax
