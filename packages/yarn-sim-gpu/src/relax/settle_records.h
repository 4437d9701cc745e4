// The settle's two uniform records as the passes read them: Params (written once at
// creation) and Colour (one per colour range). Their WGSL twins live in the host records
// prelude; the unit tests hold the two to each other.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpu/record_bytes.h"

namespace tesk::sim {

struct U32x4 {
    std::uint32_t x = 0, y = 0, z = 0, w = 0;
};
struct F32x4 {
    float x = 0, y = 0, z = 0, w = 0;
};

// Counts, list offsets into the topology, rest and contact words, and the constants.
struct RelaxParams {
    U32x4 counts;   // N, S, Q, T
    U32x4 counts2;  // K, C, L, W
    U32x4 topo_a;   // springs, quads, struts, stacks
    U32x4 topo_b;   // element starts, element items, exclusion starts, exclusion items
    U32x4 topo_c;   // colour order, begin-frame threads
    U32x4 rest_a;   // spring rests, rest areas, quad thicknesses, rest bends
    U32x4 rest_b;   // bend stiffnesses, stack offsets; in live: strut rests, stack lifts
    F32x4 k_a;      // stretch, normalised shear, wale, area
    F32x4 k_b;      // contact, stack, limit, stretch limit
    F32x4 k_c;      // compress floor, row height, lift speed, tolerance
    F32x4 k_d;      // sweep cap, contact reach, singular ratio, contact grid cell edge
    U32x4 frame;    // max frames
    U32x4 grid;     // H, P, C, contacts on
    U32x4 lists;    // spare N words (the first: a failed sweep to restore), node first, quad first, pool
    U32x4 lists2;   // unused
};
static_assert(sizeof(RelaxParams) == 240);

struct RelaxColour {
    U32x4 range;  // start, end of the colour's slice of the colour order, the previous colour's
                  // start; 1 when the sweep reads xnew and writes pos
};
static_assert(sizeof(RelaxColour) == 16);

}  // namespace tesk::sim
