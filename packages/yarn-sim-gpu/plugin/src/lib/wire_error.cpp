/*
 * Turns an engine error into the JSON record a page receives, first flattening label, action and
 * optional detail into plain strings, then writing the optional parts only when present.
 */
#include "lib/wire_error.h"

namespace tesk::yarn_sim {

WireError wire_error_from_sim_error(sim::SimError error) {
    WireError wire{error.message(), std::string(sim::label_text(error.label())),
                   std::string(sim::action_text(error.action())), std::nullopt, std::nullopt};
    if (const auto& detail = error.detail()) {
        wire.sim_condition = detail->condition;
        // Set even when the detail lists no values, so simValues is then written as an empty
        // object beside simCondition.
        auto& values = wire.sim_values.emplace();
        for (const sim::SimValue& value : detail->values)
            values[value.name] = value.text;  // a later pair of the same name wins
    }
    return wire;
}

nlohmann::json write_wire_error(const WireError& error) {
    nlohmann::json record = {
        {"message", error.message}, {"simLabel", error.sim_label}, {"simAction", error.sim_action}};
    if (error.sim_condition)
        record["simCondition"] = *error.sim_condition;
    if (error.sim_values)
        record["simValues"] = *error.sim_values;
    return record;
}

}  // namespace tesk::yarn_sim
