// SimError: the engine's one refusal record. A finished sentence for the user, where the
// trouble lies (label), what the user can do (action) and, for the conditions the page treats
// specially, a condition code with named values. The engine never formats errors for a wire;
// the plug-in turns a SimError into its rejection without changing the texts.
//
// Faults that are not the user's (a broken expectation, a failed device wait) are not
// SimError values; see sim_result.h. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiers/memory_tier.h"

namespace tesk::sim {

enum class SimLabel : std::uint8_t { graphics_device = 0, app = 1 };
enum class SimAction : std::uint8_t { report = 0, reload = 1, new_device = 2 };

// "Graphics device" / "App".
std::string_view label_text(SimLabel label);
// "report" / "reload" / "new-device".
std::string_view action_text(SimAction action);

struct SimValue {
    std::string name;  // camelCase
    std::string text;  // as the message shows it

    bool operator==(const SimValue&) const = default;
};

struct SimErrorDetail {
    std::string condition;  // snake_case
    std::vector<SimValue> values;
};

class SimError {
public:
    SimError(std::string message, std::optional<SimErrorDetail> detail, SimLabel label, SimAction action);

    const std::string& message() const { return m_message; }
    const std::optional<SimErrorDetail>& detail() const { return m_detail; }
    SimLabel label() const { return m_label; }
    SimAction action() const { return m_action; }

private:
    std::string m_message;
    std::optional<SimErrorDetail> m_detail;
    SimLabel m_label;
    SimAction m_action;
};

// A message alone: no detail, label app, action report. Every validation refusal.
SimError plain_error(std::string sentence);

// The conditions, one constructor each, taking the values of its row in order. Reasons are
// tidied here (tidy_reason), once, and the same text fills the value and the message.
SimError no_adapter_reason(std::string_view reason);
SimError open_failed(MemoryTier tier, std::string_view reason);
SimError tier_differs(MemoryTier granted, MemoryTier asked);
SimError tier_unsupported(MemoryTier supported, MemoryTier asked, std::uint64_t storage_binding, std::uint64_t buffer);
SimError adapter_too_small(std::uint64_t storage_buffers, std::uint64_t work_group, std::uint64_t invocations);
SimError read_failed(std::string_view what, std::string_view reason);
SimError relax_too_large(std::uint64_t bytes, std::uint64_t limit);
// A cloth quad whose contact gather would walk more than `cells` grid cells (the settle
// stops rather than keep the device busy): the fabric's layout, so label app, action report.
SimError relax_quad_too_wide(std::uint32_t node, std::uint32_t cells);
// Only the page's build meets these: an error the device reported on its own, as
// device_error_on {adapter, reason}, or device_error {reason} when there is no adapter text.
SimError device_error(std::string_view adapter, std::string_view reason);

// Another component's error text made fit to sit inside a sentence: Unicode white space off
// both ends, then every final full stop (white space before a removed stop stays).
std::string tidy_reason(std::string_view text);

}  // namespace tesk::sim
