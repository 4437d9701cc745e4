/*
 * Moves curves through time by seeking, in each step, the displacement m_dx that balances inertia,
 * stretch, bending and contact. create checks the inputs and turns the curves into segments with
 * rest lengths, orientations and joints; chunk then repeats step. Inside a step, predict guesses
 * m_dx and detect refreshes the pair list and the step limits from that guess. The iterations then
 * freeze m_dx in m_dx_prev, gather contact forces, solve the vertices and turn the segments.
 * end_step adds m_dx to the positions and derives the new velocities, so this order must be kept.
 */
#include "cpu_yarn_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace tesk::engine {

namespace {

Error refused(std::string text) { return Error(ErrorKind::invalid_input, std::move(text)); }

// Nine significant digits are enough to tell any two 32-bit floats apart, so a value just outside
// a limit does not print as the limit itself.
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The shortest rotation taking e_x onto the direction of v; the identity for a vector
// shorter than 1e-12 and a half turn about y for one along -x.
Qf align_x_with(V3f v) {
    const float len = length(v);
    if (len < 1e-12f)
        return {0, 0, 0, 1};
    const V3f half = V3f{1, 0, 0} + v * (1.0f / len);
    // The half vector between e_x and the direction of v gives the half angle without
    // trigonometry. For v = (0, 2, 0) it is (1, 1, 0), and q becomes (0, 0, 0.707, 0.707), a
    // quarter turn about z. It vanishes when v points along -x, hence the separate case below.
    const float half_len = length(half);
    if (!(half_len > 1e-10f))
        return {0, -1, 0, 0};
    const V3f hn = half * (1.0f / half_len);
    const Qf q{0, -hn.z, hn.y, hn.x};  // (e_x x hn, e_x . hn)
    return q * (1.0f / length(q));
}

Result<void> per_curve(std::size_t got, const char* name, std::size_t curves) {
    if (got != curves)
        return refused(std::string(name) + " has " + std::to_string(got) + " entries, expected one per curve (" +
                       std::to_string(curves) + ")");
    return ok();
}

}  // namespace

