// libFuzzer target: any bytes through the relax-net reader; a net it accepts is coloured
// and the colouring checked. The sanitizers catch reads or writes outside a buffer; a
// colouring that breaks its own rules traps.
#include <cstddef>
#include <cstdint>
#include <span>

#include "colour/net_colouring.h"
#include "net/relax_net_reader.h"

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
    return 0;
}
