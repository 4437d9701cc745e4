#include "wire/ops.h"

#include <array>
#include <optional>
#include <string_view>

#include "wire/json_words.h"

namespace tesk::yarn_sim {
namespace {

enum class ValueType : std::uint8_t { u32, f64, boolean, render_config };

struct Variant {
    const char* name;
    OpKind kind;
    ValueType type;
};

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

// A value read, or the refusal's detail.
template <typename T>
using Read = std::variant<T, std::string>;

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
    return "invalid type: " + describe_json(found) + ", expected " + std::string(expected);
}

std::string missing(std::string_view field) { return "missing field `" + std::string(field) + "`"; }
std::string duplicate(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }

std::string unknown_variant(std::string_view name) {
    std::string text = "unknown variant `" + std::string(name) + "`, expected one of ";
    for (std::size_t i = 0; i < k_variants.size(); ++i)
        text += (i ? ", `" : "`") + std::string(k_variants[i].name) + "`";
    return text;
}

Read<const Variant*> variant_named(std::string_view name) {
    for (const Variant& variant : k_variants)
        if (name == variant.name)
            return &variant;
    return unknown_variant(name);
}

// "op" of the object form: a name, or {name: null}.
Read<const Variant*> read_tag(const nlohmann::json& tag) {
    if (tag.is_string())
        return variant_named(tag.get_ref<const std::string&>());
    if (!tag.is_object())
        return invalid_type(tag, "string or map");
    if (tag.size() != 1)
        return std::string("invalid value: map, expected map with a single key");
    const auto member = tag.begin();
    Read<const Variant*> variant = variant_named(member.key());
    if (std::holds_alternative<const Variant*>(variant) && !member.value().is_null())
        return invalid_type(member.value(), "unit");
    return variant;
}

Read<double> read_f64(const nlohmann::json& value) {
    if (!value.is_number())
        return invalid_type(value, "f64");
    return value.get<double>();
}

// `value_first`: the op's "value" stood before its "op", which changes one length text.
Read<RenderVertDataConfig> read_render_config(const nlohmann::json& value, bool value_first) {
    RenderVertDataConfig config;
    if (value.is_array()) {
        if (value.size() < 3)
            return "invalid length " + std::to_string(value.size()) +
                   ", expected struct RenderVertDataConfig with 3 elements";
        if (value.size() > 3)
            return "invalid length " + std::to_string(value.size()) +
                   (value_first ? ", expected 3 elements in sequence" : ", expected fewer elements in array");
        Read<double> scale = read_f64(value[0]);
        if (auto* refusal = std::get_if<std::string>(&scale))
            return *refusal;
        config.chart_scale = std::get<double>(scale);
        config.base_frame_normals = value[1];
        config.twist_angles = value[2];
        return config;
    }
    if (!value.is_object())
        return invalid_type(value, "struct RenderVertDataConfig");
    bool has_scale = false, has_normals = false, has_twists = false;
    for (const auto& member : value.items()) {
        if (member.key() == "chartScale") {
            if (has_scale)
                return duplicate("chartScale");
            Read<double> scale = read_f64(member.value());
            if (auto* refusal = std::get_if<std::string>(&scale))
                return *refusal;
            config.chart_scale = std::get<double>(scale);
            has_scale = true;
        } else if (member.key() == "baseFrameNormals") {
            if (has_normals)
                return duplicate("baseFrameNormals");
            config.base_frame_normals = member.value();
            has_normals = true;
        } else if (member.key() == "twistAngles") {
            if (has_twists)
                return duplicate("twistAngles");
            config.twist_angles = member.value();
            has_twists = true;
        }
    }
    if (!has_scale)
        return missing("chartScale");
    if (!has_normals)
        return missing("baseFrameNormals");
    if (!has_twists)
        return missing("twistAngles");
    return config;
}

Read<Op> read_value(const Variant& variant, const nlohmann::json& value, bool value_first) {
    Op op{variant.kind, std::uint32_t{0}};
    switch (variant.type) {
        case ValueType::u32: {
            Read<std::uint32_t> n = read_u32_value(value);
            if (auto* refusal = std::get_if<std::string>(&n))
                return *refusal;
            op.value = std::get<std::uint32_t>(n);
            return op;
        }
        case ValueType::f64: {
            Read<double> x = read_f64(value);
            if (auto* refusal = std::get_if<std::string>(&x))
                return *refusal;
            op.value = std::get<double>(x);
            return op;
        }
        case ValueType::boolean:
            if (!value.is_boolean())
                return invalid_type(value, "a boolean");
            op.value = value.get<bool>();
            return op;
        case ValueType::render_config: {
            Read<RenderVertDataConfig> config = read_render_config(value, value_first);
            if (auto* refusal = std::get_if<std::string>(&config))
                return *refusal;
            op.value = std::move(std::get<RenderVertDataConfig>(config));
            return op;
        }
    }
    return std::string("invalid op");
}

Read<Op> read_object_op(const nlohmann::json& object) {
    const Variant* variant = nullptr;
    const nlohmann::json* kept_value = nullptr;  // "value" seen before "op"
    std::optional<Op> done;
    for (const auto& member : object.items()) {
        const bool is_op = member.key() == "op";
        if (!is_op && member.key() != "value")
            continue;
        if (done)
            return duplicate(member.key());
        if (is_op) {
            if (variant)
                return duplicate("op");
            Read<const Variant*> tag = read_tag(member.value());
            if (auto* refusal = std::get_if<std::string>(&tag))
                return *refusal;
            variant = std::get<const Variant*>(tag);
            if (kept_value) {
                Read<Op> op = read_value(*variant, *kept_value, true);
                if (auto* refusal = std::get_if<std::string>(&op))
                    return *refusal;
                done = std::move(std::get<Op>(op));
            }
        } else {
            if (kept_value)
                return duplicate("value");
            if (!variant) {
                kept_value = &member.value();
                continue;
            }
            Read<Op> op = read_value(*variant, member.value(), false);
            if (auto* refusal = std::get_if<std::string>(&op))
                return *refusal;
            done = std::move(std::get<Op>(op));
        }
    }
    if (done)
        return std::move(*done);
    return variant ? missing("value") : missing("op");
}

Read<Op> read_array_op(const nlohmann::json& array) {
    if (array.size() < 2)
        return "invalid length " + std::to_string(array.size()) + ", expected adjacently tagged enum Op";
    if (!array[0].is_string())
        return invalid_type(array[0], "variant identifier");
    Read<const Variant*> variant = variant_named(array[0].get_ref<const std::string&>());
    if (auto* refusal = std::get_if<std::string>(&variant))
        return *refusal;
    Read<Op> op = read_value(*std::get<const Variant*>(variant), array[1], false);
    if (std::holds_alternative<Op>(op) && array.size() > 2)
        return "invalid length " + std::to_string(array.size()) + ", expected fewer elements in array";
    return op;
}

}  // namespace

const char* op_name(OpKind kind) { return k_variants[static_cast<std::size_t>(kind)].name; }

std::variant<std::vector<Op>, std::string> read_ops(const nlohmann::json& ops) {
    if (!ops.is_array())
        return invalid_type(ops, "a sequence");
    std::vector<Op> read;
    read.reserve(ops.size());
    for (const nlohmann::json& element : ops) {
        Read<Op> op = element.is_object()  ? read_object_op(element)
                      : element.is_array() ? read_array_op(element)
                                           : Read<Op>(invalid_type(element, "adjacently tagged enum Op"));
        if (auto* refusal = std::get_if<std::string>(&op))
            return std::move(*refusal);
        read.push_back(std::move(std::get<Op>(op)));
    }
    return read;
}

}  // namespace tesk::yarn_sim
