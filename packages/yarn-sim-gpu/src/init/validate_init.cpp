/*
 * Turns a description of yarns into the flat lists a simulation uploads, or answers with the first
 * refusal it meets. List lengths and per-point ratios are checked first, because the later loops
 * index by yarn and by point without bounds tests. The yarns are then walked one by one into
 * vertices, segments, orientations and joint rests held in double, and a last pass writes the
 * output lists from those. Yarns of fewer than two points are dropped on the way, so vertex
 * numbers can differ from input point numbers.
 */
#include "init/yarn_sim_init.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <set>

#include "tesk/number_text.h"

namespace tesk::sim {
namespace {

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

struct Quat {
    double x = 0, y = 0, z = 0, w = 1;
};

// The order of the factors matters: with the conjugate of one unit orientation as a and another as
// b, the product is the turn from the first to the second, seen in the first one's frame.
Quat hamilton(const Quat& a, const Quat& b) {
    return {a.w * b.x + b.w * a.x + (a.y * b.z - a.z * b.y), a.w * b.y + b.w * a.y + (a.z * b.x - a.x * b.z),
            a.w * b.z + b.w * a.z + (a.x * b.y - a.y * b.x), a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z)};
}

double length(const Quat& q) { return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w); }

// Rounds to the nearest f32; a magnitude beyond the largest float becomes an infinity (a
// plain cast of such a double is undefined).
float narrow(double value) {
    // Halfway between the largest float, 2^128 - 2^104, and 2^128. The tie itself rounds to
    // infinity, hence >= and <= below. A NaN fails both tests and stays NaN through the cast.
    constexpr double overflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
    if (value >= overflow)
        return std::numeric_limits<float>::infinity();
    if (value <= -overflow)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(value);
}

SimError list_length_error(std::size_t length, const char* name, std::uint64_t needed) {
    return plain_error("There are " + std::to_string(length) + " " + name + " where " + std::to_string(needed) +
                       " are needed.");
}

// The shortest arc from e_x onto the unit vector u.
Quat orientation_along(const Vec3& u) {
    // With u almost opposite to e_x every part of the formula below goes to zero and could not be
    // normalised. Any half turn about an axis square to e_x will do, and this one uses (0, -1, 1)
    // / sqrt 2.
    if (1.0 + u.x < 1e-10)
        return {0, -0.7071067811865475, 0.7071067811865475, 0};
    // The vector part is e_x cross u and w is 1 + e_x dot u, which after normalising is the
    // half-angle form of the arc. For u = (0, 1, 0) it gives (0, 0, 1, 1) / sqrt 2, a quarter turn
    // about z.
    Quat q{0, -u.z, u.y, 1.0 + u.x};
    const double len = length(q);
    return {q.x / len, q.y / len, q.z / len, q.w / len};
}

// Joins vertices a and a + 1, so only the first is kept. rod is the yarn's number in the input,
// which leaves gaps where yarns were dropped.
struct Segment {
    std::uint32_t a = 0;
    double rest = 0;
    double stiffness = 0;  // kss of the yarn
    float radius = 0;
    float friction = 0;
    std::uint32_t rod = 0;
};

// One segment touching a vertex; is_vi1 is true when the vertex is the segment's second end.
struct AdjacencySlot {
    std::uint32_t segment = 0;
    bool is_vi1 = false;
};

}  // namespace

std::string no_yarn_message() { return "There is no yarn to simulate."; }