Result<CpuYarnSim> CpuYarnSim::create(const YarnSimInputs& in) {
    const std::size_t curves = in.curve_lengths.size();
    // Exactly 65536 curves still pass, as the largest index, 65535, fits the 16-bit
    // Segment::curve.
    if (curves > 65536)
        return refused("num_curves " + std::to_string(curves) + " exceeds Seg::rod_id capacity (u16)");
    // Summed in 64 bits: up to 65536 counts of 32 bits each stay below 2^48, so neither the sum
    // nor 3 * total can wrap.
    std::uint64_t total = 0;
    for (std::uint32_t n : in.curve_lengths)
        total += n;
    if (in.positions.size() != 3 * total)
        return refused("positions length " + std::to_string(in.positions.size()) +
                       " does not match curve_lengths total " + std::to_string(total) + " verts");
    TESK_TRY(per_curve(in.radii_per_curve.size(), "radii", curves));
    TESK_TRY(per_curve(in.kss_per_curve.size(), "kss_per_curve", curves));
    TESK_TRY(per_curve(in.kbt_per_curve.size(), "kbt_per_curve", curves));
    TESK_TRY(per_curve(in.friction_per_curve.size(), "friction_per_curve", curves));
    TESK_TRY(per_curve(in.tension_per_curve.size(), "tension_per_curve", curves));
    TESK_TRY(per_curve(in.linear_density_per_curve.size(), "linear_density_per_curve", curves));
    if (!in.rest_scale.empty() && in.rest_scale.size() != total)
        return refused("rest_scale has " + std::to_string(in.rest_scale.size()) + " entries, expected one per point (" +
                       std::to_string(total) + ") or empty");
    for (std::size_t k = 0; k < curves; ++k) {
        const float t = in.tension_per_curve[k], r = in.radii_per_curve[k], f = in.friction_per_curve[k];
        // The range tests are written as negations so that NaN, which fails every comparison, is
        // refused too. The upper bound of 0.95 leaves a factor of at least 0.05 on the rest
        // length.
        if (!(t >= 0 && t <= 0.95f))
            return refused("tension_per_curve[" + std::to_string(k) + "] = " + number(t) + " outside [0, 0.95]");
        if (!(r > 0) || std::isinf(r))
            return refused("radii[" + std::to_string(k) + "] = " + number(r) + " must be finite and > 0");
        if (!(f >= 0) || std::isinf(f))
            return refused("friction_per_curve[" + std::to_string(k) + "] = " + number(f) + " must be finite and >= 0");
    }
    for (std::size_t v = 0; v < in.rest_scale.size(); ++v) {
        if (!(in.rest_scale[v] > 0 && in.rest_scale[v] < 5))
            return refused("rest_scale[" + std::to_string(v) + "] = " + number(in.rest_scale[v]) + " outside (0, 5)");
    }
    for (std::uint32_t pin : in.pinned_indices) {
        if (pin >= total)
            return refused("pinned index " + std::to_string(pin) + " is not one of the " + std::to_string(total) +
                           " vertices");
    }

    CpuYarnSim sim;
    const std::size_t n = total;
    sim.m_pos.resize(n);
    for (std::size_t v = 0; v < n; ++v)
        sim.m_pos[v] = {in.positions[3 * v], in.positions[3 * v + 1], in.positions[3 * v + 2]};
    sim.m_inv_mass.assign(n, 0.0f);
    // UINT32_MAX means no segment on that side: the first vertex of a curve has none before it and
    // the last has none after it.
    sim.m_seg_before.assign(n, UINT32_MAX);
    sim.m_seg_after.assign(n, UINT32_MAX);
    sim.m_radius.assign(in.radii_per_curve.begin(), in.radii_per_curve.end());
    sim.m_friction.assign(in.friction_per_curve.begin(), in.friction_per_curve.end());

    std::uint32_t first = 0;
    double rest_sum = 0;
    for (std::size_t k = 0; k < curves; ++k) {
        const std::uint32_t count = in.curve_lengths[k];
        const std::uint32_t base = first;
        first += count;
        // A curve of one point has no segment and would divide by count - 1 = 0 below. Its vertex
        // keeps the inverse mass 0 and therefore stays where it is.
        if (count < 2)
            continue;
        double drawn = 0;
        const std::size_t first_seg = sim.m_segs.size();
        for (std::uint32_t j = 0; j + 1 < count; ++j) {
            const std::uint32_t a = base + j;
            const V3f d = sim.m_pos[a + 1] - sim.m_pos[a];
            const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
            drawn += len;
            const double scale = in.rest_scale.empty() ? 1.0 : double(in.rest_scale[a]);
            // Tension shortens the rest length, so the curve starts stretched: a drawn length of 2
            // with scale 1 and tension 0.1 rests at 1.8. The scale is read at the first vertex of
            // the segment, so the entry of a curve's last vertex has no effect.
            const auto rest = static_cast<float>(len * scale * (1.0 - double(in.tension_per_curve[k])));
            // Two points on each other (or a position that is not a number) leave no length to
            // divide by.
            if (!(rest > 0) || std::isinf(rest))
                return refused("segment " + std::to_string(sim.m_segs.size()) + " of curve " + std::to_string(k) +
                               " has a rest length of " + number(rest));
            Segment seg{a, a + 1, static_cast<float>(double(in.kss_per_curve[k]) * rest), rest,
                        static_cast<std::uint16_t>(k)};
            // The index is taken before push_back, when the size is still the index the new
            // segment will get. m_q grows in step with m_segs, so one index serves both.
            sim.m_seg_after[a] = static_cast<std::uint32_t>(sim.m_segs.size());
            sim.m_seg_before[a + 1] = static_cast<std::uint32_t>(sim.m_segs.size());
            sim.m_segs.push_back(seg);
            sim.m_q.push_back(align_x_with(d));
            rest_sum += rest;
        }
        // Starting at first_seg keeps joints within one curve. Both sides of a joint store the
        // same weight, 4 kbt over the mean rest length: kbt 1 with rest lengths 0.5 and 1.5 gives
        // 4.
        for (std::size_t s = first_seg; s + 1 < sim.m_segs.size(); ++s) {
            Segment &a = sim.m_segs[s], &b = sim.m_segs[s + 1];
            const float weight = 4.0f * in.kbt_per_curve[k] / ((a.rest + b.rest) * 0.5f);
            a.joint_after = b.joint_before = true;
            a.weight_after = b.weight_before = weight;
        }
        // Every vertex of the curve, ends included, gets the same mass, built from the mean drawn
        // length and not the rest length. Three points over a drawn length of 4 with density 0.5
        // and inflation 1 weigh 2 * 0.5 = 1 each.
        const double inverse =
            1.0 / (double(in.mass_inflation) * (drawn / (count - 1)) * double(in.linear_density_per_curve[k]));
        for (std::uint32_t j = 0; j < count; ++j)
            sim.m_inv_mass[base + j] = static_cast<float>(inverse);
    }
    // Must follow the loop above, which would overwrite the zeros. An inverse mass of 0 is the
    // only mark of a pinned vertex, and listing a pin twice changes nothing.
    for (std::uint32_t pin : in.pinned_indices)
        sim.m_inv_mass[pin] = 0;
    // Same order as m_segs, so the indices in a ContactPair can be used on m_segs directly.
    for (const Segment& seg : sim.m_segs)
        sim.m_search.push_back({seg.v0, seg.v1, seg.curve});

    for (auto* list : {&sim.m_vel, &sim.m_last_vel, &sim.m_dx, &sim.m_dx_prev, &sim.m_force})
        list->assign(n, V3f{});
    sim.m_last_pos = sim.m_pos;
    sim.m_hessian.assign(6 * n, 0.0f);
    sim.m_limit.assign(n, none);

    const float max_radius = sim.m_radius.empty() ? 0.0f : *std::max_element(sim.m_radius.begin(), sim.m_radius.end());
    YarnSimSettings& s = sim.m_settings;
    // Twice the contact radius plus the barrier base is 2 * 0.05 + 1.9 = 2 times the largest
    // radius, which is the distance at which two of the thickest curves touch.
    s.contact_radius = 0.05f * max_radius;
    s.barrier_base = 1.9f * max_radius;
    s.k_friction = in.k_friction;
    if (!sim.m_segs.empty()) {
        const double mean = rest_sum / double(sim.m_segs.size());
        // Neighbours along a curve lie within contact distance merely because the curve is
        // continuous, so the gap counts how many segments that distance spans. With a largest
        // radius of 1 and a mean rest length of 0.3, 2 / 0.3 = 6.67 gives a gap of 7. The floor of
        // 2 covers long segments.
        const double gap = std::floor((2.0 * s.contact_radius + s.barrier_base) / mean) + 1;
        // Saturating, as an infinite or huge quotient must not wrap.
        sim.m_exclusion_gap = gap >= 4294967295.0 ? UINT32_MAX : std::max<std::uint32_t>(2, std::uint32_t(gap));
    }
    return sim;
}

