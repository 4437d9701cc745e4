/*
 * Builds the engine's refusals. Most constructors hand a sentence pattern and a list of named
 * values to condition(), which fills the pattern and stores the same values as the error's detail,
 * so message and detail cannot drift apart. Reasons from other components pass through tidy_reason
 * first, because the patterns supply their own final full stop. That trimming works on UTF-8 code
 * points, using the decoding helpers below. Nothing here keeps shared state.
 */
#include "errors/sim_error.h"

#include <utility>

namespace tesk::sim {
namespace {

// Fills each "{}" of the template, in order, with the value texts; the value list and the
// message therefore always agree.
std::string fill(std::string_view pattern, const std::vector<SimValue>& values) {
    std::string out;
    std::size_t next = 0;
    std::size_t at = 0;
    while (true) {
        const std::size_t hole = pattern.find("{}", at);
        // Stops at the last hole or the last value, whichever comes first: holes left over stay in
        // the text as "{}", and surplus values are not shown.
        if (hole == std::string_view::npos || next == values.size()) {
            out += pattern.substr(at);
            return out;
        }
        out += pattern.substr(at, hole - at);
        out += values[next++].text;
        // The search goes on in the pattern after the hole, so a "{}" inside a value's own text is
        // never filled.
        at = hole + 2;
    }
}

// The order of values must match the order of the holes, since names play no part in filling.
SimError condition(std::string_view code, std::string_view pattern, std::vector<SimValue> values, SimAction action) {
    // The message is made before the values are moved into the detail; the other way round it
    // would be filled from an emptied list.
    std::string message = fill(pattern, values);
    return SimError(std::move(message), SimErrorDetail{std::string(code), std::move(values)}, SimLabel::graphics_device,
                    action);
}

SimValue value(std::string name, std::string text) { return {std::move(name), std::move(text)}; }

SimValue tier_value(std::string name, MemoryTier tier) { return {std::move(name), std::string(tier_text(tier))}; }

SimValue count_value(std::string name, std::uint64_t count) { return {std::move(name), std::to_string(count)}; }

// Decodes one UTF-8 sequence starting at text[i]; answers the code point and its length, or
// length 0 for a byte that starts no valid sequence.
struct CodePoint {
    char32_t code = 0;
    std::size_t length = 0;
};

// Needs i < text.size(), as the lead byte is read unchecked. The lead byte's high bits give the
// length and its low bits start the code.
CodePoint decode_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07u;
    } else
        return {};
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (text.size() - i < length)
        return {};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return {};
        // Each continuation byte adds six bits. For C2 A0 the lead gives 2, and (2 << 6) | 0x20 =
        // 0xA0, the no-break space.
        code = (code << 6) | (byte(i + k) & 0x3Fu);
    }
    return {code, length};
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Length in bytes of the white space at the start of text.
std::size_t leading_white_space(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const CodePoint cp = decode_at(text, i);
        // A byte that does not decode counts as text, so trimming stops there and the byte is
        // kept.
        if (cp.length == 0 || !is_white_space(cp.code))
            break;
        i += cp.length;
    }
    return i;
}

// Length in bytes of the white space at the end of text: the last code point is found by
// stepping back over continuation bytes.
std::size_t trailing_white_space(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = end - 1;
        // Steps back at most three bytes, since the longest sequence has four.
        while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const CodePoint cp = decode_at(text, start);
        // The decoded sequence must end exactly at end. For "a" followed by a stray byte 80, start
        // lands on the "a", whose length 1 is not 2, so nothing is trimmed.
        if (cp.length != end - start || !is_white_space(cp.code))
            break;
        end = start;
    }
    return text.size() - end;
}

}  // namespace

std::string_view label_text(SimLabel label) { return label == SimLabel::graphics_device ? "Graphics device" : "App"; }

std::string_view action_text(SimAction action) {
    switch (action) {
        case SimAction::report:
            return "report";
        case SimAction::reload:
            return "reload";
        case SimAction::new_device:
            return "new-device";
    }
    // Reached only by a value outside the enum, which is treated as a report.
    return "report";
}

SimError::SimError(std::string message, std::optional<SimErrorDetail> detail, SimLabel label, SimAction action)
    : m_message(std::move(message)), m_detail(std::move(detail)), m_label(label), m_action(action) {}

SimError plain_error(std::string sentence) {
    return SimError(std::move(sentence), std::nullopt, SimLabel::app, SimAction::report);
}

