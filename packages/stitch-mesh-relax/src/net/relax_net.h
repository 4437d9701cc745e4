// RelaxNet: the fabric that one settle works on. Nodes with start positions, masses and
// thicknesses; springs, quads, struts and stacks joining them with their rest values; the
// fifteen constants of the settle; and its frame limits. Plain data, owned by value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace tesk::relax {

// The constants in blob order (constant 0 first).
struct RelaxConstants {
    float k_stretch = 0;            // 0: spring stiffness
    float k_shear = 0;              // 1: corner shear of the cloth quads
    float k_wale = 0;               // 2: a strut's pull between bot and top
    float k_area = 0;               // 3: area stiffness of the cloth quads
    float k_contact = 0;            // 4: node-quad contacts
    float k_stack = 0;              // 5: holds a stack's hung node at its offset
    float k_limit = 0;              // 6: strain limit and compress floor
    float stretch_limit = 0;        // 7: 0 or less turns the limit off
    float compress_floor = 0;       // 8: 0 or less turns the floor off
    float reference_thickness = 0;  // 9
    float stitch_width = 0;         // 10
    float row_height = 0;           // 11
    float frame_step = 0;           // 12: h
    float lift_speed = 0;           // 13
    float tolerance = 0;            // 14
};

inline constexpr std::size_t k_constant_count = 15;

// Constant i (0 to 14) in blob order.
float constant_at(const RelaxConstants& constants, std::size_t index);
void set_constant_at(RelaxConstants& constants, std::size_t index, float value);

using Point3 = std::array<float, 3>;
using Spring = std::array<std::uint32_t, 2>;  // a, b
using Quad = std::array<std::uint32_t, 4>;    // bl, br, tr, tl
using Strut = std::array<std::uint32_t, 3>;   // bot, mid, top
using Stack = std::array<std::uint32_t, 5>;   // hung, base, frame corners a, b, c

// N, S, Q, T and K are the lengths of start, springs, quads, struts and stacks.
struct RelaxNet {
    std::vector<Point3> start;
    std::vector<float> masses;
    std::vector<float> node_thicknesses;
    std::vector<Spring> springs;
    std::vector<float> spring_rests;
    std::vector<Quad> quads;
    std::vector<float> rest_areas;
    std::vector<float> quad_thicknesses;
    std::vector<Strut> struts;
    std::vector<float> rest_bends;
    std::vector<float> strut_bend_stiffnesses;
    std::vector<Stack> stacks;
    std::vector<float> stack_offsets;
    std::uint32_t strain_limited = 0;  // L: the first L springs carry the strain limit
    std::uint32_t width_floored = 0;   // F: the first F springs carry the compress floor
    std::uint32_t cloth_quads = 0;     // C: the first C quads are the cloth
    RelaxConstants constants;
    std::uint32_t sweeps_per_frame = 0;
    std::uint32_t max_frames = 0;

    std::size_t node_count() const { return start.size(); }
};

}  // namespace tesk::relax