Result<void> CpuYarnSim::set_collision_radius_scale(float scale) {
    if (!(scale > 0 && scale <= 1))
        return refused("collision radius scale must be in (0, 1], got " + number(scale));
    // Scales the search range, the step cap, the contact response and the contact energy alike.
    // The pair list is not rebuilt here; it follows at the next detect.
    m_settings.radius_scale = scale;
    return ok();
}

Result<YarnChunkResult> CpuYarnSim::chunk(std::uint32_t steps) {
    // The budget counts steps over all chunks, not per call, and total_steps starts at 0, so
    // nothing moves until it is set through settings(). If a step is refused, the steps before it
    // remain applied.
    for (std::uint32_t run = 0; run < steps && m_steps_done < m_settings.total_steps; ++run)
        TESK_TRY(step());
    YarnChunkResult r;
    r.steps_completed = m_steps_done;
    r.total_steps = m_settings.total_steps;
    r.energy = energy();
    r.max_displacement = m_max_displacement;
    r.converged = m_max_displacement < 1e-6f;
    r.n_verts = vertex_count();
    r.n_segs = segment_count();
    r.n_contacts = static_cast<std::uint32_t>(m_pairs.size());
    return r;
}

Result<void> CpuYarnSim::step() {
    const YarnSimSettings& s = m_settings;
    if (s.collisions && !(s.detection_scaler > 1))
        return refused("detection_scaler must exceed 1 with contacts on (no margin for the step cap), got " +
                       number(s.detection_scaler));
    predict();
    // A period of 0 searches on every step; a period of 2 searches on steps 0, 2, 4 and reuses the
    // pairs in between.
    if (s.collisions && (s.detection_period == 0 || m_steps_done % s.detection_period == 0))
        detect();
    float cap = none;
    if (s.collisions) {
        // The scaler widens the search beyond the contact distance, and the cap shares out that
        // margin: two sides approaching each other over one period use it up exactly. With a
        // contact distance of 2, scaler 1.2, scale 1 and period 2, the margin is 0.4 and the cap
        // 0.4 / 4 = 0.1.
        cap = (s.detection_scaler - 1) * (2 * s.contact_radius + s.barrier_thickness()) * s.radius_scale /
              (2.0f * float(std::max<std::uint32_t>(1, s.detection_period)));
    }
    for (std::uint32_t it = 0; it < s.num_iterations; ++it) {
        // The contact and vertex passes read this copy and only solve_vertices writes m_dx, so the
        // result does not depend on the order of the vertices.
        m_dx_prev = m_dx;
        contact_response();
        solve_vertices(cap);
        // Joined segments have neighbouring indices and thus opposite parity, so a half-sweep
        // never reads an orientation it is also writing. The odd sweep already sees the results of
        // the even one.
        update_orientations(0);
        update_orientations(1);
    }
    end_step();
    return ok();
}

