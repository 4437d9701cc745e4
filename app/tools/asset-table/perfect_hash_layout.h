// Places the keys of the embedded asset table into a perfect hash: every key gets a slot of
// its own, found at run time by two hashes (app/src/asset_key_hash.h) and no probing.
#pragma once

#include "tesk/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::app::tools {

struct PerfectHashLayout {
    std::vector<std::uint64_t> bucket_seeds;  // per bucket, the seed that places its keys
    std::vector<std::uint32_t> slot_entries;  // per slot, the index of the key that sits there
};

// One slot per key. Fails only when no seed within the search bound separates a bucket's keys,
// which for distinct keys and this hash does not happen at the table's sizes.
Result<PerfectHashLayout> layout_perfect_hash(const std::vector<std::string>& keys);

}  // namespace tesk::app::tools