SimResult<YarnSimInitData> validate_init(const YarnSimInit& init) {
    const std::size_t yarns = init.curve_lengths.size();
    const struct {
        const std::vector<float>* list;
        const char* name;
    } per_yarn[] = {
        {&init.radii_per_curve, "yarn radii"},     {&init.kss_per_curve, "stretch stiffnesses"},
        {&init.kbt_per_curve, "bend stiffnesses"}, {&init.friction_per_curve, "friction values"},
        {&init.tension_per_curve, "tensions"},     {&init.linear_density_per_curve, "yarn weights"},
    };
    for (const auto& entry : per_yarn) {
        if (entry.list->size() != yarns)
            return list_length_error(entry.list->size(), entry.name, yarns);
    }

    // Summed in 64 bits, since the 32-bit lengths together could wrap a 32-bit total.
    std::uint64_t point_sum = 0;
    for (std::uint32_t n : init.curve_lengths)
        point_sum += n;
    // Compared through the division, so that no product can wrap.
    if (init.positions.size() % 3 != 0 || init.positions.size() / 3 != point_sum) {
        return plain_error("There are " + std::to_string(init.positions.size() / 3) +
                           " yarn points where the yarn lengths add up to " + std::to_string(point_sum) + ".");
    }
    const std::size_t points = init.positions.size() / 3;

    // An empty list stands for the default. One that is given must cover every input point, those
    // of dropped yarns included.
    if (!init.rest_scale.empty() && init.rest_scale.size() != points)
        return list_length_error(init.rest_scale.size(), "rest lengths", points);
    if (!init.rest_scale_min.empty() && init.rest_scale_min.size() != points)
        return list_length_error(init.rest_scale_min.size(), "stretch limits", points);
    const auto rest_scale_at = [&](std::size_t i) {
        return init.rest_scale.empty() ? 1.0 : static_cast<double>(init.rest_scale[i]);
    };
    // Keeps the point where h / g is largest, the one nearest to or furthest past its stretch
    // limit. The two inverses are only read once a ratio has reached 1, so their starting values
    // never show in a message.
    double largest_ratio = 0, inverse_g = 1, inverse_h = 5;
    for (std::size_t i = 0; i < points; ++i) {
        const double g = rest_scale_at(i);
        const double h = static_cast<double>(init.rest_scale_min.empty() ? 0.2f : init.rest_scale_min[i]);
        // The tests are written as negations so that a NaN, which fails every comparison, is
        // refused too.
        if (!(g > 0) || std::isinf(g)) {
            return plain_error("A piece of yarn's rest length (point " + std::to_string(i) + ") is " +
                               plain_decimal(g) + " times its drawn length; it must be above zero.");
        }
        if (!(g < 5)) {
            return plain_error("The simulation was started with a piece of yarn drawn " + plain_decimal(g) +
                               " times shorter than its own length; the limit is 5 times.");
        }
        if (!(h > 0) || !(h < 1)) {
            return plain_error("A piece of yarn's stretch limit (point " + std::to_string(i) + ") is " +
                               plain_decimal(h) + "; it must be between 0 and 1.");
        }
        if (h / g > largest_ratio) {
            largest_ratio = h / g;
            inverse_g = 1 / g;
            inverse_h = 1 / h;
        }
    }
    // The rest length is g times the drawn one, so the yarn is drawn to 1 / g of its own length
    // and may reach 1 / h. With g = 0.1 and h = 0.2 the ratio is 2, and the message says 10 times
    // against a limit of 5.
    if (largest_ratio >= 1) {
        return plain_error("The simulation was started with a piece of yarn drawn " +
                           plain_decimal_one_place(inverse_g) + " times longer than its own length; the limit is " +
                           plain_decimal_one_place(inverse_h) + " times.");
    }

    // A set drops duplicates, and a number that matches no vertex has no effect.
    const std::set<std::uint32_t> pinned(init.pinned_indices.begin(), init.pinned_indices.end());

    std::vector<Vec3> positions;
    std::vector<double> inverse_masses;
    std::vector<Segment> segments;
    std::vector<Quat> orientations;  // per vertex: of the segment starting there
    std::vector<Quat> joint_rests;   // per vertex
    std::vector<bool> has_joint;
    std::uint32_t joints = 0;

    std::size_t first_point = 0;
    for (std::size_t k = 0; k < yarns; ++k) {
        const std::uint32_t n = init.curve_lengths[k];
        const std::size_t p0 = first_point;
        // Moved on before the skip below, so that the points of a dropped yarn are still passed
        // over. With lengths {1, 3} the second yarn reads from point 1 but its vertices start at
        // 0.
        first_point += n;
        if (n < 2)
            continue;
        const auto point = [&](std::size_t i) {
            return Vec3{init.positions[3 * i], init.positions[3 * i + 1], init.positions[3 * i + 2]};
        };
        double drawn = 0;
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            const Vec3 a = point(p0 + j), b = point(p0 + j + 1);
            drawn += std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
        }
        const double mean_drawn = drawn / (n - 1);
        // Every free vertex of a yarn gets the same mass, the density times the mean drawn segment
        // length times the inflation. Four points drawn over a length of 6 at density 0.5 and
        // inflation 1 give a mean of 2 and a mass of 1. Tension and rest scale play no part.
        const double free_inverse_mass =
            1.0 / (static_cast<double>(init.linear_density_per_curve[k]) * mean_drawn * init.mass_inflation);

        const std::size_t base = positions.size();
        for (std::uint32_t j = 0; j < n; ++j) {
            positions.push_back(point(p0 + j));
            const std::size_t vertex = base + j;
            // The range test keeps the cast from wrapping a large vertex number onto a small
            // pinned one.
            const bool is_pinned = vertex <= 0xFFFFFFFFu && pinned.contains(static_cast<std::uint32_t>(vertex));
            // An inverse mass of zero acts as an infinite mass, which is what holds a pinned
            // vertex in place.
            inverse_masses.push_back(is_pinned ? 0.0 : free_inverse_mass);
            // Placeholders that keep the per-vertex lists equally long. The yarn's last vertex
            // starts no segment and keeps the zero orientation; its last two vertices keep zero
            // joint rests.
            orientations.push_back({0, 0, 0, 0});
            joint_rests.push_back({0, 0, 0, 0});
            has_joint.push_back(false);
        }

        const float r = init.radii_per_curve[k];
        if (!(r > 0) || std::isinf(r)) {
            return plain_error("Yarn " + std::to_string(k) + " has a radius of " + plain_decimal_f32(r) +
                               "; it must be above zero.");
        }
        const float f = init.friction_per_curve[k];
        if (!(f >= 0) || std::isinf(f)) {
            return plain_error("Yarn " + std::to_string(k) + " has a friction of " + plain_decimal_f32(f) +
                               "; it must be zero or more.");
        }
        const float t = init.tension_per_curve[k];
        const std::size_t first_segment = segments.size();
        for (std::uint32_t j = 0; j + 1 < n; ++j) {
            const std::size_t a = base + j;
            const Vec3 pa = positions[a], pb = positions[a + 1];
            const Vec3 d{pb.x - pa.x, pb.y - pa.y, pb.z - pa.z};
            const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            // Guards the division by len below; a NaN coordinate makes len NaN and is caught here
            // as well.
            if (!(len > 1e-10)) {
                return plain_error("Yarn " + std::to_string(k) + " has no length between its points " +
                                   std::to_string(j) + " and " + std::to_string(j + 1) +
                                   ": two points lie on each other, or a position is not a number.");
            }
            if (!(t >= 0.0f) || !(static_cast<double>(t) <= 0.95)) {
                return plain_error("Yarn " + std::to_string(k) + " has a tension of " +
                                   plain_decimal(static_cast<double>(t)) + "; it must be between 0 and 0.95.");
            }
            // Tension shortens the rest length and the scale stretches it: a tension of 0.25, a
            // scale of 2 and a drawn length of 4 give 0.75 * 2 * 4 = 6. The scale is looked up by
            // input point number, while the segment stores the vertex number.
            const double rest = (1.0 - static_cast<double>(t)) * rest_scale_at(p0 + j) * len;
            segments.push_back({static_cast<std::uint32_t>(a), rest, static_cast<double>(init.kss_per_curve[k]), r, f,
                                static_cast<std::uint32_t>(k)});
            orientations[a] = orientation_along({d.x / len, d.y / len, d.z / len});
        }
        // Each pair of neighbouring segments makes one joint, so n points give n - 2 and a yarn of
        // two points none. The joint is filed under the vertex where its first segment starts, not
        // under the shared one.
        for (std::uint32_t j = 0; j + 2 < n; ++j) {
            const std::size_t a = base + j;
            const std::size_t s = first_segment + j;
            // The identity means no bend, and stays in place for straight rests.
            Quat rest_darboux{0, 0, 0, 1};
            if (init.rest_curvature == RestCurvature::baked) {
                const Quat& qa = orientations[a];
                const Quat product = hamilton({-qa.x, -qa.y, -qa.z, qa.w}, orientations[a + 1]);
                const double len = length(product);
                if (len > 1e-10)
                    rest_darboux = {product.x / len, product.y / len, product.z / len, product.w / len};
            }
            // The weight is 4 kbt over the mean rest length of the two segments: kbt 3 with rests
            // of 2 and 4 gives 12 / 3 = 4. It is multiplied into the unit quaternion, so a
            // straight joint is stored here as (0, 0, 0, 4) and the result must not be normalised
            // again.
            const double weight =
                4.0 * static_cast<double>(init.kbt_per_curve[k]) / ((segments[s].rest + segments[s + 1].rest) * 0.5);
            joint_rests[a] = {weight * rest_darboux.x, weight * rest_darboux.y, weight * rest_darboux.z,
                              weight * rest_darboux.w};
            has_joint[a] = true;
            ++joints;
        }
    }
    // Reached with no yarns at all as well as when every yarn was too short to have a segment.
    if (segments.empty())
        return plain_error(no_yarn_message());

    const std::size_t vertices = positions.size();
    std::vector<std::vector<AdjacencySlot>> adjacency(vertices);
    for (std::size_t s = 0; s < segments.size(); ++s) {
        const std::uint32_t a = segments[s].a;
        // The cap matches the four slots written per vertex below. Segments run in order along a
        // yarn, so an inner vertex holds the one ending there first and the one starting there
        // second.
        if (adjacency[a].size() < 4)
            adjacency[a].push_back({static_cast<std::uint32_t>(s), false});
        if (adjacency[a + 1].size() < 4)
            adjacency[a + 1].push_back({static_cast<std::uint32_t>(s), true});
    }

    YarnSimInitData out;
    out.n_verts = static_cast<std::uint32_t>(vertices);
    out.n_segs = static_cast<std::uint32_t>(segments.size());
    out.n_angles = joints;
    out.rest_lens.reserve(segments.size());
    out.seg_packed.reserve(segments.size() * 8);
    out.pos.reserve(vertices * 4);
    out.per_vert_scalars.assign(vertices * 4, 0.0f);
    for (const Segment& seg : segments) {
        const float rest = narrow(seg.rest);
        out.rest_lens.push_back(rest);
        const float words[4] = {narrow(seg.stiffness * seg.rest), rest, seg.radius, seg.friction};
        for (float word : words) {
            std::uint32_t bits = 0;  // std::bit_cast is missing from the WebAssembly library
            std::memcpy(&bits, &word, 4);
            out.seg_packed.push_back(bits);
        }
        // Completes the eight words: four floats as raw bits, then both end vertices, the yarn
        // number and a zero.
        out.seg_packed.insert(out.seg_packed.end(), {seg.a, seg.a + 1, seg.rod, 0u});
        out.seg_start_vert.push_back(seg.a);
        // Written by index into the zeroed list, so the last vertex of a yarn, which starts no
        // segment, keeps zeros here. The flags in the first place follow in the vertex loop.
        out.per_vert_scalars[4 * seg.a + 1] = rest;
        out.per_vert_scalars[4 * seg.a + 2] = narrow(seg.rest * seg.stiffness);
    }
    for (std::size_t v = 0; v < vertices; ++v) {
        out.pos.insert(out.pos.end(), {narrow(positions[v].x), narrow(positions[v].y), narrow(positions[v].z), 0.0f});
        out.mass.insert(out.mass.end(), {narrow(inverse_masses[v]), 0.0f, 0.0f, 0.0f});
        std::uint32_t flags = has_joint[v] ? k_flag_joint : 0;
        bool starts = false;
        for (std::size_t i = 0; i < 4; ++i) {
            if (i < adjacency[v].size()) {
                const AdjacencySlot& slot = adjacency[v][i];
                out.vert_seg_adj.insert(out.vert_seg_adj.end(),
                                        {static_cast<float>(slot.segment), slot.is_vi1 ? 1.0f : 0.0f, -1.0f, -1.0f});
                flags |= slot.is_vi1 ? k_flag_segment_ends : k_flag_has_next;
                starts = starts || !slot.is_vi1;
            } else {
                out.vert_seg_adj.insert(out.vert_seg_adj.end(), {-1.0f, -1.0f, -1.0f, -1.0f});
            }
        }
        // Such a vertex is the end of a yarn and has only the zero orientation. A yarn of four
        // points gets the flags 6, 7, 3 and 9 from first to last.
        if (!starts)
            flags |= k_flag_fix_orientation;
        out.per_vert_scalars[4 * v] = static_cast<float>(flags);
        const Quat& q = orientations[v];
        out.vert_q.insert(out.vert_q.end(), {narrow(q.x), narrow(q.y), narrow(q.z), narrow(q.w)});
        const Quat& rest = joint_rests[v];
        out.vert_q_rests.insert(out.vert_q_rests.end(),
                                {narrow(rest.x), narrow(rest.y), narrow(rest.z), narrow(rest.w)});
    }
    return out;
}

}  // namespace tesk::sim
