/*
 * Turns a net into the bytes that read_relax_net takes, and builds valid nets to feed it. The put
 * functions append to one growing vector, so the order of the calls in write_relax_net is the
 * layout of the blob. Nothing is validated on the way out, which lets a test write a broken net on
 * purpose. cloth_net starts from one_node_net and replaces its nodes, so constants it does not set
 * stay at 1.
 */
#include "relax_net_writer.h"

#include <bit>
#include <type_traits>

namespace tesk::relax::testing {
namespace {

// Lowest byte first: 513 is written as 1, 2, 0, 0.
void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Copies the bits rather than the number, so NaN, infinities and -0 can be written like any other
// value.
void put_f32(std::vector<std::uint8_t>& out, float value) { put_u32(out, std::bit_cast<std::uint32_t>(value)); }

template <typename Groups>
void put_groups(std::vector<std::uint8_t>& out, const Groups& groups) {
    for (const auto& group : groups) {
        // Taking the value by plain auto drops const and reference, so decltype(value) is exactly
        // float for points. With const auto& the test below would not match, and coordinates would
        // be converted to integers instead of being written as bits.
        for (auto value : group) {
            if constexpr (std::is_same_v<decltype(value), float>)
                put_f32(out, value);
            else
                put_u32(out, value);
        }
    }
}

void put_floats(std::vector<std::uint8_t>& out, const std::vector<float>& values) {
    for (float value : values)
        put_f32(out, value);
}

}  // namespace

std::vector<std::uint8_t> write_relax_net(const RelaxNet& net) {
    std::vector<std::uint8_t> out = {'V', 'Q', 'N', 'E', 'T'};
    put_u32(out, 1);
    // The counts come from the main lists only. If a parallel list such as masses has another
    // length, the blob still goes out, and its arrays no longer match its header.
    put_u32(out, static_cast<std::uint32_t>(net.start.size()));
    put_u32(out, static_cast<std::uint32_t>(net.springs.size()));
    put_u32(out, static_cast<std::uint32_t>(net.quads.size()));
    put_u32(out, static_cast<std::uint32_t>(net.struts.size()));
    put_u32(out, static_cast<std::uint32_t>(net.stacks.size()));
    put_u32(out, net.strain_limited);
    put_u32(out, net.width_floored);
    put_u32(out, net.cloth_quads);
    for (std::size_t i = 0; i < k_constant_count; ++i)
        put_f32(out, constant_at(net.constants, i));
    put_u32(out, net.sweeps_per_frame);
    put_u32(out, net.max_frames);
    put_groups(out, net.start);
    put_floats(out, net.masses);
    put_floats(out, net.node_thicknesses);
    put_groups(out, net.springs);
    put_floats(out, net.spring_rests);
    put_groups(out, net.quads);
    put_floats(out, net.rest_areas);
    put_floats(out, net.quad_thicknesses);
    put_groups(out, net.struts);
    put_floats(out, net.rest_bends);
    put_floats(out, net.strut_bend_stiffnesses);
    put_groups(out, net.stacks);
    put_floats(out, net.stack_offsets);
    return out;
}

// Uses at(), so an offset too near the end throws std::out_of_range instead of writing outside the
// blob; the blob never grows.
void patch_u32(std::vector<std::uint8_t>& blob, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        blob.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
}

RelaxNet one_node_net() {
    RelaxNet net;
    net.start = {{0, 0, 0}};
    net.masses = {1};
    net.node_thicknesses = {1};
    for (std::size_t i = 0; i < k_constant_count; ++i)
        set_constant_at(net.constants, i, 1.0f);
    net.sweeps_per_frame = 1;
    net.max_frames = 1;
    return net;
}

RelaxNet cloth_net(std::uint32_t columns, std::uint32_t rows) {
    RelaxNet net = one_node_net();
    net.start.clear();
    net.masses.clear();
    net.node_thicknesses.clear();
    // Nodes are numbered row by row: with 40 columns, column 3 of row 2 is node 2 * 40 + 3 = 83.
    // The loop that fills the node lists must run in the same order.
    const auto node = [&](std::uint32_t c, std::uint32_t r) { return r * columns + c; };
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            net.start.push_back({static_cast<float>(c), static_cast<float>(r), 0.0f});
            net.masses.push_back(1.0f);
            net.node_thicknesses.push_back(0.1f);
        }
    }
    for (std::uint32_t r = 0; r < rows; ++r) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            // Each node adds the spring to its right and the one to the next row, so no spring is
            // listed twice. A cloth of 40 x 30 gets 39 * 30 + 40 * 29 = 2330 springs.
            if (c + 1 < columns)
                net.springs.push_back({node(c, r), node(c + 1, r)});
            if (r + 1 < rows)
                net.springs.push_back({node(c, r), node(c, r + 1)});
        }
    }
    net.spring_rests.assign(net.springs.size(), 1.0f);
    net.strain_limited = static_cast<std::uint32_t>(net.springs.size() / 2);
    net.width_floored = net.strain_limited;
    // Written as r + 1 < rows because rows - 1 would wrap round for 0 rows. The four corners go
    // round the cell in order, so q[0] has q[1] and q[3] as its neighbours.
    for (std::uint32_t r = 0; r + 1 < rows; ++r) {
        for (std::uint32_t c = 0; c + 1 < columns; ++c)
            net.quads.push_back({node(c, r), node(c + 1, r), node(c + 1, r + 1), node(c, r + 1)});
    }
    net.rest_areas.assign(net.quads.size(), 1.0f);
    net.quad_thicknesses.assign(net.quads.size(), 0.1f);
    net.cloth_quads = static_cast<std::uint32_t>(net.quads.size());
    // Steps by whole bands of three rows, so no two struts share a node; one or two rows left over
    // get none. With 30 rows and 40 columns that is 10 * 40 = 400 struts.
    for (std::uint32_t r = 0; r + 2 < rows; r += 3) {
        for (std::uint32_t c = 0; c < columns; ++c) {
            net.struts.push_back({node(c, r), node(c, r + 1), node(c, r + 2)});
            net.rest_bends.push_back(0.0f);
            // The size already includes the strut just added, so the first one gets 0 and the
            // second 0.5.
            net.strut_bend_stiffnesses.push_back(net.struts.size() % 2 == 0 ? 0.5f : 0.0f);
        }
    }
    for (std::size_t i = 0; i < net.quads.size(); i += 16) {
        const Quad& q = net.quads[i];
        // The frame uses the corner q[0] and its two neighbours. On the unit grid these edges are
        // perpendicular, so the squared cross product is 1 and the frame check passes.
        net.stacks.push_back({q[2], q[0], q[0], q[1], q[3]});  // hung, base, frame corners
        net.stack_offsets.push_back(0.05f);
    }
    net.constants.k_contact = 0.0f;
    net.constants.stretch_limit = 1.1f;
    net.constants.compress_floor = 0.2f;
    net.constants.tolerance = 1e-6f;
    net.max_frames = 100;
    return net;
}

}  // namespace tesk::relax::testing
