/*
 * Spreads the keys over buckets with one hash, then tries seeds for each bucket until a second,
 * seeded hash sends its keys to different free slots. Slots claimed by earlier buckets are never
 * given up, so the order of the buckets matters.
 */
#include "perfect_hash_layout.h"

#include "asset_key_hash.h"

#include <algorithm>
#include <numeric>

namespace tesk::app::tools {
namespace {

// About four keys a bucket keeps the seed search short and the seed table small.
constexpr std::size_t k_keys_per_bucket = 4;
constexpr std::uint64_t k_seed_limit = 1u << 24;

}  // namespace

Result<PerfectHashLayout> layout_perfect_hash(const std::vector<std::string>& keys) {
    const std::size_t slot_count = keys.size();
    // Rounds up, so 9 keys give (9 + 3) / 4 = 3 buckets; an empty key list still gets one.
    const std::size_t bucket_count = std::max<std::size_t>(1, (slot_count + k_keys_per_bucket - 1) / k_keys_per_bucket);
    std::vector<std::vector<std::uint32_t>> buckets(bucket_count);
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        buckets[asset_bucket_of(keys[i], bucket_count)].push_back(i);

    // The fullest buckets first, while most slots are still free.
    std::vector<std::size_t> order(bucket_count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return buckets[a].size() > buckets[b].size(); });

    constexpr std::uint32_t k_free = UINT32_MAX;
    PerfectHashLayout layout{std::vector<std::uint64_t>(bucket_count, 0),
                             std::vector<std::uint32_t>(slot_count, k_free)};
    std::vector<std::uint64_t> taken;
    for (const std::size_t bucket : order) {
        if (buckets[bucket].empty())
            continue;
        bool placed = false;
        // Starts at 1, so a seed of 0 in the result marks a bucket without keys. Two equal keys
        // collide under every seed and end in the error below.
        for (std::uint64_t seed = 1; seed < k_seed_limit && !placed; ++seed) {
            taken.clear();
            placed = true;
            for (const std::uint32_t key : buckets[bucket]) {
                const std::uint64_t slot = asset_slot_of(keys[key], seed, slot_count);
                // The bucket's own slots are kept in taken until the whole bucket fits, so a seed
                // that fails leaves slot_entries untouched.
                if (layout.slot_entries[slot] != k_free || std::find(taken.begin(), taken.end(), slot) != taken.end()) {
                    placed = false;
                    break;
                }
                taken.push_back(slot);
            }
            if (placed) {
                layout.bucket_seeds[bucket] = seed;
                // The slots were pushed in key order, so taken[i] belongs to the bucket's i-th
                // key.
                for (std::size_t i = 0; i < taken.size(); ++i)
                    layout.slot_entries[taken[i]] = buckets[bucket][i];
            }
        }
        if (!placed)
            return Error(ErrorKind::internal, "no seed separates the asset keys of bucket " + std::to_string(bucket) +
                                                  ", starting with " + keys[buckets[bucket].front()]);
    }
    return layout;
}

}  // namespace tesk::app::tools