void CpuYarnSim::predict() {
    const float h = m_settings.h;
    const V3f g = m_settings.gravity;
    const float gg = dot(g, g);
    for (std::size_t v = 0; v < m_pos.size(); ++v) {
        m_last_pos[v] = m_pos[v];
        const V3f vel = m_vel[v], last = m_last_vel[v];
        m_last_vel[v] = vel;
        const V3f d = vel * h;
        if (m_inv_mass[v] > 0) {
            const V3f target = d + g * (h * h);
            float share = 0;
            // The part of gravity that the last step's acceleration really showed, used only for
            // the starting guess. With g = (0, -10, 0) and a measured (0, -5, 0) it is 50 / 100 =
            // 0.5; a vertex at rest gets 0 and one in free fall 1.
            if (gg > 0)
                share = std::clamp(dot((vel - last) * (1.0f / m_settings.last_h), g) / gg, 0.0f, 1.0f);
            m_dx[v] = d + g * (h * h * share);
            // From here until end_step, m_vel holds the displacement that inertia and full gravity
            // alone would give, not a velocity. solve_vertices pulls towards it.
            m_vel[v] = target;
        } else {
            // A pinned vertex takes no gravity and goes on with its own velocity, which starts at
            // zero, so it does not move.
            m_dx[v] = d;
            m_vel[v] = d;
        }
    }
}

void CpuYarnSim::detect() {
    const YarnSimSettings& s = m_settings;
    std::vector<V3f> predicted(m_pos.size());
    for (std::size_t v = 0; v < m_pos.size(); ++v)
        predicted[v] = m_pos[v] + m_dx[v];
    // Measured on the predicted positions, so the pairs suit where the step is heading. For a
    // largest radius of 1 and default settings the range is 2 * 1.2 = 2.4.
    const float range = (2 * s.contact_radius + s.barrier_thickness()) * s.radius_scale * s.detection_scaler;
    m_pairs = find_contacts(predicted, m_search, range, m_exclusion_gap);

    // Step limits: 0.45 of the nearest contact of a segment ending at the vertex.
    std::vector<float> nearest(m_segs.size(), none);
    for (const ContactPair& pair : m_pairs) {
        nearest[pair.i] = std::min(nearest[pair.i], pair.distance);
        nearest[pair.j] = std::min(nearest[pair.j], pair.distance);
    }
    for (std::size_t v = 0; v < m_pos.size(); ++v) {
        float d = none;
        for (std::uint32_t seg : {m_seg_before[v], m_seg_after[v]}) {
            if (seg != UINT32_MAX)
                d = std::min(d, nearest[seg]);
        }
        // Staying below one half means that two sides moving straight at each other close at most
        // 0.9 of the measured gap in one step. A vertex without nearby contacts is left unlimited.
        m_limit[v] = d == none ? none : 0.45f * d;
    }
}

