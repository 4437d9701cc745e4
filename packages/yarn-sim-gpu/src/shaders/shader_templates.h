// How the simulation's WGSL module texts are put together: preludes joined to a pass body,
// and the placeholders of the two template texts filled. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "tesk/result.h"
#include "tiers/memory_tier.h"

namespace tesk::sim {

// The six tier-dependent constants of the 32-bit collision word: one side bit, DIST_BITS
// distance bits and SEG_BITS segment-id bits.
struct ShaderTemplateValues {
    std::uint32_t seg_bits = 0;    // 19 + tier index
    std::uint32_t seg_mask = 0;    // 2^SEG_BITS - 1, also the largest segment count
    std::uint32_t dist_shift = 0;  // SEG_BITS
    std::uint32_t dist_bits = 0;   // 31 - SEG_BITS
    std::uint32_t dist_mask = 0;   // 2^DIST_BITS - 1
    std::uint32_t dist_scale = 0;  // DIST_MASK

    bool operator==(const ShaderTemplateValues&) const = default;
};

ShaderTemplateValues shader_template_values(MemoryTier tier);

// A line feed, then each piece followed by one line feed, then the body; nothing inside the
// texts is changed.
std::string assemble_shader(std::span<const std::string_view> pieces, std::string_view body);

// Every occurrence of key (braces included), scanned left to right without overlap, becomes
// the value's decimal digits.
std::string fill_placeholder(std::string_view text, std::string_view key, std::uint32_t value);

// The collision-key prelude with its six placeholders filled.
std::string collision_key_prelude(const ShaderTemplateValues& values);

// Whether text contains the stored text, every placeholder {{...}} in it standing for one or
// more decimal digits: how a stored text, filled or not, shows inside a module text.
bool contains_stored_text(std::string_view text, std::string_view stored);

// The SimParams prelude and the quaternion pass of one parity. A parity other than 0 or 1 is
// the fault "quaternion pass parity must be 0 or 1, got {parity}".
Result<std::string> quaternion_source(std::uint32_t parity);

}  // namespace tesk::sim
