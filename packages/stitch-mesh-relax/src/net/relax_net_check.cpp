/*
 * Runs a net through numbered steps and returns at the first rule that fails, with a text that
 * names the offending element or value. The helpers each apply one kind of rule to a whole list
 * and build their failure through net_error. The order matters: list lengths are compared before
 * the values are looked at, and node indices are proved in range before the last step uses some of
 * them to look up start positions. An empty list passes the helpers that loop over it, so a net of
 * bare nodes can be valid.
 */
#include "net/relax_net_check.h"

#include <cmath>
#include <string>
#include <string_view>

#include "tesk/number_text.h"

namespace tesk::relax {
namespace {

Error net_error(std::string text) { return Error(ErrorKind::invalid_input, "relax net: " + std::move(text)); }

std::string count(std::size_t n) { return std::to_string(n); }

// Positive: above zero and finite; the smallest subnormal passes, NaN and both zeros fail.
bool positive(float value) { return value > 0 && std::isfinite(value); }

// The name is a plural, because the text reads as a count: a net of 5 nodes with 4 masses gives "4
// masses for 5 elements".
Result<void> check_length(std::size_t length, std::string_view name, std::size_t wanted) {
    if (length != wanted)
        return net_error(count(length) + " " + std::string(name) + " for " + count(wanted) + " elements");
    return {};
}

// Valid indices run from 0 to nodes - 1, so with 5 nodes the quad [0, 1, 2, 5] is refused. Only
// the range is tested: an element that names the same node twice passes.
template <typename Element>
Result<void> check_indices(const std::vector<Element>& elements, std::string_view kind, std::size_t nodes) {
    for (std::size_t i = 0; i < elements.size(); ++i) {
        bool past = false;
        for (std::uint32_t index : elements[i])
            past = past || index >= nodes;
        if (!past)
            continue;
        // The whole element is printed, valid indices included, which is why the scan above only
        // sets a flag.
        std::string list = "[";
        for (std::size_t k = 0; k < elements[i].size(); ++k)
            list += (k == 0 ? "" : ", ") + std::to_string(elements[i][k]);
        return net_error(std::string(kind) + " " + count(i) + " names a node past the " + count(nodes) +
                         " there are: " + list + "]");
    }
    return {};
}

// The name is a singular, since the text points at one value by its index, as in "mass 2 must be
// positive, got 0".
Result<void> check_positive(const std::vector<float>& values, std::string_view name) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!positive(values[i])) {
            return net_error(std::string(name) + " " + count(i) + " must be positive, got " +
                             plain_decimal_f32(values[i]));
        }
    }
    return {};
}

Result<void> check_finite(const std::vector<float>& values, std::string_view name) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i]))
            return net_error(std::string(name) + " " + count(i) + " is " + plain_decimal_f32(values[i]));
    }
    return {};
}

// The squared length of (b - a) x (c - a), in f32 and one operation at a time, so that no
// compiler fuses a multiply and an add.
float squared_cross(const Point3& a, const Point3& b, const Point3& c) {
    // For a = (0, 0, 0), b = (1, 0, 0), c = (0, 1, 0) the edges are u = (1, 0, 0) and v = (0, 1,
    // 0). Only z1 is non-zero, so the result is 1. Corners on one line give equal products that
    // cancel to 0.
    const float ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const float vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const float x1 = uy * vz, x2 = uz * vy;
    const float y1 = uz * vx, y2 = ux * vz;
    const float z1 = ux * vy, z2 = uy * vx;
    const float x = x1 - x2, y = y1 - y2, z = z1 - z2;
    const float xx = x * x, yy = y * y, zz = z * z;
    const float xy = xx + yy;
    return xy + zz;
}

}  // namespace