void CpuYarnSim::contact_response() {
    std::fill(m_force.begin(), m_force.end(), V3f{});
    std::fill(m_hessian.begin(), m_hessian.end(), 0.0f);
    const YarnSimSettings& s = m_settings;
    // Returning after the clearing matters: solve_vertices adds these arrays even with collisions
    // off.
    if (!s.collisions)
        return;
    const float damp = s.damping / s.h;
    const auto at = [&](std::uint32_t v) { return m_pos[v] + m_dx_prev[v]; };
    for (const ContactPair& pair : m_pairs) {
        const Segment &a = m_segs[pair.i], &b = m_segs[pair.j];
        const SegmentDistance sd = closest_points(at(a.v0), at(a.v1), at(b.v0), at(b.v1));
        const float sum_r = (m_radius[a.curve] + m_radius[b.curve]) * s.radius_scale;
        const float fr = s.hard_core_fraction;
        const float core = fr * sum_r, band = (1 - fr) * sum_r;
        const float k_col = s.k_collision / band;
        const float mu = std::sqrt(m_friction[a.curve] * m_friction[b.curve]);
        // Maps the distance to 0 at the hard core and 1 where the surfaces touch. Radii of 1 and 1
        // with fraction 0.05 give a core of 0.1 and a band of 1.9, so a distance of 1.05 becomes
        // 0.5. The floor keeps the logarithm and 1 / d finite inside the core.
        const float d = std::max((sd.dist - core) / band, 1e-3f);
        if (d >= 1)
            continue;
        const float ln_d = std::log(d), inv_d = 1 / d;
        // The barrier is -k (d - 1)^2 ln d, as summed in energy(). ff is minus its first
        // derivative by distance, positive when pushing apart, and dh is its second; each
        // derivative brings one division by the band. At d = 0.5, ff is 1.193 k_col.
        const float dh = (-3.0f + (2.0f + inv_d) * inv_d - 2.0f * ln_d) * k_col / band;
        const float ff = -(1 - d) * (d - 1 + 2 * d * ln_d) / d * k_col;
        const V3f dx_a = m_dx_prev[a.v0] * (1 - sd.s) + m_dx_prev[a.v1] * sd.s;
        const V3f dx_b = m_dx_prev[b.v0] * (1 - sd.t) + m_dx_prev[b.v1] * sd.t;
        const V3f rel = dx_a - dx_b;
        const V3f n = sd.normal;
        const V3f tangent = rel - n * dot(n, rel);
        const float tangent_len = length(tangent);
        float friction = 0;
        // Friction is a stiffness times the slip of this step, limited so that the force does not
        // exceed mu |ff|. With k_friction 10, mu 0.5, ff 2 and slip 0.5 the limit is 1 / 0.5 = 2,
        // giving a force of 1.
        if (tangent_len > 1e-10f)
            friction = std::min(s.k_friction, mu * std::abs(ff) / tangent_len);
        const V3f nn{n.x * n.x, n.y * n.y, n.z * n.z};
        const V3f no{n.x * n.y, n.x * n.z, n.y * n.z};
        // Spreads the contact over one end vertex by its share w; sign is +1 on A because the
        // normal points from B to A. The matrix takes the barrier stiffness along the normal and
        // the friction stiffness across it. Coupling between the four vertices is dropped, which
        // lets each one be solved alone.
        const auto add_end = [&](std::uint32_t v, float w, float sign) {
            const float bs = sign * ff * w - damp * dh * w * w * dot(n, m_dx_prev[v]);
            m_force[v] = m_force[v] + n * bs - tangent * (friction * w * sign);
            const float dhs = std::abs(dh) * (1 + damp) * w * w;
            const float fs = friction * w * w;
            float* hv = &m_hessian[6 * std::size_t{v}];
            hv[0] += nn.x * dhs + (1 - nn.x) * fs;
            hv[1] += nn.y * dhs + (1 - nn.y) * fs;
            hv[2] += nn.z * dhs + (1 - nn.z) * fs;
            hv[3] += no.x * dhs - no.x * fs;
            hv[4] += no.y * dhs - no.y * fs;
            hv[5] += no.z * dhs - no.z * fs;
        };
        add_end(a.v0, 1 - sd.s, 1);
        add_end(a.v1, sd.s, 1);
        add_end(b.v0, 1 - sd.t, -1);
        add_end(b.v1, sd.t, -1);
    }
}

