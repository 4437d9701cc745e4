// Contact detection of the CPU yarn simulation: a binary tree of segment boxes built by
// median partition and traversed against itself with an explicit stack of node pairs. Finds
// every pair of segments closer than the detection range (and farther than 0) that is not
// excluded as close neighbours on one curve; there is no cap per segment.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "yarn/vec.h"

namespace tesk::engine {

struct SearchSegment {
    std::uint32_t v0 = 0, v1 = 0;  // vertex indices (v0 is the first vertex)
    std::uint32_t curve = 0;
};

struct ContactPair {
    std::uint32_t i = 0, j = 0;  // segment indices, i < j
    float distance = 0;
};

// Segments of one curve whose first vertices are at most exclusion_gap apart are skipped.
std::vector<ContactPair> find_contacts(std::span<const V3f> positions, std::span<const SearchSegment> segments,
                                       float range, std::uint32_t exclusion_gap);

}  // namespace tesk::engine
