/*
 * Builds WGSL module texts by plain string work: the tier's constants all follow from one bit
 * width, their decimal digits replace the placeholders of the stored templates, and the finished
 * preludes are joined in front of a pass body. contains_stored_text works the other way and
 * recognises a stored text inside a finished module, whatever digits were filled in.
 */
#include "shaders/shader_templates.h"

#include <algorithm>
#include <vector>

#include "shaders/stored_texts.h"

namespace tesk::sim {

ShaderTemplateValues shader_template_values(MemoryTier tier) {
    ShaderTemplateValues v;
    // The tier enters only here; the other five values follow from it. Tier index 0 gives 19
    // segment bits, mask 524287, 12 distance bits and mask 4095, and 1 + 12 + 19 fills the 32-bit
    // word.
    v.seg_bits = 19 + tier_index(tier);
    v.seg_mask = (1u << v.seg_bits) - 1;
    v.dist_shift = v.seg_bits;
    // Equals 31 - seg_bits while seg_bits is at most 31, because 31 has all five low bits set: 19
    // ^ 31 = 12.
    v.dist_bits = v.seg_bits ^ 31u;
    v.dist_mask = (1u << v.dist_bits) - 1;
    v.dist_scale = v.dist_mask;
    return v;
}

std::string assemble_shader(std::span<const std::string_view> pieces, std::string_view body) {
    std::string text = "\n";
    for (std::string_view piece : pieces) {
        text += piece;
        text += '\n';
    }
    text += body;
    return text;
}

std::string fill_placeholder(std::string_view text, std::string_view key, std::uint32_t value) {
    const std::string digits = std::to_string(value);
    std::string out;
    std::size_t at = 0;
    while (true) {
        // An empty key would match at every position without moving forward, so it counts as not
        // found and the text comes back unchanged.
        const std::size_t found = key.empty() ? std::string_view::npos : text.find(key, at);
        if (found == std::string_view::npos) {
            out += text.substr(at);
            return out;
        }
        out += text.substr(at, found - at);
        out += digits;
        // The search resumes behind the key in the source text, so inserted digits are not scanned
        // again.
        at = found + key.size();
    }
}

std::string collision_key_prelude(const ShaderTemplateValues& values) {
    std::string text(wgsl::collision_key_template());
    // Each key carries its braces, so none can match inside another and the order of the fills
    // does not matter.
    text = fill_placeholder(text, "{{SEG_MASK}}", values.seg_mask);
    text = fill_placeholder(text, "{{DIST_MASK}}", values.dist_mask);
    text = fill_placeholder(text, "{{DIST_SHIFT}}", values.dist_shift);
    text = fill_placeholder(text, "{{DIST_SCALE}}", values.dist_scale);
    text = fill_placeholder(text, "{{DIST_BITS}}", values.dist_bits);
    text = fill_placeholder(text, "{{SEG_BITS}}", values.seg_bits);
    return text;
}

bool contains_stored_text(std::string_view text, std::string_view stored) {
    // The literal runs between the placeholders; each later run must follow digits.
    std::vector<std::string_view> runs;
    for (std::size_t at = 0;;) {
        const std::size_t open = stored.find("{{", at);
        const std::size_t close = open == std::string_view::npos ? open : stored.find("}}", open + 2);
        if (close == std::string_view::npos) {
            runs.push_back(stored.substr(at));
            break;
        }
        // "a{{X}}b" yields the runs "a" and "b". At least one run is pushed in any case, which is
        // why runs[0] below exists; an unclosed "{{" stays literal text.
        runs.push_back(stored.substr(at, open - at));
        at = close + 2;
    }
    // A failed match retries from the next occurrence of the first run, since an earlier one may
    // be followed by different text.
    for (std::size_t start = text.find(runs[0]); start != std::string_view::npos;
         start = text.find(runs[0], start + 1)) {
        std::size_t at = start + runs[0].size();
        bool matches = true;
        for (std::size_t i = 1; matches && i < runs.size(); ++i) {
            // Takes as many digits as there are, so a run that follows a placeholder must not
            // itself begin with a digit. The min turns npos into the text's end.
            const std::size_t digits_end = std::min(text.find_first_not_of("0123456789", at), text.size());
            matches = digits_end > at && text.substr(digits_end).starts_with(runs[i]);
            at = digits_end + runs[i].size();
        }
        if (matches)
            return true;
    }
    return false;
}

Result<std::string> quaternion_source(std::uint32_t parity) {
    if (parity > 1) {
        return Error(ErrorKind::internal, "quaternion pass parity must be 0 or 1, got " + std::to_string(parity));
    }
    // Filled before joining, so the replacement touches the pass alone and not the prelude.
    const std::string pass = fill_placeholder(wgsl::quaternion_template(), "{{PASS_PARITY}}", parity);
    const std::string_view pieces[] = {wgsl::sim_params_prelude()};
    return assemble_shader(pieces, pass);
}

}  // namespace tesk::sim
