#include "lib/arguments.h"

#include "host/arguments.h"
#include "tesk/json_words.h"

namespace tesk::yarn_sim {

Result<std::vector<Op>> ops_argument(const host::Invocation& call, std::string_view key) {
    return host::read_argument(call, key, read_ops);
}

sim::SimResult<sim::MemoryTier> parse_memory_tier(const std::string& text) {
    if (text == "default")
        return sim::MemoryTier::default_tier;
    if (text == "mid")
        return sim::MemoryTier::mid_tier;
    return sim::plain_error("The memory tier is " + compact_json(nlohmann::json(text)) +
                            "; it must be \"default\" or \"mid\".");
}

}  // namespace tesk::yarn_sim