void CpuYarnSim::solve_vertices(float step_cap) {
    const YarnSimSettings& s = m_settings;
    const float h = s.h, damp0 = s.damping / h;
    for (std::size_t v = 0; v < m_pos.size(); ++v) {
        if (!(m_inv_mass[v] > 0))
            continue;
        const V3f p0 = m_pos[v], my_prev = m_dx_prev[v];
        const float inertia = 1.0f / (m_inv_mass[v] * h * h);
        float h00 = inertia, h11 = inertia, h22 = inertia;
        V3f f = (m_vel[v] - my_prev) * inertia;
        for (std::uint32_t index : {m_seg_after[v], m_seg_before[v]}) {
            if (index == UINT32_MAX)
                continue;
            const Segment& seg = m_segs[index];
            const bool at_start = seg.v0 == v;
            const std::uint32_t other = at_start ? seg.v1 : seg.v0;
            // Flips the difference so that c is (end - start) / rest minus the segment's own axis,
            // whichever end v is. When stretched, the start is pulled towards the end and the end
            // towards the start.
            const float order = at_start ? 1.0f : -1.0f;
            const float inv_l = 1.0f / seg.rest;
            const V3f diff = (m_pos[other] - p0) + (m_dx_prev[other] - my_prev);
            const V3f c = diff * (order * inv_l) - rotate(m_q[index], {1, 0, 0});
            // The magnitude is used, so a segment with negative kss still pulls its vertices; only
            // its orientation and its energy are left out elsewhere.
            const float k = std::abs(seg.kss) * inv_l;
            const float dd = k * inv_l, damp = damp0 * dd;
            f = f + c * (order * k) - my_prev * damp;
            h00 += dd + damp;
            h11 += dd + damp;
            h22 += dd + damp;
        }
        const float* hc = &m_hessian[6 * v];
        f = f + m_force[v];
        h00 += hc[0];
        h11 += hc[1];
        h22 += hc[2];
        const float h01 = hc[3], h02 = hc[4], h12 = hc[5];

        // Cofactors of the symmetric 3x3 matrix. Divided by the determinant they form its inverse;
        // a determinant near zero keeps the previous iterate instead.
        const float c00 = h11 * h22 - h12 * h12, c01 = h02 * h12 - h01 * h22, c02 = h01 * h12 - h02 * h11;
        const float c11 = h00 * h22 - h02 * h02, c12 = h01 * h02 - h00 * h12, c22 = h00 * h11 - h01 * h01;
        const float det = h00 * c00 + h01 * c01 + h02 * c02;
        V3f next = my_prev;
        if (std::abs(det) > 1e-20f) {
            const float inv = 1 / det;
            const V3f delta{(c00 * f.x + c01 * f.y + c02 * f.z) * inv, (c01 * f.x + c11 * f.y + c12 * f.z) * inv,
                            (c02 * f.x + c12 * f.y + c22 * f.z) * inv};
            next = my_prev + delta * s.acceleration_ratio;
        }
        // The limit applies to the whole displacement of the step, not to the change of this
        // iteration, so repeated iterations cannot creep past it. Scaling keeps the direction.
        const float limit = std::min(step_cap, m_limit[v]);
        const float len = length(next);
        if (limit != none && len > limit)
            next = next * (limit / len);
        m_dx[v] = next;
    }
}

void CpuYarnSim::update_orientations(std::uint32_t parity) {
    for (std::size_t index = parity; index < m_segs.size(); index += 2) {
        const Segment& seg = m_segs[index];
        if (seg.kss < 0)
            continue;
        const V3f vec = (m_pos[seg.v1] - m_pos[seg.v0]) + (m_dx[seg.v1] - m_dx[seg.v0]);
        const V3f w = vec * (-2.0f * seg.kss / seg.rest);
        const Qf q0 = m_q[index];
        Qf b{0, 0, 0, 0};
        if (seg.joint_before) {
            const Qf rest{0, 0, 0, seg.weight_before};
            const Qf qq = m_q[index - 1];
            // q and -q are the same rotation, so the neighbour is flipped to the side of q0 before
            // it is added. Otherwise two nearly equal orientations could cancel. b ends up as the
            // weighted sum of the neighbours' quaternions.
            const float sign = dot(mul(conj(qq), q0), rest) > 0 ? 1.0f : -1.0f;
            b = b + mul(qq, rest) * sign;
        }
        if (seg.joint_after) {
            const Qf rest{0, 0, 0, seg.weight_after};
            const Qf qq = m_q[index + 1];
            const float sign = dot(mul(conj(q0), qq), rest) > 0 ? 1.0f : -1.0f;
            b = b + mul(qq, conj(rest)) * sign;
        }
        // Without joints, or with zero bend weights, nothing resists turning, so the axis simply
        // follows the segment.
        if (length(b) < 1e-12f) {
            m_q[index] = align_x_with(vec);
            continue;
        }
        // Solves lambda q - w q i = b in closed form, where i is the unit quaternion along x.
        // Applying w . i twice only scales by |w|^2, so q lies along w b i + lambda b. Adding |b|
        // keeps lambda above |w|, and the result is normalised afterwards.
        const float lambda = length(w) + length(b);
        const Qf product = mul(mul({w.x, w.y, w.z, 0}, b), {1, 0, 0, 0});
        const Qf sum = product + b * lambda;
        const float len = length(sum);
        m_q[index] = len < 1e-12f ? Qf{0, 0, 0, 1} : sum * (1.0f / len);
    }
}