Result<void> check_relax_net(const RelaxNet& net) {
    const std::size_t n = net.start.size();
    const std::size_t s = net.springs.size();
    const std::size_t q = net.quads.size();
    const std::size_t t = net.struts.size();
    const std::size_t k = net.stacks.size();

    // 1. Nodes.
    if (n == 0)
        return net_error("no nodes");

    // 2. Lengths.
    TESK_TRY(check_length(net.masses.size(), "masses", n));
    TESK_TRY(check_length(net.node_thicknesses.size(), "node thicknesses", n));
    TESK_TRY(check_length(net.spring_rests.size(), "spring rests", s));
    TESK_TRY(check_length(net.rest_areas.size(), "rest areas", q));
    TESK_TRY(check_length(net.quad_thicknesses.size(), "quad thicknesses", q));
    TESK_TRY(check_length(net.rest_bends.size(), "rest bends", t));
    TESK_TRY(check_length(net.strut_bend_stiffnesses.size(), "strut bend stiffnesses", t));
    TESK_TRY(check_length(net.stack_offsets.size(), "stack offsets", k));

    // 3. Node indices.
    TESK_TRY(check_indices(net.springs, "spring", n));
    TESK_TRY(check_indices(net.quads, "quad", n));
    TESK_TRY(check_indices(net.struts, "strut", n));
    TESK_TRY(check_indices(net.stacks, "stack", n));

    // 4. Subset counts.
    if (net.cloth_quads > q || net.strain_limited > s || net.width_floored > s) {
        // A subset may be as large as its list: 1 of 1 passes, 2 of 1 fails. The text gives all
        // three counts, whichever of them is too large.
        return net_error(std::to_string(net.cloth_quads) + " cloth quads of " + count(q) + ", " +
                         std::to_string(net.strain_limited) + " limited and " + std::to_string(net.width_floored) +
                         " floored springs of " + count(s));
    }

    // 5. Start coordinates, as one list in blob order.
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            if (!std::isfinite(net.start[i][axis])) {
                // The number counts x, y, z through node after node: axis 2 of node 1 is
                // coordinate 3 * 1 + 2 = 5.
                return net_error("start coordinate " + count(3 * i + axis) + " is " +
                                 plain_decimal_f32(net.start[i][axis]));
            }
        }
    }

    // 6. Positive arrays; 7. finite arrays (these may be zero or negative).
    TESK_TRY(check_positive(net.masses, "mass"));
    TESK_TRY(check_positive(net.node_thicknesses, "node thickness"));
    TESK_TRY(check_positive(net.spring_rests, "spring rest"));
    TESK_TRY(check_positive(net.rest_areas, "rest area"));
    TESK_TRY(check_positive(net.quad_thicknesses, "quad thickness"));
    TESK_TRY(check_finite(net.rest_bends, "rest bend"));
    TESK_TRY(check_finite(net.strut_bend_stiffnesses, "strut bend stiffness"));
    TESK_TRY(check_finite(net.stack_offsets, "stack offset"));

    // 8. Finite constants: 0 to 8 and 13; 9. positive constants: 9 to 12 and 14.
    constexpr std::size_t finite_constants[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 13};
    // The text gives the position in finite_constants, not the constant's own index. The two agree
    // up to 8, but constant 13 sits at position 9 and is reported as "constant 9".
    for (std::size_t i = 0; i < std::size(finite_constants); ++i) {
        const float value = constant_at(net.constants, finite_constants[i]);
        if (!std::isfinite(value))
            return net_error("constant " + count(i) + " is " + plain_decimal_f32(value));
    }
    constexpr std::size_t positive_constants[] = {9, 10, 11, 12, 14};
    // Here too the text gives the position in the list: constant 9 is reported as "constant 0" and
    // constant 14 as "constant 4". The words "must be positive" tell these apart from the finite
    // list above.
    for (std::size_t i = 0; i < std::size(positive_constants); ++i) {
        const float value = constant_at(net.constants, positive_constants[i]);
        if (!positive(value))
            return net_error("constant " + count(i) + " must be positive, got " + plain_decimal_f32(value));
    }

    // 10. Frame limits.
    if (net.sweeps_per_frame == 0 || net.max_frames == 0) {
        return net_error(std::to_string(net.sweeps_per_frame) + " sweeps and " + std::to_string(net.max_frames) +
                         " frames at most");
    }

    // 11. Stack frames at the start; a NaN squared length passes.
    for (std::size_t i = 0; i < k; ++i) {
        const Stack& stack = net.stacks[i];
        // Only entries 2, 3 and 4 form the frame; entries 0 and 1 need nothing beyond a valid
        // index. Step 5 has ruled out non-finite coordinates, so a NaN here can only come from
        // overflow. Very small frames can underflow: perpendicular edges of length 1e-12 give a
        // cross product of 1e-24, whose square is 0 in f32, and the stack is refused.
        const float length = squared_cross(net.start[stack[2]], net.start[stack[3]], net.start[stack[4]]);
        if (length <= 0)
            return net_error("stack " + count(i) + " has a degenerate frame at the start");
    }
    return {};
}

}  // namespace tesk::relax
