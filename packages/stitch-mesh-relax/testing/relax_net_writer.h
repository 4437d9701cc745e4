// Writes relax nets in the binary format, and makes valid ones of any size. The application
// never writes the format; tests, the fuzzer's seeds and the benchmark do.
#pragma once

#include <cstdint>
#include <vector>

#include "net/relax_net.h"

namespace tesk::relax::testing {

// The blob of a net, its counts taken from the list lengths.
std::vector<std::uint8_t> write_relax_net(const RelaxNet& net);

// Overwrites four bytes of a blob (little-endian), to make a header lie.
void patch_u32(std::vector<std::uint8_t>& blob, std::size_t offset, std::uint32_t value);

// Header offsets of the counts.
inline constexpr std::size_t k_offset_version = 5;
inline constexpr std::size_t k_offset_nodes = 9;
inline constexpr std::size_t k_offset_springs = 13;
inline constexpr std::size_t k_offset_quads = 17;
inline constexpr std::size_t k_offset_struts = 21;
inline constexpr std::size_t k_offset_stacks = 25;

// One node at the origin, mass and thickness 1, every constant 1, one sweep, one frame:
// the smallest net that passes every check (129 bytes).
RelaxNet one_node_net();

// A valid cloth of columns x rows nodes on a unit grid: springs along rows and columns
// (the first half strain-limited and width-floored), one cloth quad per cell, a strut up
// every column through each three rows (every other one with a bend stiffness), and a
// stack on every 16th cell.
RelaxNet cloth_net(std::uint32_t columns, std::uint32_t rows);

}  // namespace tesk::relax::testing
