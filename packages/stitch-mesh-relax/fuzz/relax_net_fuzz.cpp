// libFuzzer target: any bytes through the relax-net reader; a net it accepts is coloured
// and the colouring checked, then taken through settle creation's host half. The
// sanitizers catch reads or writes outside a buffer; a colouring that breaks its own rules,
// or settle tables that point outside themselves, trap.
#include <cstddef>
#include <cstdint>
#include <span>

#include "colour/net_colouring.h"
#include "net/relax_net_reader.h"
#include "relax/settle_tables.h"

namespace {

// The element and exclusion lists, the colour order and the list heads all lie where
// Params says, and every item names an element or node that exists.
bool tables_hold(const tesk::relax::RelaxNet& net, const tesk::sim::SettleTables& t) {
    const auto& p = t.params;
    const std::uint64_t n = net.node_count();
    if (t.topo.size() != std::uint64_t{p.topo_c.x} + n || t.pos.size() != 4 * n || t.prev.size() != 4 * n)
        return false;
    const std::uint64_t counts[4] = {net.springs.size(), net.quads.size(), net.struts.size(), net.stacks.size()};
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint32_t first = t.topo[p.topo_b.x + i], end = t.topo[p.topo_b.x + i + 1];
        if (first > end || std::uint64_t{p.topo_b.y} + end > p.topo_b.z)
            return false;
        for (std::uint32_t k = first; k < end; ++k) {
            const std::uint32_t item = t.topo[p.topo_b.y + k];
            const std::uint32_t kind = item >> 28;
            if (kind > 3 || ((item >> 3) & 0x1ffffff) >= counts[kind])
                return false;
        }
        const std::uint32_t xfirst = t.topo[p.topo_b.z + i], xend = t.topo[p.topo_b.z + i + 1];
        if (xfirst >= xend || std::uint64_t{p.topo_b.w} + xend > p.topo_c.x)
            return false;
        for (std::uint32_t k = xfirst; k < xend; ++k) {
            if (t.topo[p.topo_b.w + k] >= n || (k > xfirst && t.topo[p.topo_b.w + k - 1] >= t.topo[p.topo_b.w + k]))
                return false;
        }
    }
    return t.contact_bytes <= 134'217'728 &&
           std::uint64_t{p.lists.w} + 4 * std::uint64_t{p.grid.y} == t.contact_bytes / 4;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto net = tesk::relax::read_relax_net(std::span(data, size));
    if (!net.ok())
        return 0;
    const auto colouring = tesk::relax::colour_net(net.value());
    if (!colouring.ok())
        return 0;
    const auto& c = colouring.value();
    if (tesk::relax::find_colour_clash(net.value(), c.colours).has_value())
        __builtin_trap();
    if (c.order.size() != net.value().node_count() || c.ranges.empty() || c.ranges.back().second != c.order.size())
        __builtin_trap();
    const auto tables = tesk::sim::prepare_settle(net.value(), tesk::sim::MemoryTier::default_tier, 65'535);
    if (tables.ok() && !tables_hold(net.value(), tables.value()))
        __builtin_trap();
    return 0;
}
