// The hash of the embedded asset table's perfect-hash lookup. The generator
// (app/tools/asset-table) places every key with it when the program is built, and the generated
// lookup finds keys with it at run time, so both must include this one definition.
//
// Thread rule: pure computation; any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace tesk::app {

// FNV-1a over the key's bytes from a start that depends on `seed`, then a 64-bit finaliser so
// that nearby seeds give unrelated values.
constexpr std::uint64_t asset_key_hash(std::string_view key, std::uint64_t seed) {
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ (seed * 0x9e3779b97f4a7c15ULL);
    for (const char c : key) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return hash;
}

// Keys are spread over buckets by seed 0; each bucket's own seed then gives every key of the
// bucket a slot of its own.
constexpr std::uint64_t asset_bucket_of(std::string_view key, std::uint64_t bucket_count) {
    return asset_key_hash(key, 0) % bucket_count;
}

constexpr std::uint64_t asset_slot_of(std::string_view key, std::uint64_t bucket_seed, std::uint64_t slot_count) {
    return asset_key_hash(key, bucket_seed) % slot_count;
}

}  // namespace tesk::app
