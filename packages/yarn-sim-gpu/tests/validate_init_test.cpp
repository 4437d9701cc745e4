// The yarn description checks (their messages and order) and the lists prepared from small
// yarns.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "init/yarn_sim_init.h"

namespace tesk::sim {
namespace {

// k yarns of the given point counts along +x, spaced 1 apart, one unit between points.
YarnSimInit yarns_to_validate(std::vector<std::uint32_t> lengths) {
    // A description that passes the checks as it stands, with list sizes that match. Tests then
    // spoil one part of it, so a refusal can be traced to that part.
    YarnSimInit init;
    init.curve_lengths = lengths;
    for (std::size_t k = 0; k < lengths.size(); ++k) {
        for (std::uint32_t j = 0; j < lengths[k]; ++j)
            init.positions.insert(init.positions.end(), {static_cast<float>(j), static_cast<float>(k), 0.0f});
        init.radii_per_curve.push_back(0.1f);
        init.kss_per_curve.push_back(10.0f);
        init.kbt_per_curve.push_back(2.0f);
        init.friction_per_curve.push_back(0.3f);
        init.tension_per_curve.push_back(0.0f);
        init.linear_density_per_curve.push_back(1.0f);
    }
    return init;
}

// Gives the message of the refusal, or "(accepted)", so both tables can compare plain text. It
// also checks on the way that a refusal is reported as a problem of the input and not as a fault.
std::string refusal(const YarnSimInit& init) {
    auto result = validate_init(init);
    if (result.ok())
        return "(accepted)";
    EXPECT_FALSE(result.error().is_fault());
    return result.error().message();
}

// Each case starts from yarns of 3 and 2 points, so yarn 1 begins at point 3, float 9. The case
// with points on each other moves the second point of yarn 1 back to x = 0, onto its first. The
// tension message shows the float widened to double, which is why 0.96f appears as
// 0.9599999785423279.
TEST(ValidateInit, RefusesWithTheFirstFailingChecksMessage) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::function<void(YarnSimInit&)> change;
        std::string message;
    } cases[] = {
        {"per-yarn list, first of several wrong",
         [](YarnSimInit& i) {
             // Two lists are wrong, one too long and one empty. Expecting the radii message pins
             // the order in which the lists are checked.
             i.radii_per_curve.push_back(1);
             i.tension_per_curve.clear();
         },
         "There are 3 yarn radii where 2 are needed."},
        {"yarn weights", [](YarnSimInit& i) { i.linear_density_per_curve.pop_back(); },
         "There are 1 yarn weights where 2 are needed."},
        {"point count", [](YarnSimInit& i) { i.positions.pop_back(); },
         "There are 4 yarn points where the yarn lengths add up to 5."},
        {"curve lengths past 32 bits",
         [](YarnSimInit& i) {
             // The sum is 2 x 4,294,967,295 = 8,589,934,590. Added up in 32 bits it would wrap to
             // 4,294,967,294 and the message would name the wrong number.
             i.curve_lengths = {0xFFFFFFFFu, 0xFFFFFFFFu};
         },
         "There are 5 yarn points where the yarn lengths add up to 8589934590."},
        {"rest scale length",
         [](YarnSimInit& i) {
             i.rest_scale = {1, 1};
         },
         "There are 2 rest lengths where 5 are needed."},
        {"stretch limit length", [](YarnSimInit& i) { i.rest_scale_min = {0.5f}; },
         "There are 1 stretch limits where 5 are needed."},
        {"rest scale NaN",
         [=](YarnSimInit& i) {
             // Point 2 is the last of yarn 0 and starts no segment, but its entry is checked like
             // the others.
             i.rest_scale = {1, 1, nan, 1, 1};
         },
         "A piece of yarn's rest length (point 2) is NaN times its drawn length; it must be above zero."},
        {"rest scale zero",
         [](YarnSimInit& i) {
             i.rest_scale = {0, 1, 1, 1, 1};
         },
         "A piece of yarn's rest length (point 0) is 0 times its drawn length; it must be above zero."},
        {"rest scale 5",
         [](YarnSimInit& i) {
             // The limit of 5 is itself refused. The table of accepted edges has 4.99 as its
             // counterpart.
             i.rest_scale = {1, 1, 1, 5, 1};
         },
         "The simulation was started with a piece of yarn drawn 5 times shorter than its own length; the limit "
         "is 5 times."},
        {"stretch limit 1",
         [](YarnSimInit& i) {
             // A stretch limit of 1 is outside the range too. The other entries are valid, so
             // point 0 is the one named.
             i.rest_scale_min = {1, 0.2f, 0.2f, 0.2f, 0.2f};
         },
         "A piece of yarn's stretch limit (point 0) is 1; it must be between 0 and 1."},
        {"stretch limit reached",
         [](YarnSimInit& i) {
             // The rest scale of point 1 equals its stretch limit of 0.5. The yarn is then drawn 1
             // / 0.5 = 2.0 times its own length, and reaching the limit is already refused.
             i.rest_scale = {1, 0.5f, 1, 1, 1};
             i.rest_scale_min = {0.2f, 0.5f, 0.2f, 0.2f, 0.2f};
         },
         "The simulation was started with a piece of yarn drawn 2.0 times longer than its own length; the limit "
         "is 2.0 times."},
        {"radius zero", [](YarnSimInit& i) { i.radii_per_curve[0] = 0; },
         "Yarn 0 has a radius of 0; it must be above zero."},
        {"radius NaN", [=](YarnSimInit& i) { i.radii_per_curve[1] = nan; },
         "Yarn 1 has a radius of NaN; it must be above zero."},
        {"radius infinite", [=](YarnSimInit& i) { i.radii_per_curve[1] = inf; },
         "Yarn 1 has a radius of inf; it must be above zero."},
        {"friction", [](YarnSimInit& i) { i.friction_per_curve[0] = -0.5f; },
         "Yarn 0 has a friction of -0.5; it must be zero or more."},
        {"points on each other", [](YarnSimInit& i) { i.positions[9 + 3] = 0; },
         "Yarn 1 has no length between its points 0 and 1: two points lie on each other, or a position is not a "
         "number."},
        {"position NaN", [=](YarnSimInit& i) { i.positions[4] = nan; },
         "Yarn 0 has no length between its points 0 and 1: two points lie on each other, or a position is not a "
         "number."},
        {"tension", [](YarnSimInit& i) { i.tension_per_curve[0] = 0.96f; },
         "Yarn 0 has a tension of 0.9599999785423279; it must be between 0 and 0.95."},
        {"no yarn",
         [](YarnSimInit& i) {
             // Yarns of one point or none have no segment. With nothing else in the description
             // there is nothing left to simulate, and the result is the same as for an empty
             // description.
             i = yarns_to_validate({1, 0});
         },
         "There is no yarn to simulate."},
        {"nothing at all", [](YarnSimInit& i) { i = YarnSimInit{}; }, "There is no yarn to simulate."},
    };
    for (const auto& c : cases) {
        // A fresh description for each case, so that no change carries over into the next.
        YarnSimInit init = yarns_to_validate({3, 2});
        c.change(init);
        EXPECT_EQ(refusal(init), c.message) << c.name;
    }
}

