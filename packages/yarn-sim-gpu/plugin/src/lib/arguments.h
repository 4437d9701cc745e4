// The plug-in's own kinds of argument, read through the host's one argument reader
// (host/arguments.h): `apply`'s list of ops and a memory tier's text. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "errors/sim_result.h"
#include "host/command.h"
#include "tiers/memory_tier.h"
#include "tesk/result.h"
#include "wire/ops.h"

namespace tesk::yarn_sim {

// The ops list, refused with "invalid args `{key}` for command `{command}`: {detail}". Read
// from the call's own text (Invocation::header_text), so that its records keep their
// members in order and a repeated "op" or "value" is seen.
Result<std::vector<Op>> ops_argument(const host::Invocation& call, std::string_view key);

// The value of the call's header `name` (names compared in lower case): the first of that
// name in the call's own text, where the host's header map keeps one of them; nothing when
// there is none.
std::optional<std::string> first_header(const host::Invocation& call, std::string_view name);

// "default" is tier 0, "mid" tier 1; any other text is refused with a plain error.
sim::SimResult<sim::MemoryTier> parse_memory_tier(const std::string& text);

}  // namespace tesk::yarn_sim
