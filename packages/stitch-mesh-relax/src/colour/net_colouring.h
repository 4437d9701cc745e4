// The settle's node colouring: no two nodes that act on each other through an element share
// a colour, so all nodes of one colour can be solved at once on the GPU. A greedy colouring
// that visits the best-connected nodes first, and the check of a colouring against the
// net's elements. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "net/relax_net.h"
#include "tesk/result.h"

namespace tesk::relax {

struct NetColouring {
    std::vector<std::uint16_t> colours;                           // per node, from 0
    std::vector<std::uint32_t> order;                             // nodes by colour, then by index
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;  // per colour: [start, end) of order
};

// The last colour a u16 colour can take.
inline constexpr std::uint32_t k_last_colour = 65535;

// Greedy by degree (highest first), then node index (lowest first); each node takes the
// smallest colour none of its coloured neighbours has. A node that would need a colour
// above last_colour fails with "relax colouring: node {} needs colour {}". last_colour is
// lowered only by tests.
Result<NetColouring> colour_net(const RelaxNet& net, std::uint32_t last_colour = k_last_colour);

// The members of the first element with two different nodes of the same colour, in their
// own order; nothing when the colouring holds. A member without a colour (an index past
// the list) makes its element the answer too.
std::optional<std::vector<std::uint32_t>> find_colour_clash(const RelaxNet& net,
                                                            std::span<const std::uint16_t> colours);

}  // namespace tesk::relax