// The accepted side of the limits tested above. Together the two tables fix on which side each
// boundary value falls.
TEST(ValidateInit, AcceptsTheEdgesOfEachRange) {
    const struct {
        const char* name;
        std::function<void(YarnSimInit&)> change;
    } cases[] = {
        {"tension 0.95 and -0",
         [](YarnSimInit& i) {
             // Negative zero compares equal to zero, so it passes a lower bound of 0. As a double
             // 0.95f is about 0.949999988, just inside the upper bound.
             i.tension_per_curve = {0.95f, -0.0f};
         }},
        {"rest scale 4.99",
         [](YarnSimInit& i) {
             i.rest_scale = {4.99f, 1, 1, 1, 1};
         }},
        {"subnormal radius", [](YarnSimInit& i) { i.radii_per_curve[0] = std::numeric_limits<float>::denorm_min(); }},
        {"friction -0", [](YarnSimInit& i) { i.friction_per_curve[0] = -0.0f; }},
        {"pins naming no vertex",
         [](YarnSimInit& i) {
             // There are 5 points, so neither 7 nor the largest index names one. Such pins, and
             // repeated ones, are accepted and do not cause a refusal.
             i.pinned_indices = {7, 7, 0xFFFFFFFFu};
         }},
    };
    for (const auto& c : cases) {
        YarnSimInit init = yarns_to_validate({3, 2});
        c.change(init);
        EXPECT_EQ(refusal(init), "(accepted)") << c.name;
    }
}

