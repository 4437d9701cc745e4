/*
 * Turns a JSON list of ops into typed records and stops at the first element it refuses. The
 * element's shape picks the object or the array reader; both look the name up in one table, whose
 * row gives the kind and the type of value to expect, and pass that row to a shared value reader.
 * Members and elements are taken in the order they stand, so when an op has several faults, that
 * order helps decide which one is reported.
 */
#include "wire/ops.h"

#include <array>
#include <optional>
#include <string_view>

#include "tesk/json_words.h"

namespace tesk::yarn_sim {
namespace {

using Json = nlohmann::ordered_json;

// Selects the case in read_value, and through it which alternative of Op::value is filled.
enum class ValueType : std::uint8_t { u32, f64, boolean, render_config };

struct Variant {
    const char* name;
    OpKind kind;
    ValueType type;
};

// op_name uses an OpKind as the index here, so the rows must stay in the order of that enum. The
// array size must equal the number of rows: a spare slot would have a null name, which
// variant_named cannot compare. The row order is also the order of the names in the unknown
// variant text.
constexpr std::array<Variant, 14> k_variants{{
    {"setTotalSteps", OpKind::set_total_steps, ValueType::u32},
    {"setTimestep", OpKind::set_timestep, ValueType::f64},
    {"setNumIterations", OpKind::set_num_iterations, ValueType::u32},
    {"setKFriction", OpKind::set_k_friction, ValueType::f64},
    {"setDrag", OpKind::set_drag, ValueType::f64},
    {"setKCollision", OpKind::set_k_collision, ValueType::f64},
    {"setBarrierThicknessMultiplier", OpKind::set_barrier_thickness_multiplier, ValueType::f64},
    {"setHardCoreFraction", OpKind::set_hard_core_fraction, ValueType::f64},
    {"setDetectionPeriod", OpKind::set_detection_period, ValueType::u32},
    {"setDetectionScaler", OpKind::set_detection_scaler, ValueType::f64},
    {"setAccelerationRatio", OpKind::set_acceleration_ratio, ValueType::f64},
    {"setCollisionsEnabled", OpKind::set_collisions_enabled, ValueType::boolean},
    {"setCollisionRadiusScale", OpKind::set_collision_radius_scale, ValueType::f64},
    {"configureRenderVertData", OpKind::configure_render_vert_data, ValueType::render_config},
}};

// A refusal's detail, the error's message, is the argument error's reason.
Error refusal(std::string detail) { return Error(ErrorKind::invalid_input, std::move(detail)); }

// The value is copied into a plain nlohmann::json because describe_json takes that type, not the
// ordered one.
Error invalid_type(const Json& found, std::string_view expected) {
    return refusal("invalid type: " + describe_json(nlohmann::json(found)) + ", expected " + std::string(expected));
}

Error missing(std::string_view field) { return refusal("missing field `" + std::string(field) + "`"); }
Error duplicate(std::string_view field) { return refusal("duplicate field `" + std::string(field) + "`"); }

Error unknown_variant(std::string_view name) {
    std::string text = "unknown variant `" + std::string(name) + "`, expected one of ";
    for (std::size_t i = 0; i < k_variants.size(); ++i)
        text += (i ? ", `" : "`") + std::string(k_variants[i].name) + "`";
    return refusal(std::move(text));
}

// Matches the whole name, case included. The pointer refers to the constant table, so callers may
// keep it for as long as they like.
Result<const Variant*> variant_named(std::string_view name) {
    for (const Variant& variant : k_variants)
        if (name == variant.name)
            return &variant;
    return unknown_variant(name);
}

// "op" of the object form: a name, or {name: null}.
Result<const Variant*> read_tag(const Json& tag) {
    if (tag.is_string())
        return variant_named(tag.get_ref<const std::string&>());
    if (!tag.is_object())
        return invalid_type(tag, "string or map");
    // The size counts repeated names too, so {"setDrag": null, "setDrag": null} has size 2 and is
    // refused here. An empty object is refused as well, which makes begin() below valid.
    if (tag.size() != 1)
        return refusal("invalid value: map, expected map with a single key");
    const auto member = tag.begin();
    Result<const Variant*> variant = variant_named(member.key());
    // The name is judged before its value: an unknown name is refused as such even when its value
    // is not null.
    if (variant && !member.value().is_null())
        return invalid_type(member.value(), "unit");
    return variant;
}

// Integers count as numbers here, so 2 is read as 2.0. Strings and booleans are refused, even
// those that look like a number.
Result<double> read_f64(const Json& value) {
    if (!value.is_number())
        return invalid_type(value, "f64");
    return value.get<double>();
}

// `value_first`: the op's "value" stood before its "op", which changes one length text.
Result<RenderVertDataConfig> read_render_config(const Json& value, bool value_first) {
    RenderVertDataConfig config;
    if (value.is_array()) {
        if (value.size() < 3)
            return refusal("invalid length " + std::to_string(value.size()) +
                           ", expected struct RenderVertDataConfig with 3 elements");
        if (value.size() > 3)
            return refusal("invalid length " + std::to_string(value.size()) +
                           (value_first ? ", expected 3 elements in sequence" : ", expected fewer elements in array"));
        // The elements are positional: scale, normals, twists. Only the scale has its type
        // checked; the other two are copied whatever JSON they hold, null included.
        Result<double> scale = read_f64(value[0]);
        if (!scale)
            return scale.take_error();
        config.chart_scale = scale.value();
        config.base_frame_normals = nlohmann::json(value[1]);
        config.twist_angles = nlohmann::json(value[2]);
        return config;
    }
    if (!value.is_object())
        return invalid_type(value, "struct RenderVertDataConfig");
    // Flags are needed because the config's own fields cannot tell whether a member was seen: a
    // scale of 0 or a null list may have been sent as such.
    bool has_scale = false, has_normals = false, has_twists = false;
    for (const auto& member : value.items()) {
        if (member.key() == "chartScale") {
            // The repeat is tested before the value is read, so a second chartScale that is also
            // not a number is refused as a duplicate.
            if (has_scale)
                return duplicate("chartScale");
            Result<double> scale = read_f64(member.value());
            if (!scale)
                return scale.take_error();
            config.chart_scale = scale.value();
            has_scale = true;
        } else if (member.key() == "baseFrameNormals") {
            if (has_normals)
                return duplicate("baseFrameNormals");
            config.base_frame_normals = nlohmann::json(member.value());
            has_normals = true;
        } else if (member.key() == "twistAngles") {
            if (has_twists)
                return duplicate("twistAngles");
            config.twist_angles = nlohmann::json(member.value());
            has_twists = true;
        }
    }
    // Absent members are reported in this fixed order, whatever order the others came in; an empty
    // object is refused for chartScale.
    if (!has_scale)
        return missing("chartScale");
    if (!has_normals)
        return missing("baseFrameNormals");
    if (!has_twists)
        return missing("twistAngles");
    return config;
}

// Reads the value by the row's type. The op starts with a placeholder zero, and each successful
// case assigns exactly the C++ type that belongs to the kind, so code using the op can pick the
// alternative from its kind.
Result<Op> read_value(const Variant& variant, const Json& value, bool value_first) {
    Op op{variant.kind, std::uint32_t{0}};
    switch (variant.type) {
        case ValueType::u32: {
            Result<std::uint32_t> n = read_u32_value(nlohmann::json(value));
            if (!n)
                return n.take_error();
            op.value = n.value();
            return op;
        }
        case ValueType::f64: {
            Result<double> x = read_f64(value);
            if (!x)
                return x.take_error();
            op.value = x.value();
            return op;
        }
        case ValueType::boolean:
            if (!value.is_boolean())
                return invalid_type(value, "a boolean");
            op.value = value.get<bool>();
            return op;
        case ValueType::render_config: {
            Result<RenderVertDataConfig> config = read_render_config(value, value_first);
            if (!config)
                return config.take_error();
            op.value = std::move(config).value();
            return op;
        }
    }
    // Every enumerator returns above; this gives the function a result for a type outside the
    // enum.
    return refusal("invalid op");
}

// Accepts "op" and "value" in either order. A value can only be read once its variant is known, so
// one that comes first is held until "op" arrives: {"value": 5, "op": "setTotalSteps"} keeps a
// pointer to 5, finds the u32 row, then reads 5 with value_first set. If "op" comes first, the
// value is read as soon as it is met.
Result<Op> read_object_op(const Json& object) {
    const Variant* variant = nullptr;
    // Points into the object being read, which outlives this call, so nothing is copied.
    const Json* kept_value = nullptr;  // "value" seen before "op"
    std::optional<Op> done;
    for (const auto& member : object.items()) {
        const bool is_op = member.key() == "op";
        if (!is_op && member.key() != "value")
            continue;
        // Once an op is complete both members have been seen, so another of either is a repeat.
        // The two tests further down catch repeats that come before that point.
        if (done)
            return duplicate(member.key());
        if (is_op) {
            // Comes before read_tag, so a repeated "op" is refused as a duplicate even if its
            // content is bad too.
            if (variant)
                return duplicate("op");
            Result<const Variant*> tag = read_tag(member.value());
            if (!tag)
                return tag.take_error();
            variant = tag.value();
            if (kept_value) {
                Result<Op> op = read_value(*variant, *kept_value, true);
                if (!op)
                    return op.take_error();
                done = std::move(op).value();
            }
        } else {
            if (kept_value)
                return duplicate("value");
            if (!variant) {
                kept_value = &member.value();
                continue;
            }
            Result<Op> op = read_value(*variant, member.value(), false);
            if (!op)
                return op.take_error();
            done = std::move(op).value();
        }
    }
    if (done)
        return std::move(*done);
    // At most one of the two was found. {"op": "setDrag"} lacks "value"; both {} and {"value": 1}
    // are refused for "op".
    return variant ? missing("value") : missing("op");
}

Result<Op> read_array_op(const Json& array) {
    if (array.size() < 2)
        return refusal("invalid length " + std::to_string(array.size()) + ", expected adjacently tagged enum Op");
    if (!array[0].is_string())
        return invalid_type(array[0], "variant identifier");
    Result<const Variant*> variant = variant_named(array[0].get_ref<const std::string&>());
    if (!variant)
        return variant.take_error();
    Result<Op> op = read_value(*variant.value(), array[1], false);
    // Extra elements are refused only after the value has been read, so ["setDrag", "x", 1] is
    // refused for the string, while ["setDrag", 1, 1] is refused for its length of 3.
    if (op && array.size() > 2)
        return refusal("invalid length " + std::to_string(array.size()) + ", expected fewer elements in array");
    return op;
}

}  // namespace

// The kind must be one of the enumerators, since the index is not checked.
const char* op_name(OpKind kind) { return k_variants[static_cast<std::size_t>(kind)].name; }

// An empty list gives an empty result. A refusal at any element drops the ops read before it, so
// the caller gets the full list or none of it.
Result<std::vector<Op>> read_ops(const Json& ops) {
    if (!ops.is_array())
        return invalid_type(ops, "a sequence");
    std::vector<Op> read;
    read.reserve(ops.size());
    for (const Json& element : ops) {
        Result<Op> op = element.is_object()  ? read_object_op(element)
                        : element.is_array() ? read_array_op(element)
                                             : Result<Op>(invalid_type(element, "adjacently tagged enum Op"));
        if (!op)
            return op.take_error();
        read.push_back(std::move(op).value());
    }
    return read;
}

}  // namespace tesk::yarn_sim
