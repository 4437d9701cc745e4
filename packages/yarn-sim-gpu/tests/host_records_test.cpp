// The WGSL records the host fills from C++ structs (src/shaders/host_records_prelude.wgsl)
// must lay out exactly as those structs: same size, same members in the same order at the
// same offsets, with matching types.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "relax/settle_records.h"
#include "shaders/stored_texts.h"
#include "sim/radix_digit_params.h"
#include "sim/sim_records.h"
#include "wgsl_struct_layout.h"

namespace tesk::sim {
namespace {

using testing::wgsl_structs;

// The WGSL spelling of a C++ member type; a type without one (add it here) does not compile.
template <typename T>
struct WgslType;
// The unnamed primary template is only declared, so each supported type needs its own
// specialisation like this one.
template <>
struct WgslType<std::uint32_t> {
    static std::string name() { return "u32"; }
};
template <>
struct WgslType<std::int32_t> {
    static std::string name() { return "i32"; }
};
template <>
struct WgslType<float> {
    static std::string name() { return "f32"; }
};
// The name is compared as plain text with the type the WGSL side reports, so the spelling has to
// agree to the character: vec4<u32> with no space, not the short form vec4u.
template <>
struct WgslType<U32x4> {
    static std::string name() { return "vec4<u32>"; }
};
template <>
struct WgslType<F32x4> {
    static std::string name() { return "vec4<f32>"; }
};

// One member as the C++ compiler sees it: offset and size are in bytes, while type already holds
// the WGSL spelling so that it can be compared directly.
struct CppMember {
    std::string name;
    std::size_t offset;
    std::size_t size;
    std::string type;
};

// The size comes from sizeof and so includes trailing padding. Members are listed by hand in
// declaration order, because they are compared with the WGSL members by index.
struct CppStruct {
    std::size_t size;
    std::vector<CppMember> members;
};

// The pointer to member serves only to deduce T, so the type comes from the struct's declaration
// and is never typed by hand in the table. Its value is not used, which is why the parameter has
// no name.
template <typename Struct, typename T>
std::string wgsl_type(T Struct::*) {
    return WgslType<T>::name();
}

// A macro because the member is needed both as text and as a token. TESK_MEMBER(RadixParams,
// shift) gives the name "shift" with the offset, size and WGSL type the compiler knows for it; no
// RadixParams object is needed.
#define TESK_MEMBER(Type, member) \
    CppMember { #member, offsetof(Type, member), sizeof(Type::member), wgsl_type(&Type::member) }

// C++ guarantees offsetof only for standard-layout types, and the table below depends on it.
static_assert(std::is_standard_layout_v<RadixParams>);
static_assert(std::is_standard_layout_v<SimParams>);
static_assert(std::is_standard_layout_v<SegPacked>);
static_assert(std::is_standard_layout_v<LBVHParams>);
static_assert(std::is_standard_layout_v<RenderVertParams>);
static_assert(std::is_standard_layout_v<RelaxParams>);

// numWG -> num_wg, histLen -> hist_len.
std::string snake_case(std::string_view camel) {
    std::string out;
    for (std::size_t i = 0; i < camel.size(); ++i) {
        const char c = camel[i];
        const bool upper = c >= 'A' && c <= 'Z';
        // Only the first capital of a run gets an underscore: in numWG the W follows a small
        // letter and gives _w, while the G follows a capital and gives a bare g. A name already in
        // snake case, or one starting with an underscore such as _pad0, passes through unchanged.
        if (upper && i > 0 && !(camel[i - 1] >= 'A' && camel[i - 1] <= 'Z'))
            out += '_';
        out += upper ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Checks the layout helper against offsets worked out by hand, since the comparison of the host
// records further down is only as good as the helper's own numbers.
TEST(WgslStructLayout, FollowsWgslAlignmentRules) {
    // In the second row a ends at 4, b moves up to 16 and takes 12 bytes, so c fits right behind
    // it at 28 and the struct ends at 32. In the last row the members end at 12, and the 8-byte
    // alignment of vec2 rounds the size up to 16.
    const struct {
        const char* wgsl;
        std::vector<std::uint32_t> offsets;
        std::uint32_t size;
    } cases[] = {
        {"struct A { a: f32, b: u32, c: i32 }", {0, 4, 8}, 12},
        {"struct A { a: f32, b: vec3<f32>, c: f32, }", {0, 16, 28}, 32},  // vec3 aligns to 16
        {"struct A { a: u32, b: vec2u, c: vec4<i32>, }", {0, 8, 16}, 32},
        {"struct A {\n  a: vec3f, // a comment, with a comma\n}", {0}, 16},  // size rounds up to the alignment
        {"struct A { a: vec2<f32>, b: u32 }", {0, 8}, 16},
    };
    for (const auto& c : cases) {
        const auto structs = wgsl_structs(c.wgsl);
        // An ASSERT, because the lines below read the value and its first element.
        ASSERT_TRUE(structs.ok()) << c.wgsl << ": " << structs.error().message();
        ASSERT_EQ(structs.value().size(), 1u) << c.wgsl;
        std::vector<std::uint32_t> offsets;
        for (const auto& member : structs.value()[0].members)
            offsets.push_back(member.offset);
        EXPECT_EQ(offsets, c.offsets) << c.wgsl;
        EXPECT_EQ(structs.value()[0].size, c.size) << c.wgsl;
    }
    // Arrays, matrices, explicit attributes and nested structs must give an error instead of a
    // guessed layout, which could let a wrong record pass.
    for (const char* refused : {"struct A { a: array<u32, 4> }", "struct A { a: mat4x4<f32> }",
                                "struct A { @align(16) a: u32 }", "struct A { a: B }"}) {
        EXPECT_FALSE(wgsl_structs(refused).ok()) << refused;
    }
}

// The loop is driven by the records in the WGSL prelude, so a record added there needs an entry in
// this table, and a member added to a listed struct needs a TESK_MEMBER in the same position.
TEST(HostRecords, MatchTheirCppStructs) {
    // Every C++ struct a host record names, by its qualified name.
    const std::map<std::string, CppStruct> mirrored = {
        {"tesk::sim::RadixParams",
         {sizeof(RadixParams),
          {TESK_MEMBER(RadixParams, n), TESK_MEMBER(RadixParams, shift), TESK_MEMBER(RadixParams, num_wg),
           TESK_MEMBER(RadixParams, hist_len)}}},
        {"tesk::sim::SimParams",
         {sizeof(SimParams),
          {TESK_MEMBER(SimParams, h),
           TESK_MEMBER(SimParams, last_h),
           TESK_MEMBER(SimParams, gravity_x),
           TESK_MEMBER(SimParams, gravity_y),
           TESK_MEMBER(SimParams, gravity_z),
           TESK_MEMBER(SimParams, damping),
           TESK_MEMBER(SimParams, drag),
           TESK_MEMBER(SimParams, contact_radius),
           TESK_MEMBER(SimParams, barrier_thickness),
           TESK_MEMBER(SimParams, k_collision),
           TESK_MEMBER(SimParams, k_friction),
           TESK_MEMBER(SimParams, acceleration_ratio),
           TESK_MEMBER(SimParams, n_verts),
           TESK_MEMBER(SimParams, n_segs),
           TESK_MEMBER(SimParams, n_angles),
           TESK_MEMBER(SimParams, num_iterations),
           TESK_MEMBER(SimParams, use_step_limit),
           TESK_MEMBER(SimParams, detection_period),
           TESK_MEMBER(SimParams, friction_coeff),
           TESK_MEMBER(SimParams, detection_scaler),
           TESK_MEMBER(SimParams, hard_core_fraction),
           TESK_MEMBER(SimParams, step_cap),
           TESK_MEMBER(SimParams, radius_scale),
           TESK_MEMBER(SimParams, _pad0)}}},
        {"tesk::sim::SegPacked",
         {sizeof(SegPacked),
          {TESK_MEMBER(SegPacked, kss), TESK_MEMBER(SegPacked, rest_len), TESK_MEMBER(SegPacked, radius),
           TESK_MEMBER(SegPacked, friction_coeff), TESK_MEMBER(SegPacked, vi0), TESK_MEMBER(SegPacked, vi1),
           TESK_MEMBER(SegPacked, rod_id), TESK_MEMBER(SegPacked, _pad3)}}},
        {"tesk::sim::LBVHParams",
         {sizeof(LBVHParams),
          {TESK_MEMBER(LBVHParams, scene_min_x), TESK_MEMBER(LBVHParams, scene_min_y),
           TESK_MEMBER(LBVHParams, scene_min_z), TESK_MEMBER(LBVHParams, scene_extent_inv_x),
           TESK_MEMBER(LBVHParams, scene_extent_inv_y), TESK_MEMBER(LBVHParams, scene_extent_inv_z),
           TESK_MEMBER(LBVHParams, detection_range), TESK_MEMBER(LBVHParams, n_segs), TESK_MEMBER(LBVHParams, n_verts),
           TESK_MEMBER(LBVHParams, max_collisions), TESK_MEMBER(LBVHParams, exclusion_gap),
           TESK_MEMBER(LBVHParams, _pad1)}}},
        {"tesk::sim::RenderVertParams",
         {sizeof(RenderVertParams),
          {TESK_MEMBER(RenderVertParams, n_verts), TESK_MEMBER(RenderVertParams, chart_scale),
           TESK_MEMBER(RenderVertParams, pad0), TESK_MEMBER(RenderVertParams, pad1)}}},
        {"tesk::sim::RelaxParams",
         {sizeof(RelaxParams),
          {TESK_MEMBER(RelaxParams, counts), TESK_MEMBER(RelaxParams, counts2), TESK_MEMBER(RelaxParams, topo_a),
           TESK_MEMBER(RelaxParams, topo_b), TESK_MEMBER(RelaxParams, topo_c), TESK_MEMBER(RelaxParams, rest_a),
           TESK_MEMBER(RelaxParams, rest_b), TESK_MEMBER(RelaxParams, k_a), TESK_MEMBER(RelaxParams, k_b),
           TESK_MEMBER(RelaxParams, k_c), TESK_MEMBER(RelaxParams, k_d), TESK_MEMBER(RelaxParams, frame),
           TESK_MEMBER(RelaxParams, grid), TESK_MEMBER(RelaxParams, lists), TESK_MEMBER(RelaxParams, lists2)}}},
        {"tesk::sim::RelaxColour", {sizeof(RelaxColour), {TESK_MEMBER(RelaxColour, range)}}},
    };
    const auto structs = wgsl_structs(wgsl::host_records_prelude());
    ASSERT_TRUE(structs.ok()) << structs.error().message();
    // With no records the loop would run zero times and the test would pass without comparing
    // anything.
    ASSERT_FALSE(structs.value().empty());
    for (const testing::WgslStruct& record : structs.value()) {
        SCOPED_TRACE(record.name);
        // The record itself says which struct it mirrors, and that text must equal a key of the
        // table, namespaces included.
        const auto found = mirrored.find(record.mirrors);
        ASSERT_NE(found, mirrored.end()) << "the record names no C++ struct this test knows: \"" << record.mirrors
                                         << "\"";
        const CppStruct& cpp = found->second;
        EXPECT_EQ(record.size, cpp.size);
        // The counts must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(record.members.size(), cpp.members.size());
        for (std::size_t i = 0; i < cpp.members.size(); ++i) {
            // The name check is what catches two swapped members of the same type: their offsets,
            // sizes and types would still match pairwise.
            EXPECT_EQ(snake_case(record.members[i].name), cpp.members[i].name);
            EXPECT_EQ(record.members[i].offset, cpp.members[i].offset) << cpp.members[i].name;
            EXPECT_EQ(record.members[i].size, cpp.members[i].size) << cpp.members[i].name;
            EXPECT_EQ(record.members[i].type, cpp.members[i].type) << cpp.members[i].name;
        }
    }
}

}  // namespace
}  // namespace tesk::sim