TEST(ValidateInit, PreparesFlagsAdjacencyAndCounts) {
    // Yarns of 2, 3 and 4 points give 9 vertices and 1 + 2 + 3 = 6 segments. The angles belong to
    // inner vertices, 0 + 1 + 2 = 3.
    YarnSimInit init = yarns_to_validate({2, 3, 4});
    const auto data = validate_init(init);
    ASSERT_TRUE(data.ok());
    const YarnSimInitData& d = data.value();
    EXPECT_EQ(d.n_verts, 9u);
    EXPECT_EQ(d.n_segs, 6u);
    EXPECT_EQ(d.n_angles, 3u);
    std::vector<float> flags;
    for (std::size_t v = 0; v < d.n_verts; ++v)
        flags.push_back(d.per_vert_scalars[4 * v]);
    // The first float of each group of four depends on the place in the yarn. The last vertex has
    // 9, the one before it 3 if it is not also the first, and a first vertex has 6, or 2 when a
    // single segment follows.
    EXPECT_EQ(flags, (std::vector<float>{2, 9, 6, 3, 9, 6, 7, 3, 9}));
    // The last vertices 1, 4 and 8 are missing, since no segment starts there. Vertex numbers and
    // segment numbers therefore drift apart by one with each yarn.
    EXPECT_EQ(d.seg_start_vert, (std::vector<std::uint32_t>{0, 2, 3, 5, 6, 7}));
    // The yarn of 2 points: (0, 0, -1, -1) and (0, 1, -1, -1), empty slots -1.
    EXPECT_EQ(std::vector<float>(d.vert_seg_adj.begin(), d.vert_seg_adj.begin() + 8),
              (std::vector<float>{0, 0, -1, -1, -1, -1, -1, -1}));
    // Each vertex has 16 floats, four slots of four. Vertex 1 is the far end of segment 0, so its
    // first slot holds segment 0 and end 1, where vertex 0 had end 0.
    EXPECT_EQ(std::vector<float>(d.vert_seg_adj.begin() + 16, d.vert_seg_adj.begin() + 20),
              (std::vector<float>{0, 1, -1, -1}));
    // An inner vertex: first the segment ending there, then the one starting there.
    EXPECT_EQ(std::vector<float>(d.vert_seg_adj.begin() + 16 * 6, d.vert_seg_adj.begin() + 16 * 6 + 8),
              (std::vector<float>{3, 1, -1, -1, 4, 0, -1, -1}));
    // Segment records: kss = stiffness x rest, rest, radius, friction, vi0, vi1, rod, 0.
    EXPECT_EQ(std::bit_cast<float>(d.seg_packed[8 * 1]), 10.0f);
    EXPECT_EQ(std::bit_cast<float>(d.seg_packed[8 * 1 + 3]), 0.3f);
    EXPECT_EQ(std::vector<std::uint32_t>(d.seg_packed.begin() + 8 + 4, d.seg_packed.begin() + 16),
              (std::vector<std::uint32_t>{2, 3, 1, 0}));
    // A last vertex carries no orientation, no rest length.
    EXPECT_EQ(std::vector<float>(d.vert_q.begin() + 4, d.vert_q.begin() + 8), (std::vector<float>{0, 0, 0, 0}));
    EXPECT_EQ(d.per_vert_scalars[4 * 1 + 1], 0.0f);
}

