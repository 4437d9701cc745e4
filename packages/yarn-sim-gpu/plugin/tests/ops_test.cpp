/*
 * Checks how a list of settings changes, written as JSON text, becomes typed ops, and the exact
 * text of each refusal. The helpers parse the text with member order and repeated names kept, hand
 * the tree to the reader, and return either the one op or the refusal's message. The first test
 * covers the accepted spellings, the second the refusals, and the third the cases where order or
 * repetition decides the outcome. Ranges of values play no part here: the largest u32 is accepted
 * as a step total.
 */
#include <gtest/gtest.h>

#include "wire/json_in_order.h"
#include "wire/ops.h"

namespace tesk::yarn_sim {
namespace {

// The text must be well-formed JSON, since the tree is used straight after the check. A refusal by
// the reader is returned to the caller and is not a test failure here.
Result<std::vector<Op>> testing_read(const char* ops) {
    auto tree = parse_in_order(ops);
    EXPECT_TRUE(tree) << ops;
    return read_ops(tree.value());
}

// An accepted list gives the word "accepted", which differs from all the expected details, so a
// missing refusal shows up as a plain text mismatch.
std::string refusal_of(const char* ops) {
    auto read = testing_read(ops);
    return read ? "accepted" : read.error().message();
}

// For texts that must be accepted. The streamed error text is evaluated only if the check fails,
// so an accepted list's error is not touched. An empty list would make at(0) throw.
Op only_op(const char* ops) {
    auto read = testing_read(ops);
    EXPECT_TRUE(read) << read.error().message();
    return read.value().at(0);
}

TEST(Ops, ReadsEveryForm) {
    // Four spellings of one op: value before name, an extra member, a [name, value] pair, and the
    // name as a map with a single key whose value is null.
    for (const char* ops : {R"([{"value": 0.3, "op": "setDrag"}])", R"([{"op": "setDrag", "value": 0.3, "note": 1}])",
                            R"([["setDrag", 0.3]])", R"([{"op": {"setDrag": null}, "value": 0.3}])"}) {
        const Op op = only_op(ops);
        EXPECT_EQ(op.kind, OpKind::set_drag) << ops;
        EXPECT_EQ(std::get<double>(op.value), 0.3) << ops;
    }
    // A whole number is accepted where a double is wanted and is stored as a double. The reverse
    // does not hold: 2.0 is refused for a u32 in the next test.
    EXPECT_EQ(std::get<double>(only_op(R"([{"op": "setTimestep", "value": 1}])").value), 1.0);
    EXPECT_EQ(std::get<std::uint32_t>(only_op(R"([{"op": "setTotalSteps", "value": 4294967295}])").value), 4294967295u);
    EXPECT_EQ(std::get<bool>(only_op(R"([["setCollisionsEnabled", false]])").value), false);

    // The two array members are kept as the JSON they came as, so 5 and null pass at this stage.
    // Only the chart scale is turned into a number.
    const Op render = only_op(
        R"([{"op": "configureRenderVertData", "value": {"chartScale": 2, "baseFrameNormals": 5, "twistAngles": null}}])");
    EXPECT_EQ(std::get<RenderVertDataConfig>(render.value).chart_scale, 2.0);
    EXPECT_EQ(std::get<RenderVertDataConfig>(render.value).base_frame_normals, 5);
    // By position the order is chart scale, base frame normals, twist angles.
    const Op by_position = only_op(R"([["configureRenderVertData", [0.5, [], {}]]])");
    EXPECT_EQ(std::get<RenderVertDataConfig>(by_position.value).chart_scale, 0.5);
    EXPECT_TRUE(read_ops(nlohmann::ordered_json::array()).value().empty());
}

TEST(Ops, RefusesWithTheReadersTexts) {
    // The names stand in the reader's own order, and whole texts are compared, so a new or moved
    // op has to be changed here and in the longer copy in the next test.
    const std::string all_variants =
        "expected one of `setTotalSteps`, `setTimestep`, `setNumIterations`, `setKFriction`, `setDrag`, "
        "`setKCollision`, `setBarrierThicknessMultiplier`, `setHardCoreFraction`, `setDetectionPeriod`, "
        "`setDetectionScaler`, `setAccelerationRatio`, `setCollisionsEnabled`, `setCollisionRadiusScale`, "
        "`configureRenderVertData`";
    // Each row breaks one rule, or two to show which is told first. A chart scale of "1" with no
    // base frame normals is refused for its type, because members are checked as they are met and
    // missing ones at the end. Numbers are shown as they were parsed, so 1e3 appears as 1000.0.
    const struct {
        const char* ops;
        std::string detail;
    } cases[] = {
        {R"({"op": "setDrag"})", "invalid type: map, expected a sequence"},
        {R"(null)", "invalid type: null, expected a sequence"},
        {R"([1])", "invalid type: integer `1`, expected adjacently tagged enum Op"},
        {R"(["setDrag"])", "invalid type: string \"setDrag\", expected adjacently tagged enum Op"},
        {R"([{}])", "missing field `op`"},
        {R"([{"value": 1}])", "missing field `op`"},
        {R"([{"op": "setDrag"}])", "missing field `value`"},
        {R"([{"op": "SetDrag", "value": 1}])", "unknown variant `SetDrag`, " + all_variants},
        {R"([{"op": 3, "value": 1}])", "invalid type: integer `3`, expected string or map"},
        {R"([{"op": {}, "value": 1}])", "invalid value: map, expected map with a single key"},
        {R"([{"op": {"setDrag": 1}, "value": 1}])", "invalid type: integer `1`, expected unit"},
        {R"([{"op": "setTotalSteps", "value": "5"}])", "invalid type: string \"5\", expected u32"},
        {R"([{"op": "setTotalSteps", "value": 2.0}])", "invalid type: floating point `2.0`, expected u32"},
        {R"([{"op": "setTotalSteps", "value": 1e3}])", "invalid type: floating point `1000.0`, expected u32"},
        {R"([{"op": "setTotalSteps", "value": 2.5}])", "invalid type: floating point `2.5`, expected u32"},
        {R"([{"op": "setTotalSteps", "value": -1}])", "invalid value: integer `-1`, expected u32"},
        {R"([{"op": "setDetectionPeriod", "value": 4294967296}])", "invalid value: integer `4294967296`, expected u32"},
        {R"([{"op": "setDrag", "value": true}])", "invalid type: boolean `true`, expected f64"},
        {R"([{"op": "setCollisionsEnabled", "value": 1}])", "invalid type: integer `1`, expected a boolean"},
        {R"([{"op": "configureRenderVertData", "value": 1}])",
         "invalid type: integer `1`, expected struct RenderVertDataConfig"},
        {R"([{"op": "configureRenderVertData", "value": {"twistAngles": 1, "baseFrameNormals": 2}}])",
         "missing field `chartScale`"},
        {R"([{"op": "configureRenderVertData", "value": {"chartScale": 1, "twistAngles": 1}}])",
         "missing field `baseFrameNormals`"},
        {R"([{"op": "configureRenderVertData", "value": {"chartScale": "1", "twistAngles": 1}}])",
         "invalid type: string \"1\", expected f64"},
        {R"([{"op": "configureRenderVertData", "value": [1, 2]}])",
         "invalid length 2, expected struct RenderVertDataConfig with 3 elements"},
        {R"([{"op": "configureRenderVertData", "value": [1, 2, 3, 4]}])",
         "invalid length 4, expected fewer elements in array"},
        {R"([[]])", "invalid length 0, expected adjacently tagged enum Op"},
        {R"([["setDrag", 0.3, 1]])", "invalid length 3, expected fewer elements in array"},
        {R"([[1, 0.3]])", "invalid type: integer `1`, expected variant identifier"},
        // The first bad element refuses the whole list.
        {R"([["setDrag", 0.3], ["setDrag", 0.4], {"op": "setDrag"}])", "missing field `value`"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal_of(c.ops), c.detail) << c.ops;
}

TEST(Ops, SeesRepeatedMembersAndTheirOrder) {
    // What is met first decides. With the name first, a value of four elements is read directly
    // and refused for having too many. With the value first, it is held until the name gives its
    // type, and the same four elements get the other wording. A repeated value is refused even
    // while the first one is still being held.
    const struct {
        const char* ops;
        std::string detail;
    } cases[] = {
        {R"([{"op": "setDrag", "op": "setTimestep", "value": 1}])", "duplicate field `op`"},
        {R"([{"op": "setDrag", "value": 1, "op": "setDrag"}])", "duplicate field `op`"},
        {R"([{"op": "setDrag", "value": 1, "value": 2}])", "duplicate field `value`"},
        {R"([{"value": 1, "value": 2, "op": "setDrag"}])", "duplicate field `value`"},
        {R"([{"value": 1, "op": "setDrag", "value": 2}])", "duplicate field `value`"},
        {R"([{"op": {"setDrag": null, "setDrag": null}, "value": 1}])",
         "invalid value: map, expected map with a single key"},
        {R"([{"op": "configureRenderVertData", "value": {"chartScale": 1, "chartScale": 2}}])",
         "duplicate field `chartScale`"},
        {R"([{"op": "configureRenderVertData", "value": {"twistAngles": 1, "chartScale": 1, "twistAngles": 2}}])",
         "duplicate field `twistAngles`"},
        // A too-long array value: the text names what came first.
        {R"([{"op": "configureRenderVertData", "value": [1, 2, 3, 4]}])",
         "invalid length 4, expected fewer elements in array"},
        {R"([{"value": [1, 2, 3, 4], "op": "configureRenderVertData"}])",
         "invalid length 4, expected 3 elements in sequence"},
        {R"([{"value": [1, 2, 3, 4], "note": 0, "op": "configureRenderVertData"}])",
         "invalid length 4, expected 3 elements in sequence"},
        // "value" first is read once "op" names its type; an unknown name comes before it.
        {R"([{"value": "x", "op": "SetDrag"}])",
         "unknown variant `SetDrag`, expected one of `setTotalSteps`, "
         "`setTimestep`, `setNumIterations`, `setKFriction`, `setDrag`, "
         "`setKCollision`, `setBarrierThicknessMultiplier`, "
         "`setHardCoreFraction`, `setDetectionPeriod`, "
         "`setDetectionScaler`, `setAccelerationRatio`, "
         "`setCollisionsEnabled`, `setCollisionRadiusScale`, "
         "`configureRenderVertData`"},
        {R"([{"value": "x", "op": "setDrag"}])", "invalid type: string \"x\", expected f64"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal_of(c.ops), c.detail) << c.ops;
    // Members of other names, repeated or not, are skipped wherever they stand.
    EXPECT_EQ(std::get<double>(only_op(R"([{"note": 1, "op": "setDrag", "note": 2, "value": 0.3}])").value), 0.3);
}

}  // namespace
}  // namespace tesk::yarn_sim