void CpuYarnSim::end_step() {
    const float h = m_settings.h;
    const float keep = std::exp(-m_settings.drag * h);
    float largest = 0;
    for (std::size_t v = 0; v < m_pos.size(); ++v) {
        const V3f d = m_dx[v];
        // Turns m_vel back into a velocity. Drag decays it exponentially, by exp(-0.2 * 0.0004) =
        // 0.99992 per step at the defaults, and skips pinned vertices.
        m_vel[v] = m_inv_mass[v] > 0 ? d * (1.0f / h) * keep : d * (1.0f / h);
        m_pos[v] = m_pos[v] + d;
        largest = std::max(largest, dot(d, d));
    }
    m_max_displacement = std::sqrt(largest);
    // Kept because h may be changed through settings() between steps, while predict needs the
    // length of the step that produced the velocity change.
    m_settings.last_h = h;
    m_time += h;
    ++m_steps_done;
}

// Sums stretch, bending and contact only; motion and gravity are not included. Each joint is
// counted once, from the segment before it.
double CpuYarnSim::energy() const {
    double total = 0;
    for (std::size_t index = 0; index < m_segs.size(); ++index) {
        const Segment& seg = m_segs[index];
        if (seg.kss < 0)
            continue;
        const V3f strain = (m_pos[seg.v1] - m_pos[seg.v0]) * (1.0f / seg.rest) - rotate(m_q[index], {1, 0, 0});
        total += 0.5 * double(seg.kss) * double(dot(strain, strain));
        if (seg.joint_after) {
            // Zero for a straight joint at rest, whichever sign the quaternions carry.
            const Qf r = mul(conj(m_q[index]), m_q[index + 1]);
            const double bend = double(dot(vec(r), vec(r))) + std::pow(std::abs(double(r.w)) - 1.0, 2);
            total += 0.5 * double(seg.weight_after) * bend;
        }
    }
    const YarnSimSettings& s = m_settings;
    for (const ContactPair& pair : m_pairs) {
        const double r = double(m_radius[m_segs[pair.i].curve] + m_radius[m_segs[pair.j].curve]) * s.radius_scale;
        const double f = s.hard_core_fraction;
        // The same normalised distance as in contact_response, but taken from the distance stored
        // at the last search, which is not measured again after the vertices move.
        const double x = std::max((pair.distance - f * r) / ((1 - f) * r), 0.001);
        if (x < 1)
            total += double(s.k_collision) * -(x - 1) * (x - 1) * std::log(x);
    }
    return total;
}

std::vector<float> CpuYarnSim::positions() const {
    std::vector<float> out;
    out.reserve(3 * m_pos.size());
    for (const V3f& p : m_pos)
        out.insert(out.end(), {p.x, p.y, p.z});
    return out;
}

std::vector<float> CpuYarnSim::orientations() const {
    std::vector<float> out;
    out.reserve(4 * m_q.size());
    for (const Qf& q : m_q)
        out.insert(out.end(), {q.x, q.y, q.z, q.w});
    return out;
}

// These are the lengths after rest_scale and tension, in segment order; curves with fewer than two
// points contribute none.
std::vector<float> CpuYarnSim::rest_lengths() const {
    std::vector<float> out;
    for (const Segment& seg : m_segs)
        out.push_back(seg.rest);
    return out;
}

std::vector<float> CpuYarnSim::contact_pairs() const {
    std::vector<float> out;
    out.reserve(3 * m_pairs.size());
    // The indices travel as floats, which hold whole numbers exactly up to 16,777,216.
    for (const ContactPair& pair : m_pairs)
        out.insert(out.end(), {float(pair.i), float(pair.j), pair.distance});
    return out;
}

}  // namespace tesk::engine