TEST(ValidateInit, DropsOnePointYarnsAndCountsPinsOverRetainedVertices) {
    // The first yarn has one point and is dropped, so the second yarn's points 1 and 2 become
    // vertices 0 and 1. The input lists are still given for the yarns and points as described.
    YarnSimInit init = yarns_to_validate({1, 2});
    init.positions = {9, 9, 9, 0, 0, 0, 2, 0, 0};
    // The entry is looked up by the point's number before the drop: point 1 has 0.5, and the drawn
    // length of 2 gives a rest length of 1. Looked up by the new vertex number it would be 1 and
    // the rest length 2.
    init.rest_scale = {1, 0.5f, 1};
    // Pins work the other way and count the vertices that are kept. Pin 0 holds the first point of
    // the second yarn, not the point that was dropped.
    init.pinned_indices = {0};
    init.linear_density_per_curve = {1, 4};
    init.mass_inflation = 0.5;
    const auto data = validate_init(init);
    ASSERT_TRUE(data.ok());
    EXPECT_EQ(data.value().n_verts, 2u);
    EXPECT_EQ(data.value().pos, (std::vector<float>{0, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(data.value().rest_lens, (std::vector<float>{1.0f}));  // the rest scale of point 1
    // Pinned: retained vertex 0; the other 1 / (4 x 2 x 0.5).
    EXPECT_EQ(data.value().mass, (std::vector<float>{0, 0, 0, 0, 0.25f, 0, 0, 0}));
}

TEST(ValidateInit, OrientationsAndRestBends) {
    // Builds one yarn from the given points and returns the prepared data, with the length taken
    // from the number of coordinates. The check is an EXPECT because the lambda returns a value.
    const auto first_q = [](std::vector<float> positions, RestCurvature curvature) {
        YarnSimInit init = yarns_to_validate({static_cast<std::uint32_t>(positions.size() / 3)});
        init.positions = positions;
        init.rest_curvature = curvature;
        auto data = validate_init(init);
        EXPECT_TRUE(data.ok());
        return data.value();
    };
    const float h = 0.70710677f;
    EXPECT_EQ(first_q({0, 0, 0, 1, 0, 0}, RestCurvature::baked).vert_q, (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 0}));
    // Orientations turn +x into the direction of the segment. For +y that is a quarter turn about
    // z, (0, 0, sin 45°, cos 45°).
    const auto up = first_q({0, 0, 0, 0, 1, 0}, RestCurvature::baked).vert_q;
    EXPECT_FLOAT_EQ(up[2], h);
    EXPECT_FLOAT_EQ(up[3], h);
    EXPECT_EQ(std::vector<float>(up.begin(), up.begin() + 4),
              (std::vector<float>{0, 0, 0.7071067811865475f, 0.7071067811865475f}));
    // For a segment straight back along -x the shortest turn has no single axis, so a fixed half
    // turn is expected. Its w is 0 and its axis lies in the y-z plane, at right angles to the
    // yarn.
    const auto back = first_q({0, 0, 0, -1, 0, 0}, RestCurvature::baked).vert_q;
    EXPECT_EQ(std::vector<float>(back.begin(), back.begin() + 4),
              (std::vector<float>{0, -0.7071067811865475f, 0.7071067811865475f, 0}));
    // Bend weight 4 x kbt / mean rest = 8; straight rests never bend, baked keep the bend.
    const auto bent_straight = first_q({0, 0, 0, 1, 0, 0, 1, 1, 0}, RestCurvature::straight).vert_q_rests;
    // Kbt is 2 and both rests are 1, so the weight is 4 x 2 / 1 = 8. It multiplies the identity,
    // and the corner in the drawing leaves no trace.
    EXPECT_EQ(std::vector<float>(bent_straight.begin(), bent_straight.begin() + 4), (std::vector<float>{0, 0, 0, 8}));
    const auto bent_baked = first_q({0, 0, 0, 1, 0, 0, 1, 1, 0}, RestCurvature::baked).vert_q_rests;
    // The drawn corner is a quarter turn about z, so both parts are 8 x 0.7071, about 5.657. The
    // length of the stored quaternion is still 8, which means that the weight can be told from the
    // turn.
    EXPECT_FLOAT_EQ(bent_baked[2], 8 * h);
    EXPECT_FLOAT_EQ(bent_baked[3], 8 * h);
    // A yarn drawn straight has no bend to keep, so the baked form gives the same values as the
    // straight one.
    const auto straight_baked = first_q({0, 0, 0, 1, 0, 0, 2, 0, 0}, RestCurvature::baked).vert_q_rests;
    EXPECT_EQ(std::vector<float>(straight_baked.begin(), straight_baked.begin() + 4), (std::vector<float>{0, 0, 0, 8}));
}

}  // namespace
}  // namespace tesk::sim
