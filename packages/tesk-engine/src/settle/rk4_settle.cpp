/*
 * Moves fabric nodes along the sum of several forces until they settle, a few sub-steps per call.
 * create checks the input lists and turns them into index records, step advances the positions,
 * and rates works out the force on each node for one set of positions. Forces are used directly as
 * velocities, so no speed is carried from one sub-step to the next. The work arrays belong to the
 * solver and are reused by each step, so one solver must not be stepped from two threads at once.
 */
#include "rk4_settle.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace tesk::engine {

namespace {

Error refused(std::string text) { return Error(ErrorKind::invalid_input, std::move(text)); }

// A node id stored as a float: a whole number in [0, node count).
Result<std::uint32_t> float_node(double value, std::uint32_t nodes, const char* what) {
    // Written as !(value >= 0) so that NaN is refused too. The range test must come before the
    // cast, as converting an out-of-range double to an integer is undefined. With 10 nodes, 3.0
    // passes as 3, while 2.5, -1 and 10 are refused.
    if (!(value >= 0) || value >= nodes || std::floor(value) != value)
        return refused(std::string(what) + " names node " + std::to_string(value) + ", not one of the " +
                       std::to_string(nodes) + " nodes");
    return static_cast<std::uint32_t>(value);
}

Result<std::uint32_t> int_node(std::uint32_t value, std::uint32_t nodes, const char* what) {
    // The value is unsigned, so the upper bound is enough. With no nodes, any id is refused.
    if (value >= nodes)
        return refused(std::string(what) + " names node " + std::to_string(value) + ", not one of the " +
                       std::to_string(nodes) + " nodes");
    return value;
}

Result<void> check_length(std::size_t got, std::size_t want, const char* what) {
    if (got != want)
        return refused(std::string(what) + " has " + std::to_string(got) + " values, expected " + std::to_string(want));
    return ok();
}

struct V3 {
    double x, y, z;
};
// Node i occupies three neighbouring values, so node 2 is read from elements 6, 7 and 8.
V3 at(const std::vector<double>& p, std::uint32_t i) { return {p[3 * i], p[3 * i + 1], p[3 * i + 2]}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(V3 a) { return std::sqrt(dot(a, a)); }
// Adds to what is already there, which lets each force contribute in turn to the same node.
void add(std::vector<double>& f, std::uint32_t i, V3 v) {
    f[3 * i] += v.x;
    f[3 * i + 1] += v.y;
    f[3 * i + 2] += v.z;
}

}  // namespace

// List lengths are checked before any element is read, because the loops below step through whole
// groups and index the companion lists by i / 3 or i / 4. A refused id abandons the half-built
// solver.
Result<Rk4Settle> Rk4Settle::create(const SettleInputs& in) {
    const std::uint32_t n = in.node_count;
    TESK_TRY(check_length(in.fixed.size(), n, "fixed"));
    if (in.springs.size() % 3 != 0)
        return refused("springs has " + std::to_string(in.springs.size()) + " values, not 3 per spring");
    // The remainder has to be tested first: 9 values divided by 4 give 2, so two rest areas would
    // otherwise look right.
    if (in.sub_quads.size() % 4 != 0)
        return refused("subQuads has " + std::to_string(in.sub_quads.size()) + " values, not 4 per quad");
    TESK_TRY(check_length(in.sub_quad_rest_areas.size(), in.sub_quads.size() / 4, "subQuadRestAreas"));
    if (in.wale_struts.size() % 3 != 0)
        return refused("waleStruts has " + std::to_string(in.wale_struts.size()) + " values, not 3 per strut");
    TESK_TRY(check_length(in.strut_rest_bends.size(), in.wale_struts.size() / 3, "strutRestBends"));
    if (in.radial_guards.size() % 3 != 0)
        return refused("radialGuards has " + std::to_string(in.radial_guards.size()) + " values, not 3 per guard");

    Rk4Settle s;
    s.m_nodes = n;
    s.m_fixed.assign(in.fixed.begin(), in.fixed.end());
    for (std::size_t i = 0; i < in.springs.size(); i += 3) {
        TESK_TRY_ASSIGN(const auto a, float_node(in.springs[i], n, "a spring"));
        TESK_TRY_ASSIGN(const auto b, float_node(in.springs[i + 1], n, "a spring"));
        s.m_springs.push_back({a, b, in.springs[i + 2]});
    }
    for (std::size_t i = 0; i < in.sub_quads.size(); i += 4) {
        Quad quad{{}, in.sub_quad_rest_areas[i / 4]};
        for (std::size_t k = 0; k < 4; ++k) {
            TESK_TRY_ASSIGN(quad.q[k], int_node(in.sub_quads[i + k], n, "a sub-quad"));
        }
        s.m_quads.push_back(quad);
    }
    for (std::size_t i = 0; i < in.wale_struts.size(); i += 3) {
        TESK_TRY_ASSIGN(const auto a, int_node(in.wale_struts[i], n, "a wale strut"));
        TESK_TRY_ASSIGN(const auto m, int_node(in.wale_struts[i + 1], n, "a wale strut"));
        TESK_TRY_ASSIGN(const auto b, int_node(in.wale_struts[i + 2], n, "a wale strut"));
        s.m_struts.push_back({a, m, b, in.strut_rest_bends[i / 3]});
    }
    for (std::size_t i = 0; i < in.radial_guards.size(); i += 3) {
        TESK_TRY_ASSIGN(const auto inner, float_node(in.radial_guards[i], n, "a radial guard"));
        TESK_TRY_ASSIGN(const auto outer, float_node(in.radial_guards[i + 1], n, "a radial guard"));
        s.m_guards.push_back({inner, outer, in.radial_guards[i + 2]});
    }
    // Copies the scalars along with the spans, then clears the spans. The caller may free its
    // lists after create, as create_solver does, and the spans would be left pointing at freed
    // memory.
    s.m_k = in;
    s.m_k.fixed = {};
    s.m_k.springs = {};
    s.m_k.sub_quads = {};
    s.m_k.sub_quad_rest_areas = {};
    s.m_k.wale_struts = {};
    s.m_k.strut_rest_bends = {};
    s.m_k.radial_guards = {};
    // The longest move aimed for in one sub-step: a stitch width of 2 gives 0.01.
    s.m_max_move = 0.005 * in.stitch_width;
    // The shear push multiplies a dot product (length squared) by an arm (length); dividing by a
    // volume cancels those units, so k_shear does not depend on the fabric's scale. A width of 2
    // and a height of 0.5 give 1 / 2 = 0.5.
    s.m_shear_scale = 1.0 / (in.stitch_width * in.stitch_width * in.row_height);
    // Sized once here, because step and rates write into these arrays without resizing them.
    for (auto* scratch : {&s.m_start, &s.m_p, &s.m_k1, &s.m_k2, &s.m_k3, &s.m_k4, &s.m_stage})
        scratch->assign(std::size_t{n} * 3, 0.0);
    return s;
}

// Clears f, adds the forces one kind after another, and finally zeroes the fixed nodes. f must
// have the size of p and be a different array, since p is read throughout.
void Rk4Settle::rates(const std::vector<double>& p, std::vector<double>& f) const {
    std::fill(f.begin(), f.end(), 0.0);
    const SettleInputs& k = m_k;
    for (const Spring& s : m_springs) {
        const V3 d = sub(at(p, s.b), at(p, s.a));
        const double l = length(d);
        // Coinciding ends give no direction and would divide by zero.
        if (l < 1e-10)
            continue;
        // Positive when the spring is too short, which pushes the ends apart. With rest 1 and
        // length 2 it is -0.5 * k_stretch, and each end is pulled towards the other with that
        // size.
        const double strength = k.k_stretch * (s.rest / l - 1);
        add(f, s.a, scale(d, -strength / l));
        add(f, s.b, scale(d, strength / l));
    }
    for (const Quad& quad : m_quads) {
        static constexpr int prev[4] = {3, 0, 1, 2}, next[4] = {1, 2, 3, 0};
        for (int c = 0; c < 4; ++c) {
            const std::uint32_t corner = quad.q[static_cast<std::size_t>(c)];
            const std::uint32_t before = quad.q[static_cast<std::size_t>(prev[c])];
            const std::uint32_t after = quad.q[static_cast<std::size_t>(next[c])];
            const V3 pc = at(p, corner);
            // Zero when the two edges meet at a right angle, positive when the corner is too sharp
            // and negative when it is too open.
            const double d = dot(sub(at(p, before), pc), sub(at(p, after), pc));
            const double g = k.k_shear * m_shear_scale * d;
            const V3 mid = scale(
                {at(p, before).x + at(p, after).x, at(p, before).y + at(p, after).y, at(p, before).z + at(p, after).z},
                0.5);
            // A sharp corner is pushed towards the midpoint of its neighbours, which opens it; an
            // open one is pushed away. The neighbours each take half of the opposite push, so the
            // quad as a whole is not moved.
            const V3 push = scale(sub(pc, mid), -g);
            add(f, corner, push);
            add(f, before, scale(push, -0.5));
            add(f, after, scale(push, -0.5));
        }
    }
    for (const Strut& s : m_struts) {
        const V3 pa = at(p, s.a), pm = at(p, s.m), pb = at(p, s.b);
        const V3 ab = sub(pa, pb);
        const double l = length(ab);
        if (l >= 1e-10) {
            // The path through m is never shorter than the straight line a to b, so l / target
            // stays at or below 1 and the force can only spread the ends. With legs of 1 and 1, l
            // = 1.5 and a row height of 1, the target is 2 and the strength 0.25 * k_wale.
            const double target = std::max(k.row_height, length(sub(pa, pm)) + length(sub(pb, pm)));
            const double strength = -k.k_wale * (l / target - 1);
            add(f, s.a, scale(ab, strength / l));
            add(f, s.b, scale(ab, -strength / l));
        }
        // The bend is the distance of m from the midpoint of a and b.
        const V3 e = sub(pm, scale({pa.x + pb.x, pa.y + pb.y, pa.z + pb.z}, 0.5));
        const double big_e = length(e);
        if (big_e >= 1e-12) {
            // Dividing by big_e makes e a unit direction, so a bend of 0.3 with rest 0.1 pulls m
            // back with 0.2 * k_bend, while a and b each take half of that the other way.
            const double c = -k.k_bend * (big_e - s.rest_bend) / big_e;
            add(f, s.m, scale(e, c));
            add(f, s.a, scale(e, -c / 2));
            add(f, s.b, scale(e, -c / 2));
        }
    }
    for (const Quad& quad : m_quads) {
        // Half the length of the cross product of the diagonals is the area: a unit square gives 2
        // / 2 = 1.
        const V3 d1 = sub(at(p, quad.q[2]), at(p, quad.q[0])), d2 = sub(at(p, quad.q[3]), at(p, quad.q[1]));
        const V3 n = cross(d1, d2);
        const double nl = length(n);
        if (nl < 1e-12)
            continue;
        const double area = nl / 2;
        const V3 u = scale(n, 1 / nl);
        double c = k.k_area * (1 - area / quad.rest_area);
        // Below 80% of the rest area an extra term sets in, starting from 0 so the force does not
        // jump. At 40% the ratio is 0.5, which adds 1 to the 0.6 from the line above, 1.6 * k_area
        // in total. The floor of 0.01 caps the extra at 99 * k_area.
        if (area < 0.8 * quad.rest_area)
            c += k.k_area * (1 / std::max(0.01, area / (0.8 * quad.rest_area)) - 1);
        // These are the directions in which moving corners 2 and 3 grows the area fastest; corners
        // 0 and 1 get the opposite.
        const V3 g2 = scale(cross(d2, u), 0.5 * c), g3 = scale(cross(u, d1), 0.5 * c);
        add(f, quad.q[2], g2);
        add(f, quad.q[0], scale(g2, -1));
        add(f, quad.q[3], g3);
        add(f, quad.q[1], scale(g3, -1));
    }
    for (const Guard& g : m_guards) {
        const V3 in = at(p, g.inner), out = at(p, g.outer);
        // Radii are measured from the z axis, so height plays no part in a guard.
        const double r_in = std::hypot(in.x, in.y), r_out = std::hypot(out.x, out.y);
        if (r_in < 1e-10 || r_out < 1e-10)
            continue;
        const double limit = k.radial_guard_ratio * g.target;
        if (r_out - r_in >= limit)
            continue;
        // With a limit of 1, a gap of 0.5 gives k_radial * 1. An outer node that has slipped
        // inside the inner one has a negative gap and gets the capped 99 * k_radial. Only the
        // outer node is pushed, outwards in the xy plane.
        const double c = k.k_radial * (1 / std::max(0.01, (r_out - r_in) / limit) - 1);
        f[3 * g.outer] += c * out.x / r_out;
        f[3 * g.outer + 1] += c * out.y / r_out;
    }
    // Has to come last, after the forces have been added. Zero rates also keep fixed nodes in
    // place in the intermediate stages and out of the speed maximum in step.
    for (std::uint32_t i = 0; i < m_nodes; ++i)
        if (m_fixed[i])
            f[3 * i] = f[3 * i + 1] = f[3 * i + 2] = 0;
}

// Works on m_p and writes the caller's positions back only at the end, so a refused length leaves
// them as they were. With zero sub-steps the positions stay the same and the answer is 0.
Result<double> Rk4Settle::step(std::span<double> positions) {
    if (positions.size() != std::size_t{m_nodes} * 3)
        return refused("positions has " + std::to_string(positions.size()) + " values, expected " +
                       std::to_string(std::size_t{m_nodes} * 3));
    std::copy(positions.begin(), positions.end(), m_start.begin());
    std::copy(positions.begin(), positions.end(), m_p.begin());
    // Each stage starts from m_p, the position at the beginning of the sub-step, and not from the
    // stage before it.
    const auto stage = [&](const std::vector<double>& rate, double h) {
        for (std::size_t i = 0; i < m_p.size(); ++i)
            m_stage[i] = m_p[i] + h * rate[i];
    };
    for (std::uint32_t sub_step = 0; sub_step < m_k.substeps; ++sub_step) {
        rates(m_p, m_k1);
        double vmax2 = 0;
        for (std::size_t i = 0; i < m_nodes; ++i)
            vmax2 = std::max(vmax2, m_k1[3 * i] * m_k1[3 * i] + m_k1[3 * i + 1] * m_k1[3 * i + 1] +
                                        m_k1[3 * i + 2] * m_k1[3 * i + 2]);
        const double vmax = std::sqrt(vmax2);
        double h = m_k.h_max;
        if (vmax > 1e-10) {
            // Shortens the sub-step so that the fastest node moves at most m_max_move at its
            // starting rate: 0.01 / 4 allows 0.0025. A NaN limit, as from a NaN stitch width,
            // leaves h at h_max.
            const double limited = m_max_move / vmax;
            if (!std::isnan(limited))
                h = std::min(m_k.h_max, limited);
        }
        stage(m_k1, h / 2);
        rates(m_stage, m_k2);
        stage(m_k2, h / 2);
        rates(m_stage, m_k3);
        stage(m_k3, h);
        rates(m_stage, m_k4);
        for (std::uint32_t n = 0; n < m_nodes; ++n) {
            if (m_fixed[n])
                continue;
            // The weights 1, 2, 2, 1 add up to 6, so a constant rate moves a node by exactly h
            // times that rate.
            for (std::size_t c = 3 * n; c < 3 * n + 3; ++c)
                m_p[c] += h / 6 * (m_k1[c] + 2 * m_k2[c] + 2 * m_k3[c] + m_k4[c]);
        }
    }
    double largest = 0;
    for (std::uint32_t n = 0; n < m_nodes; ++n) {
        if (m_fixed[n])
            continue;
        // Measures from the start of the call to its end, across the sub-steps, and leaves out the
        // square root: a move of 0.03 counts as 0.0009.
        double d2 = 0;
        for (std::size_t c = 3 * n; c < 3 * n + 3; ++c)
            d2 += (m_p[c] - m_start[c]) * (m_p[c] - m_start[c]);
        largest = std::max(largest, d2);
    }
    std::copy(m_p.begin(), m_p.end(), positions.begin());
    return largest;
}

}  // namespace tesk::engine
