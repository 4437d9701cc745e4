// The ranges the numbers of the wire records must lie in: every field of `create`'s init
// record, and the value of every op of `apply`. The readers take numbers as they stand (their
// texts are the deserializer's); these checks come after them, so that a record from anywhere
// but the page's own panel cannot run a simulation over non-finite numbers or for ever. The
// bounds are what the panel can send, with the page's own scaling of them (contact
// stiffnesses by the subdivision, drag from the damping and the yarn's slowest mode), and
// generous beyond that where the page derives a value. Each refusal is a plain SimError that
// names the field and the value. Pure; any thread.
#pragma once

#include <optional>

#include "errors/sim_error.h"
#include "init/yarn_sim_init.h"
#include "wire/ops.h"

namespace tesk::yarn_sim {

// The most steps a run may ask (the panel's Total Steps) and solver iterations a step.
inline constexpr std::uint32_t k_most_total_steps = 100'000;
inline constexpr std::uint32_t k_most_iterations = 100;

// "The simulation's input {name} holds {value} at {index}; it must be {rule}." for a list,
// "The simulation's input {name} is {value}; it must be {rule}." for a number.
std::optional<sim::SimError> check_init_values(const sim::YarnSimInit& init);

// "The simulation's setting {op} is {value}; it must be {rule}." configureRenderVertData's
// arrays are checked once decoded (check_finite_list); setCollisionRadiusScale and the chart
// scale keep the engine's own refusals, which leave the simulation as it was.
std::optional<sim::SimError> check_op_value(const Op& op);

// Every value finite: "The simulation's input {name} holds {value} at {index}; it must be a
// finite number."
std::optional<sim::SimError> check_finite_list(const std::vector<float>& values, std::string_view name);

}  // namespace tesk::yarn_sim
