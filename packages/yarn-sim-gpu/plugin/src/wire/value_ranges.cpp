#include "wire/value_ranges.h"

#include <cmath>
#include <limits>
#include <string>

#include "tesk/number_text.h"

namespace tesk::yarn_sim {
namespace {

constexpr double k_unbounded = std::numeric_limits<double>::infinity();

// A range of finite numbers, closed or open at either end ("above lo", "below hi"); `whole`
// for the u32 ops. Every number the wire reads is checked against one.
struct Range {
    double lo;
    double hi;
    bool above_lo = false;
    bool whole = false;
    bool below_hi = false;

    bool holds(double v) const {
        return std::isfinite(v) && (above_lo ? v > lo : v >= lo) && (below_hi ? v < hi : v <= hi);
    }
    std::string rule() const {
        const std::string kind = whole ? "a whole number" : "a finite number";
        if (std::isinf(lo) && std::isinf(hi))
            return kind;
        if (std::isinf(hi))
            return kind + (above_lo ? " above " : " from ") + plain_decimal(lo) + (above_lo ? "" : " up");
        if (above_lo)
            return kind + " above " + plain_decimal(lo) + (below_hi ? " and below " : " and at most ") +
                   plain_decimal(hi);
        return kind + " from " + plain_decimal(lo) + " to " + plain_decimal(hi);
    }
};

std::string input_text(std::string_view name) { return "The simulation's input " + std::string(name); }

std::optional<sim::SimError> check_list(const std::vector<float>& values, std::string_view name, Range range) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!range.holds(values[i]))
            return sim::plain_error(input_text(name) + " holds " + plain_decimal_f32(values[i]) + " at " +
                                    std::to_string(i) + "; it must be " + range.rule() + ".");
    }
    return std::nullopt;
}

std::optional<sim::SimError> check_number(double value, std::string_view name, Range range) {
    if (range.holds(value))
        return std::nullopt;
    return sim::plain_error(input_text(name) + " is " + plain_decimal(value) + "; it must be " + range.rule() + ".");
}

// Positions in metres (squares of them stay far inside f32); stiffnesses and weights per yarn
// as the page works them out. Radii, frictions, tensions and rest scales take the engine's own
// rules, so that no value the engine would refuse reaches the simulation's thread (whose
// refusals of a description end the thread); how the lists agree with each other stays the
// engine's check.
constexpr Range k_finite{-k_unbounded, k_unbounded};
constexpr Range k_position{-1e6, 1e6};
constexpr Range k_radius{0, 1e6, true};
constexpr Range k_stretch_stiffness{0, 1e9, true};
constexpr Range k_bend_stiffness{0, 1e6};
constexpr Range k_yarn_friction{0, k_unbounded};
constexpr Range k_tension{0, 0.95};
constexpr Range k_linear_density{0, 1000, true};
constexpr Range k_rest_scale{0, 5, true, false, true};
constexpr Range k_rest_scale_min{0, 1, true, false, true};
constexpr Range k_friction_stiffness{0, 1e7};
// The mass factor spans many orders with the panel's mass, stiffness and step: finite only.
constexpr Range k_mass_inflation{0, k_unbounded, true};

// The op's range, or nothing for the ops whose values the engine checks itself.
std::optional<Range> op_range(OpKind kind) {
    switch (kind) {
        case OpKind::set_total_steps:
            return Range{0, k_most_total_steps, false, true};
        case OpKind::set_num_iterations:
            return Range{1, k_most_iterations, false, true};
        case OpKind::set_detection_period:
            return Range{0, 20, false, true};
        case OpKind::set_timestep:
            return Range{0, 0.01, true};
        case OpKind::set_k_friction:
            return k_friction_stiffness;
        case OpKind::set_drag:
            return Range{0, 1e12};
        case OpKind::set_k_collision:
            return Range{0, 1000, true};
        case OpKind::set_barrier_thickness_multiplier:
            return Range{0, 10, true};
        case OpKind::set_hard_core_fraction:
            return Range{0, 0.95};
        case OpKind::set_detection_scaler:
            // 1 itself passes: the step refuses it with contacts on, as a fault of its own.
            return Range{1, 10};
        case OpKind::set_acceleration_ratio:
            return Range{0, 10, true};
        case OpKind::set_collisions_enabled:
        case OpKind::set_collision_radius_scale:
        case OpKind::configure_render_vert_data:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

std::optional<sim::SimError> check_init_values(const sim::YarnSimInit& init) {
    const struct {
        const std::vector<float>* values;
        std::string_view name;
        Range range;
    } lists[] = {
        {&init.positions, "positions", k_position},
        {&init.radii_per_curve, "radiiPerCurve", k_radius},
        {&init.kss_per_curve, "kssPerCurve", k_stretch_stiffness},
        {&init.kbt_per_curve, "kbtPerCurve", k_bend_stiffness},
        {&init.friction_per_curve, "frictionPerCurve", k_yarn_friction},
        {&init.tension_per_curve, "tensionPerCurve", k_tension},
        {&init.linear_density_per_curve, "linearDensityPerCurve", k_linear_density},
        {&init.rest_scale, "restScale", k_rest_scale},
        {&init.rest_scale_min, "restScaleMin", k_rest_scale_min},
    };
    for (const auto& list : lists)
        if (auto refused = check_list(*list.values, list.name, list.range))
            return refused;
    if (auto refused = check_number(init.k_friction, "kFriction", k_friction_stiffness))
        return refused;
    return check_number(init.mass_inflation, "massInflation", k_mass_inflation);
}

std::optional<sim::SimError> check_op_value(const Op& op) {
    const std::optional<Range> range = op_range(op.kind);
    if (!range)
        return std::nullopt;
    double value = 0;
    if (const auto* n = std::get_if<std::uint32_t>(&op.value))
        value = *n;
    else if (const auto* x = std::get_if<double>(&op.value))
        value = *x;

    if (range->holds(value))
        return std::nullopt;
    return sim::plain_error("The simulation's setting " + std::string(op_name(op.kind)) + " is " +
                            plain_decimal(value) + "; it must be " + range->rule() + ".");
}

std::optional<sim::SimError> check_finite_list(const std::vector<float>& values, std::string_view name) {
    return check_list(values, name, k_finite);
}

}  // namespace tesk::yarn_sim