SimError no_adapter_reason(std::string_view reason) {
    return condition("no_adapter_reason", "No graphics adapter is available: {}.",
                     {value("reason", tidy_reason(reason))}, SimAction::reload);
}

SimError open_failed(MemoryTier tier, std::string_view reason) {
    return condition("open_failed", "The graphics device could not be opened at memory tier {}: {}.",
                     {tier_value("tier", tier), value("reason", tidy_reason(reason))}, SimAction::reload);
}

// Granted comes before asked in the parameters, the sentence and the values; two swapped tiers
// would still compile and read well.
SimError tier_differs(MemoryTier granted, MemoryTier asked) {
    return condition("tier_differs",
                     "The graphics device gave memory tier {}, and the simulation was set up for "
                     "tier {} at startup.",
                     {tier_value("granted", granted), tier_value("asked", asked)}, SimAction::reload);
}

SimError tier_unsupported(MemoryTier supported, MemoryTier asked, std::uint64_t storage_binding, std::uint64_t buffer) {
    return condition("tier_unsupported",
                     "The graphics adapter now supports memory tier {} only, and the simulation was "
                     "set up for tier {} at startup (largest storage binding {} bytes, largest "
                     "buffer {} bytes).",
                     {tier_value("supported", supported), tier_value("asked", asked),
                      count_value("storageBinding", storage_binding), count_value("buffer", buffer)},
                     SimAction::reload);
}

// Only what the adapter has becomes a value. The needed 8, 256 and 256 are fixed words of the
// sentence, so they must be edited here if the requirements change.
SimError adapter_too_small(std::uint64_t storage_buffers, std::uint64_t work_group, std::uint64_t invocations) {
    return condition("adapter_too_small",
                     "The graphics adapter is below what the simulation needs: it has {} storage "
                     "buffers per shader stage, a work group of {} and {} invocations per work "
                     "group, and the simulation needs 8, 256 and 256.",
                     {count_value("storageBuffers", storage_buffers), count_value("workGroup", work_group),
                      count_value("invocations", invocations)},
                     SimAction::new_device);
}

// Only the reason is tidied; what goes into the brackets exactly as given.
SimError read_failed(std::string_view what, std::string_view reason) {
    return condition("read_failed", "Results could not be read back from the graphics device ({}): {}.",
                     {value("what", std::string(what)), value("reason", tidy_reason(reason))}, SimAction::report);
}

SimError relax_too_large(std::uint64_t bytes, std::uint64_t limit) {
    return condition("relax_too_large",
                     "The fabric is too large for this graphics device to settle: it needs a buffer "
                     "of {} bytes, and the device binds {} bytes at most.",
                     {count_value("bytes", bytes), count_value("limit", limit)}, SimAction::new_device);
}

SimError relax_quad_too_wide(std::uint32_t node, std::uint32_t cells) {
    SimError error = condition("relax_quad_too_wide",
                               "The fabric could not be settled: a piece of its cloth at node {} spans more than {} "
                               "cells of the contact grid.",
                               {count_value("node", node), count_value("cells", cells)}, SimAction::report);
    // condition() labels everything as the graphics device, and SimError has no setters, so the
    // error is built again with the same message and detail under the app label.
    return SimError(error.message(), error.detail(), SimLabel::app, SimAction::report);
}

SimError device_error(std::string_view adapter, std::string_view reason) {
    // Without an adapter name a separate code and sentence are used, so the page gets no empty
    // adapter value and the text has no gap after "on".
    if (adapter.empty()) {
        return condition("device_error", "The graphics device reported an error: {}.",
                         {value("reason", tidy_reason(reason))}, SimAction::report);
    }
    return condition("device_error_on", "The graphics device reported an error on {}: {}.",
                     {value("adapter", std::string(adapter)), value("reason", tidy_reason(reason))}, SimAction::report);
}

// White space is trimmed once, before the stops, and not again after them: "done. ." becomes
// "done. " with its space and inner stop kept. Text of only white space or stops gives an empty
// string. The result is a copy, so it does not depend on the caller's buffer.
std::string tidy_reason(std::string_view text) {
    text.remove_prefix(leading_white_space(text));
    text.remove_suffix(trailing_white_space(text));
    while (!text.empty() && text.back() == '.')
        text.remove_suffix(1);
    return std::string(text);
}

}  // namespace tesk::sim
