/*
 * Puts the page's rules around one yarn simulation: arguments are checked, then the instance's
 * state, and then the engine is called. Steps and read-backs come in halves, with the begin half
 * parking its work in m_chunk or m_read and setting the busy flag, and the end half clearing the
 * flag before it looks at anything else. Getters and finished reads both leave their list in
 * m_out, so each replaces what the other left there. Failures go out through fail or refuse, and
 * the callers see false or, for has_render_data, -1.
 */
#include "module/page_sim.h"

#include <cmath>
#include <utility>

#include "module/page_report.h"
#include "tesk/number_text.h"

namespace tesk::page {
namespace {

constexpr InstanceTexts k_texts{
    "The simulation was used after it was closed.",
    "The simulation was closed twice.",
    "{} was asked for while a step or a read was still running.",
    k_package_name,
};

// Tells set which check a plain number gets: check_count when count is true, check_finite
// otherwise.
struct SettingRule {
    std::string_view name;  // in words, for the refusals
    bool count;             // a whole number, else a finite one
};

// By sim::Setting; the switch and the radius scale have their own sentences.
constexpr SettingRule k_rules[] = {
    {"The total number of steps", true},
    {"The time step", false},
    {"The number of iterations", true},
    {"The friction stiffness", false},
    {"The drag", false},
    {"The contact stiffness", false},
    {"The barrier thickness", false},
    {"The hard core fraction", false},
    {"The detection period", true},
    {"Detection Scaler", false},
    {"The acceleration ratio", false},
    {"", false},
    {"", false},
};

std::string_view read_name(sim::ReadbackKind kind) {
    return kind == sim::ReadbackKind::positions ? "A read of the yarn's positions"
                                                : "A read of the yarn's orientations";
}

std::string_view read_closed(sim::ReadbackKind kind) {
    return kind == sim::ReadbackKind::positions
               ? "The simulation was closed while a read of the yarn's positions was running."
               : "The simulation was closed while a read of the yarn's orientations was running.";
}

}  // namespace

PageYarnSim::PageYarnSim() : PageInstance(k_texts) {}

bool PageYarnSim::build() {
    // The device is moved into the simulation rather than borrowed, so this instance no longer
    // holds it after the call.
    auto opened = take_opened();
    if (!opened)
        return fail(Error(ErrorKind::internal, "the simulation was built without a device"));
    auto sim = sim::create_simulation(std::move(*opened), m_init);
    // The description is emptied on failure too, so another attempt would have to fill it again
    // from the start.
    m_init = {};
    if (!sim.ok())
        return fail(sim.error());
    m_sim = std::move(sim).value();
    return true;
}

bool PageYarnSim::set(sim::Setting setting, double value) {
    const auto index = static_cast<std::size_t>(setting);
    if (setting == sim::Setting::collision_radius_scale) {
        // The engine's own check, on a copy: values are refused before the instance's state.
        sim::SimSettings probe;
        if (auto checked = sim::set_collision_radius_scale(probe, value); !checked.ok())
            return fail(checked.error());
    } else if (setting != sim::Setting::collisions_enabled) {
        // The row is picked by the enum's numeric value, so the table must keep the enum's order:
        // value 2 gives "The number of iterations", which must be a whole number. The rows with
        // empty names belong to the two settings that this branch leaves out.
        const SettingRule& rule = k_rules[index];
        if (auto refusal = rule.count ? check_count(rule.name, value) : check_finite(rule.name, value))
            return refuse(*refusal);
    }
    if (!check_usable())
        return false;
    if (auto set = sim::apply_setting(m_sim->settings, setting, value); !set.ok())
        return fail(set.error());
    return true;
}

bool PageYarnSim::step_begin(double steps) {
    if (auto refusal = check_count("The size of a step", steps))
        return refuse(*refusal);
    if (!check_usable() || !check_idle("A step"))
        return false;
    const sim::SimSettings& s = m_sim->settings;
    // Tested here and not in set because the rule joins two settings that may be changed in either
    // order. The negated comparison also refuses a NaN: 1 is refused, 1.05 passes.
    if (s.collisions_enabled && !(s.detection_scaler > 1)) {
        return refuse(sim::plain_error("Detection Scaler is " + plain_decimal(s.detection_scaler) +
                                       "; it must be above 1 while contacts are on."));
    }
    auto chunk = sim::record_chunk(*m_sim, static_cast<std::uint32_t>(steps));
    if (!chunk.ok())
        return fail(chunk.error());
    m_chunk = std::move(chunk).value();
    set_busy(true);
    return true;
}

bool PageYarnSim::step_end() {
    // Clearing busy first means that each way out below, failures included, leaves the instance
    // idle.
    set_busy(false);
    std::optional<sim::ChunkInFlight> chunk = std::move(m_chunk);
    m_chunk.reset();
    // Looked at before check_usable so that a close during the step is reported with this
    // sentence.
    if (destroyed())
        return closed_while("The simulation was closed while a step was running.");
    if (!check_usable())
        return false;
    if (!chunk)
        return fail(Error(ErrorKind::internal, "a step ended that had not begun"));
    auto result = sim::collect_chunk(*m_sim, std::move(*chunk));
    if (!result.ok())
        return fail(result.error());
    const sim::YarnSimStepResult& r = result.value();
    // The line's last character is cut off before logging. For an empty line the count would wrap
    // to the largest value, which substr clamps, giving an empty view.
    if (const auto line = sim::dropped_branches_line(r))
        log_line(std::string_view(*line).substr(0, line->size() - 1));
    // A value's position is its only label for the reader of step_result. Leaving an entry out
    // would still compile, shifting the later values down and putting a zero at the end.
    m_result = {static_cast<double>(r.steps_completed),
                static_cast<double>(r.total_steps),
                r.energy,
                r.max_displacement,
                r.converged ? 1.0 : 0.0,
                static_cast<double>(r.n_verts),
                static_cast<double>(r.n_segs),
                r.n_contacts,
                static_cast<double>(r.collision_overflow_entries),
                static_cast<double>(r.lbvh_stack_drop_entries),
                static_cast<double>(r.lbvh_refit_incomplete_entries)};
    return true;
}

bool PageYarnSim::read_begin(sim::ReadbackKind kind) {
    if (!check_usable() || !check_idle(read_name(kind)))
        return false;
    auto request = sim::start_simulation_readback(*m_sim, kind);
    if (!request.ok())
        return fail(request.error());
    m_read = std::move(request).value();
    // Kept because read_end takes no argument, yet needs the kind both to decode the data and to
    // word a refusal.
    m_read_kind = kind;
    set_busy(true);
    return true;
}

bool PageYarnSim::read_end() {
    set_busy(false);
    std::optional<gpu::ReadRequest> request = std::move(m_read);
    m_read.reset();
    if (destroyed())
        return closed_while(read_closed(m_read_kind));
    if (!check_usable())
        return false;
    if (!request)
        return fail(Error(ErrorKind::internal, "a read ended that had not begun"));
    auto list = sim::finish_simulation_readback(*m_sim, m_read_kind, std::move(*request));
    if (!list.ok())
        return fail(list.error());
    // Assigned on success alone, so a failed read leaves the earlier list in m_out.
    m_out = std::move(list).value();
    return true;
}

// Copies the list into m_out. A span taken earlier from out() may dangle after the next successful
// get or read_end, so the caller must use or copy it before then. Nothing here asks for an idle
// instance, so a getter also answers while a step or a read is in flight.
bool PageYarnSim::get(SimList list) {
    if (!check_usable())
        return false;
    switch (list) {
        case SimList::positions:
            m_out = sim::positions_xyz(*m_sim);
            return true;
        case SimList::orientations:
            m_out = m_sim->orientations;
            return true;
        case SimList::rest_lengths:
            m_out = m_sim->rest_lens;
            return true;
        case SimList::render_vert_data:
            if (!m_sim->render)
                return refuse(sim::plain_error("The simulation's link to the renderer was read before it was set up."));
            if (!m_sim->render->data)
                return refuse(sim::plain_error("The simulation has no data for the renderer yet."));
            m_out = *m_sim->render->data;
            return true;
    }
    // Reached when the argument is a number cast to SimList that matches none of its names.
    return fail(Error(ErrorKind::internal, "an unknown list was asked for"));
}

bool PageYarnSim::configure_render(double chart_scale, std::span<const float> frame_directions,
                                   std::span<const float> twist_angles) {
    if (!check_usable())
        return false;
    if (busy()) {
        return refuse(sim::plain_error(
            "Setting up the link to the renderer was asked for while a step or a read was still running."));
    }
    auto configured = sim::configure_render_vert_data(*m_sim, chart_scale, frame_directions, twist_angles);
    // The right side runs only when configuring failed, so a success returns true without touching
    // the error path.
    return configured.ok() || fail(configured.error());
}

int PageYarnSim::has_render_data() {
    if (!check_usable())
        return -1;
    // A 0 covers two cases: the link was not set up, or it was set up and has no data yet. get
    // words these two apart.
    return m_sim->render && m_sim->render->data ? 1 : 0;
}

void PageYarnSim::release() {
    // Work in flight is let go before the simulation it came from. After the final reset,
    // vertex_count and segment_count answer 0.
    m_chunk.reset();
    m_read.reset();
    if (m_sim)
        sim::simulation_destroy(*m_sim);
    m_sim.reset();
}

bool PageYarnSim::closed_while(std::string_view what) { return refuse(sim::plain_error(std::string(what))); }

}  // namespace tesk::page
