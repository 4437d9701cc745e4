// WireError: the rejection value of a command that fails after its arguments were read.
// A JSON object with message, simLabel and simAction, plus simCondition and simValues when
// the engine's error has a condition (never written as null); members, and those of
// simValues, in the byte order of their names. Pure; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

#include "errors/sim_error.h"

namespace tesk::yarn_sim {

struct WireError {
    std::string message;
    std::string sim_label;
    std::string sim_action;
    std::optional<std::string> sim_condition;
    std::optional<std::map<std::string, std::string>> sim_values;
};

WireError wire_error_from_sim_error(sim::SimError error);

// nlohmann::json keeps object members sorted by name, which is the order wanted.
nlohmann::json write_wire_error(const WireError& error);

}  // namespace tesk::yarn_sim
