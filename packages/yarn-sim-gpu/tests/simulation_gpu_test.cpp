// The simulation's kernels on a real Vulkan driver (validation layers on under CTest): the
// detection chain against a brute-force search, contact terms, orientations, pins, render
// data, and whole simulations. Scenes are small so the suite stays quick on CPU drivers.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <cstring>

#include "shaders/shader_templates.h"
#include "sim/render_vert.h"
#include "sim/simulation.h"
#include "sim/step.h"
#include "vulkan_test_support.h"

namespace tesk::sim {
namespace {

using gpu::testing::VulkanTest;

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(V3 a) { return std::sqrt(dot(a, a)); }

// Distance of the closest points of two segments (double precision, general position).
double segment_distance(V3 a0, V3 a1, V3 b0, V3 b1) {
    double best = 1e300;
    // The interior solution and the four endpoint projections; the least is the distance.
    const V3 da = a1 - a0, db = b1 - b0;
    const double a = dot(da, da), e = dot(db, db), b = dot(da, db);
    const V3 r = a0 - b0;
    const double c = dot(da, r), f = dot(db, r);
    const double denom = a * e - b * b;
    std::vector<std::pair<double, double>> candidates = {{0, std::clamp(f / e, 0.0, 1.0)},
                                                         {1, std::clamp((b + f) / e, 0.0, 1.0)},
                                                         {std::clamp(-c / a, 0.0, 1.0), 0},
                                                         {std::clamp((b - c) / a, 0.0, 1.0), 1}};
    if (std::abs(denom) > 1e-12) {
        const double s = std::clamp((b * f - c * e) / denom, 0.0, 1.0);
        candidates.push_back({s, std::clamp((b * s + f) / e, 0.0, 1.0)});
    }
    for (auto [s, t] : candidates)
        best = std::min(best, norm((a0 + da * s) - (b0 + db * t)));
    return best;
}

struct Yarn {
    std::vector<V3> points;
    float radius = 0.1f;
    float tension = 0;
    float density = 1;
};

YarnSimInit init_of(const std::vector<Yarn>& yarns) {
    YarnSimInit init;
    for (const Yarn& yarn : yarns) {
        init.curve_lengths.push_back(static_cast<std::uint32_t>(yarn.points.size()));
        for (const V3& p : yarn.points) {
            init.positions.insert(init.positions.end(),
                                  {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
        }
        init.radii_per_curve.push_back(yarn.radius);
        init.kss_per_curve.push_back(50.0f);
        init.kbt_per_curve.push_back(0.01f);
        init.friction_per_curve.push_back(0.2f);
        init.tension_per_curve.push_back(yarn.tension);
        init.linear_density_per_curve.push_back(yarn.density);
    }
    init.k_friction = 1;
    init.rest_curvature = RestCurvature::straight;
    return init;
}

Yarn line(V3 from, V3 step, int points, float radius = 0.1f) {
    Yarn yarn;
    yarn.radius = radius;
    for (int i = 0; i < points; ++i)
        yarn.points.push_back(from + step * i);
    return yarn;
}

class SimulationOnGpu : public VulkanTest {
protected:
    GpuYarnSim create(const YarnSimInit& init) {
        auto sim = create_simulation(std::move(*m_opened), init);
        if (!sim.ok())
            throw std::runtime_error(sim.error().message());
        return std::move(sim).value();
    }

    template <typename T>
    std::vector<T> read(GpuYarnSim& sim, SimBuffer which) {
        const gpu::BufferRef& buffer = sim.buffer(which);
        const gpu::BufferRef staging = must(gpu::staging_buffer(sim.device(), "staging", buffer->size()));
        auto encoder = must(sim.device().create_command_encoder("read"));
        must(encoder->copy_buffer_to_buffer(buffer, 0, staging, 0, buffer->size()));
        must(gpu::submit_one(sim.device().queue(), must(encoder->finish())));
        auto words = gpu::wait_for_read(
            sim.device(), gpu::read_u32(gpu::start_read(sim.device(), staging, buffer->size(), "staging")));
        EXPECT_TRUE(words.ok());
        std::vector<T> out(words.value().size());
        std::memcpy(out.data(), words.value().data(), out.size() * 4);
        return out;
    }

    YarnSimStepResult step(GpuYarnSim& sim, std::uint32_t chunk) {
        auto result = simulation_step(sim, chunk);
        if (!result.ok())
            throw std::runtime_error(result.error().message());
        return result.value();
    }
};

// A loose weave: warp yarns along x, weft yarns along y, alternating above and below, plus a
// few yarns doubled in place (equal Morton codes) and one long yarn across many others.
std::vector<Yarn> weave() {
    std::vector<Yarn> yarns;
    for (int i = 0; i < 6; ++i)
        yarns.push_back(line({0, 0.6 * i, 0}, {0.45, 0, 0}, 9, 0.08f));
    for (int j = 0; j < 6; ++j) {
        Yarn weft;
        weft.radius = 0.08f;
        for (int i = 0; i < 9; ++i)
            weft.points.push_back({0.3 + 0.6 * j, 0.45 * i - 0.3, (i + j) % 2 == 0 ? 0.13 : -0.13});
        yarns.push_back(weft);
    }
    // Doubled: the same centres, a hair apart in z.
    yarns.push_back(line({0.1, 4.0, 0.0}, {0.5, 0, 0}, 5, 0.05f));
    yarns.push_back(line({0.1, 4.0, 0.0001}, {0.5, 0, 0}, 5, 0.05f));
    return yarns;
}

TEST_F(SimulationOnGpu, DetectionListsExactlyTheBruteForcePairs) {
    const std::vector<Yarn> yarns = weave();
    GpuYarnSim sim = create(init_of(yarns));
    sim.settings.total_steps = 1;
    sim.settings.num_iterations = 0;  // the predicted positions are the initial ones
    const YarnSimStepResult result = step(sim, 1);

    // The sort: codes ascending, equal codes by ascending segment id, ids a permutation.
    const auto codes = read<std::uint32_t>(sim, SimBuffer::morton_codes);
    const auto ids = read<std::uint32_t>(sim, SimBuffer::seg_ids);
    const std::uint32_t s = sim.counts.n_segs, v = sim.counts.n_verts;
    std::set<std::uint32_t> seen(ids.begin(), ids.end());
    EXPECT_EQ(seen.size(), s);
    EXPECT_EQ(*seen.rbegin(), s - 1);
    bool duplicates = false;
    for (std::uint32_t i = 1; i < s; ++i) {
        ASSERT_LE(codes[i - 1], codes[i]) << i;
        if (codes[i - 1] == codes[i]) {
            duplicates = true;
            EXPECT_LT(ids[i - 1], ids[i]) << "stable at " << i;
        }
    }
    EXPECT_TRUE(duplicates) << "the scene should hold equal codes";

    // Brute force over the initial positions.
    const auto& pos = sim.positions;
    const auto vertex = [&](std::uint32_t i) { return V3{pos[4 * i], pos[4 * i + 1], pos[4 * i + 2]}; };
    const auto packed = read<std::uint32_t>(sim, SimBuffer::seg_packed);
    const double range = detection_range(sim.settings);
    const std::uint32_t gap = sim.counts.exclusion_gap;
    const std::uint32_t seg_mask = shader_template_values(MemoryTier::default_tier).seg_mask;
    std::map<std::uint32_t, std::set<std::uint32_t>> expected;  // owner vertex -> listed words without distance
    std::uint32_t pairs = 0;
    for (std::uint32_t a = 0; a < s; ++a) {
        for (std::uint32_t b = a + 1; b < s; ++b) {
            const std::uint32_t a0 = packed[8 * a + 4], b0 = packed[8 * b + 4];
            if (packed[8 * a + 6] == packed[8 * b + 6] && std::max(a0, b0) - std::min(a0, b0) <= gap)
                continue;
            const double d = segment_distance(vertex(a0), vertex(a0 + 1), vertex(b0), vertex(b0 + 1));
            ASSERT_GT(std::abs(d - range), 1e-4) << "pair " << a << ", " << b << " sits on the range's edge";
            if (d >= range)
                continue;
            ++pairs;
            expected[a0].insert(b);
            expected[b0].insert(a);
        }
    }
    ASSERT_GT(pairs, 20u);
    const auto counts = read<std::uint32_t>(sim, SimBuffer::num_cols);
    const auto lists = read<std::uint32_t>(sim, SimBuffer::collisions);
    for (std::uint32_t o = 0; o < v; ++o) {
        const auto& want = expected[o];
        ASSERT_EQ(counts[o], want.size()) << "owner " << o;
        std::set<std::uint32_t> got;
        for (std::uint32_t n = 0; n < counts[o] && n < 64; ++n) {
            const std::uint32_t word = lists[o + n * v];
            got.insert(word & seg_mask);
            // The side bit: set in the list of the pair's higher sorted position.
            const std::uint32_t other = word & seg_mask;
            const auto pos_of = [&](std::uint32_t seg) { return std::find(ids.begin(), ids.end(), seg) - ids.begin(); };
            const bool owner_is_b = (word & 0x80000000u) != 0;
            std::uint32_t mine = 0;
            for (std::uint32_t seg = 0; seg < s; ++seg) {
                if (packed[8 * seg + 4] == o)
                    mine = seg;
            }
            EXPECT_EQ(owner_is_b, pos_of(mine) > pos_of(other)) << "owner " << o;
        }
        EXPECT_EQ(got, want) << "owner " << o;
    }
    EXPECT_EQ(counts[v], 0u);
    EXPECT_EQ(result.n_contacts, static_cast<double>(pairs));
    EXPECT_EQ(result.lbvh_stack_drop_entries, 0u);
}

TEST_F(SimulationOnGpu, AListKeepsSixtyFourEntriesAndCountsOn) {
    // One long segment under 70 short crossing yarns.
    std::vector<Yarn> yarns = {line({0, 0, 0}, {70, 0, 0}, 2, 0.1f)};
    for (int i = 0; i < 70; ++i)
        yarns.push_back(line({0.5 + i, -0.5, 0.15}, {0, 1, 0}, 2, 0.1f));
    GpuYarnSim sim = create(init_of(yarns));
    sim.settings.total_steps = 1;
    sim.settings.num_iterations = 0;
    const YarnSimStepResult result = step(sim, 1);
    const auto counts = read<std::uint32_t>(sim, SimBuffer::num_cols);
    const auto lists = read<std::uint32_t>(sim, SimBuffer::collisions);
    EXPECT_EQ(counts[0], 70u);
    std::set<std::uint32_t> listed;
    for (std::uint32_t n = 0; n < 64; ++n)
        listed.insert(lists[n * sim.counts.n_verts] & 0x7FFFFu);
    EXPECT_EQ(listed.size(), 64u);  // which 64 depends on scheduling
    EXPECT_GE(*listed.begin(), 1u);
    EXPECT_LE(*listed.rbegin(), 70u);
    EXPECT_EQ(result.collision_overflow_entries, 6u);
    EXPECT_EQ(result.n_contacts, 70.0);
}

TEST_F(SimulationOnGpu, AFullQueryStackDropsBranchesAndCountsThem) {
    // Segment centres placed on Morton cells that add one code bit at a time build a chain-like
    // tree deeper than the query stack. The centres fill the middle half of the scene and every
    // segment is a diagonal reaching a quarter of the scene each way, so every box overlaps
    // every other and the query pushes a leaf at each level of the chain.
    const float radius = 0.001f;
    const double margin = 1.2 * radius;  // half the detection range
    const double lo = -1 - margin, extent = 3 + 2 * margin;
    const auto centre_of = [&](std::uint32_t cx, std::uint32_t cy, std::uint32_t cz) {
        const auto axis = [&](std::uint32_t cell) { return lo + (cell + 0.5) * extent / 1024; };
        return V3{axis(cx), axis(cy), axis(cz)};
    };
    std::vector<Yarn> yarns = {line({-1, -1, -1}, {0.001, 0, 0}, 2, radius),
                               line({2, 2, 2}, {-0.001, 0, 0}, 2, radius)};
    const auto spoke = [&](V3 centre, double flip) {
        const V3 w{0.75, 0.75, 0.75 * flip};
        Yarn yarn;
        yarn.radius = radius;
        yarn.points = {centre - w, centre + w};
        yarns.push_back(yarn);
    };
    std::uint32_t cell[3] = {256, 256, 256};  // z, y, x
    spoke(centre_of(cell[2], cell[1], cell[0]), 1);
    for (std::uint32_t bit = 512, first = 1; bit > 0; bit /= 2, first = 0) {
        for (int axis = 0; axis < 3; ++axis) {
            cell[axis] = first ? 512 : cell[axis] + bit;
            spoke(centre_of(cell[2], cell[1], cell[0]), 1);
        }
        if (first)
            bit = 256;
    }
    for (int copy = 0; copy < 64; ++copy)
        spoke(centre_of(cell[2], cell[1], cell[0]), copy % 2 == 0 ? 1 : -1);
    GpuYarnSim sim = create(init_of(yarns));
    sim.settings.total_steps = 1;
    sim.settings.num_iterations = 0;
    const YarnSimStepResult result = step(sim, 1);
    const auto counts = read<std::uint32_t>(sim, SimBuffer::num_cols);
    EXPECT_GT(counts[sim.counts.n_verts], 0u);
    EXPECT_EQ(result.lbvh_stack_drop_entries, counts[sim.counts.n_verts]);
}

TEST_F(SimulationOnGpu, ContactTermsAreEqualAndOppositeAcrossAWorkGroupBorder) {
    // Yarn A's segment 255 (owner vertex 255, the last lane of the first work group) crosses
    // yarn B just inside the barrier.
    std::vector<Yarn> yarns = {line({0, 0, 0}, {0.1, 0, 0}, 300, 0.1f),
                               line({25.55, -0.2, 0.15}, {0, 0.4, 0}, 2, 0.1f)};
    GpuYarnSim sim = create(init_of(yarns));
    sim.settings.total_steps = 1;
    sim.settings.num_iterations = 1;
    step(sim, 1);
    const auto data = read<float>(sim, SimBuffer::contact_data);
    V3 total{}, on_a{};
    for (std::uint32_t v = 0; v < sim.counts.n_verts; ++v) {
        const V3 force{data[12 * v], data[12 * v + 1], data[12 * v + 2]};
        total = total + force;
        if (v < 300)
            on_a = on_a + force;
    }
    EXPECT_GT(norm(on_a), 1e-6);
    EXPECT_LT(norm(total), 1e-4 * norm(on_a));
    // Vertex 256 gets its share from lane 255 of the first work group.
    EXPECT_GT(std::abs(data[12 * 256 + 2]), 0.0f);
    EXPECT_GT(std::abs(data[12 * 255 + 2]), 0.0f);
    EXPECT_LT(data[12 * 255 + 2], 0.0f);  // A lies below B: pushed down
}

double max_vertex_distance(const std::vector<float>& a, const std::vector<float>& b) {
    double largest = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        largest = std::max(largest, norm(V3{a[i], a[i + 1], a[i + 2]} - V3{b[i], b[i + 1], b[i + 2]}));
    return largest;
}

TEST_F(SimulationOnGpu, AYarnAtRestStaysAndConverges) {
    GpuYarnSim sim = create(init_of({line({0, 0, 0}, {0.3, 0.1, 0}, 12)}));
    const std::vector<float> start = sim.positions;
    sim.settings.total_steps = 20;
    const YarnSimStepResult result = step(sim, 20);
    EXPECT_EQ(result.steps_completed, 20u);
    EXPECT_LT(max_vertex_distance(sim.positions, start), 1e-5);
    EXPECT_TRUE(result.converged);
    EXPECT_EQ(result.n_contacts, 0.0);
}

// Yarns follow each other in vertex order, so a yarn's last vertex and the next one's first are
// neighbours by index but not joined: resting yarns laid in different directions stay put.
TEST_F(SimulationOnGpu, YarnsNextInVertexOrderAreNotJoined) {
    YarnSimInit init = init_of({line({0, 0, 0}, {0.3, 0, 0}, 5), line({0, 2, 0}, {0, 0.25, 0.1}, 6),
                                line({3, 0, 1}, {-0.2, 0.2, 0}, 4), line({5, 5, 5}, {0.3, 0, 0}, 2)});
    init.pinned_indices = {5};
    GpuYarnSim sim = create(init);
    const std::vector<float> start = sim.positions;
    sim.settings.total_steps = 20;
    const YarnSimStepResult result = step(sim, 20);
    EXPECT_LT(max_vertex_distance(sim.positions, start), 1e-5);
    EXPECT_TRUE(result.converged);
}

TEST_F(SimulationOnGpu, AStretchedYarnShortensWhilePinsHoldAndFramesFollow) {
    Yarn yarn = line({0, 0, 0}, {0.25, 0, 0.05}, 16);
    yarn.tension = 0.3f;
    YarnSimInit init = init_of({yarn});
    init.pinned_indices = {0};
    GpuYarnSim sim = create(init);
    const std::vector<float> start = sim.positions;
    const auto length = [](const std::vector<float>& p) {
        return norm(V3{p[4 * 15], p[4 * 15 + 1], p[4 * 15 + 2]} - V3{p[0], p[1], p[2]});
    };
    sim.settings.total_steps = 60;
    step(sim, 60);
    EXPECT_LT(length(sim.positions), 0.995 * length(start));
    EXPECT_EQ(std::vector<float>(sim.positions.begin(), sim.positions.begin() + 4),
              std::vector<float>(start.begin(), start.begin() + 4));
    // Every segment's material axis follows the segment, at even and odd vertices alike.
    ASSERT_EQ(sim.orientations.size(), 4u * 15);
    for (std::size_t s = 0; s < 15; ++s) {
        const float* q = &sim.orientations[4 * s];
        const double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        EXPECT_NEAR(len, 1.0, 1e-5) << s;
        // R(q) e_x.
        const V3 axis{1 - 2 * (q[1] * q[1] + q[2] * q[2]), 2 * (q[0] * q[1] + q[3] * q[2]),
                      2 * (q[0] * q[2] - q[3] * q[1])};
        const V3 seg = V3{sim.positions[4 * (s + 1)], sim.positions[4 * (s + 1) + 1], sim.positions[4 * (s + 1) + 2]} -
                       V3{sim.positions[4 * s], sim.positions[4 * s + 1], sim.positions[4 * s + 2]};
        EXPECT_GT(dot(axis, seg) / norm(seg), 0.99) << s;
    }
}

TEST_F(SimulationOnGpu, YarnsPressedTogetherNeverPassTheHardCore) {
    // Yarn B arches over yarn A with its ends pinned below A; its tension pulls it down onto A.
    Yarn a = line({-1, 0, 0}, {0.25, 0, 0}, 9, 0.1f);
    Yarn b;
    b.radius = 0.1f;
    b.tension = 0.4f;
    b.density = 0.002f;  // light, so the pull is strong against its inertia
    for (int i = 0; i < 9; ++i) {
        const double y = -1 + 0.25 * i;
        b.points.push_back({0, y, 0.26 - 0.3 * y * y});
    }
    YarnSimInit init = init_of({a, b});
    init.pinned_indices = {0, 8, 9, 17};
    GpuYarnSim sim = create(init);
    const double core = sim.settings.contact_radius;
    sim.settings.k_collision = 0.5;  // a barrier that can hold the pull
    sim.settings.total_steps = 100;
    double closest = 1e9;
    for (int chunk = 0; chunk < 5; ++chunk) {
        step(sim, 20);
        const auto& p = sim.positions;
        const auto at = [&](std::size_t v) { return V3{p[4 * v], p[4 * v + 1], p[4 * v + 2]}; };
        for (std::size_t i = 0; i < 8; ++i) {
            for (std::size_t j = 9; j < 17; ++j)
                closest = std::min(closest, segment_distance(at(i), at(i + 1), at(j), at(j + 1)));
        }
        // B's middle stays above A.
        EXPECT_GT(at(13).z, 0.0) << "chunk " << chunk;
    }
    EXPECT_GT(closest, core);
    EXPECT_LT(closest, 0.2);  // they did come into contact
}

TEST_F(SimulationOnGpu, RenderDataFollowsTheYarn) {
    GpuYarnSim sim = create(init_of({line({0, 0, 0}, {0.5, 0, 0}, 4)}));
    std::vector<float> frames, twists;
    for (int v = 0; v < 4; ++v) {
        frames.insert(frames.end(), {0.5f, 0, 2});  // not perpendicular yet
        twists.push_back(static_cast<float>(v));
    }
    ASSERT_TRUE(configure_render_vert_data(sim, 2.0, frames, twists).ok());
    sim.settings.total_steps = 1;
    step(sim, 1);
    const auto data = render_vert_data(sim);
    ASSERT_TRUE(data.ok());
    const auto& d = data.value();
    ASSERT_EQ(d.size(), 40u);
    for (int v = 0; v < 4; ++v) {
        EXPECT_NEAR(d[10 * v], 2 * sim.positions[4 * v], 1e-6);
        EXPECT_NEAR(d[10 * v + 3], 0, 1e-5);  // u perpendicular to the tangent (x)
        EXPECT_NEAR(d[10 * v + 5], 1, 1e-5);
        EXPECT_NEAR(d[10 * v + 7], -1, 1e-5);  // b = x cross z = -y
        EXPECT_EQ(d[10 * v + 9], static_cast<float>(v));
    }
    // Orientation read-back still answers one quaternion a segment.
    auto orientations = simulation_readback(sim, ReadbackKind::orientations);
    ASSERT_TRUE(orientations.ok());
    EXPECT_EQ(orientations.value().size(), 12u);
}

}  // namespace
}  // namespace tesk::sim
