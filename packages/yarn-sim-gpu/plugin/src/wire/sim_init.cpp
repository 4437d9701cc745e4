/*
 * Builds the engine's starting record from a JSON object. Each member is looked up by name and
 * then decoded; a typed array passes checks of its kind, its base64 text and its byte length
 * before the bytes become 4-byte elements. The members are read one after another, so their order
 * decides which message is given when several are bad. The values themselves are checked last, on
 * the filled record.
 */
#include "wire/sim_init.h"

#include <cstring>
#include <string>

#include "wire/base64.h"
#include "wire/value_ranges.h"
#include "tesk/json_words.h"

namespace tesk::yarn_sim {
namespace {

using sim::plain_error;
using sim::SimError;
using sim::SimResult;

std::string input(std::string_view name) { return "The simulation's input " + std::string(name); }

// Shared by the float and the u32 lists, which differ only in the kind they demand and in how the
// same 32 bits are taken.
template <typename Element>
SimResult<std::vector<Element>> decode_typed_array(const nlohmann::json& value, std::string_view kind,
                                                   std::string_view name) {
    static_assert(sizeof(Element) == 4);
    if (!value.is_object())
        return plain_error(input(name) + " must be a list of numbers.");
    const auto t = value.find("$t");
    if (t == value.end() || !t->is_string())
        return plain_error(input(name) + " must be a list of numbers.");
    const std::string& sent_kind = t->get_ref<const std::string&>();
    // Both kinds have 4-byte elements, so the length could not reveal a mix-up: the float 1.0 read
    // as u32 would be 1065353216. The kind is therefore compared before the data is touched.
    if (sent_kind != kind)
        return plain_error(input(name) + " is a list of kind " + sent_kind + "; it must be of kind " +
                           std::string(kind) + ".");
    const auto b64 = value.find("$b64");
    if (b64 == value.end() || !b64->is_string())
        return plain_error(input(name) + " has no data.");
    auto decoded = decode_base64(b64->get_ref<const std::string&>());
    if (auto* reason = std::get_if<std::string>(&decoded))
        return plain_error(input(name) + " could not be decoded: " + sim::tidy_reason(*reason) + ".");
    const auto& bytes = std::get<std::vector<std::uint8_t>>(decoded);
    // Zero bytes pass this test, so empty data gives an empty list.
    if (bytes.size() % 4 != 0)
        return plain_error(input(name) + " is " + std::to_string(bytes.size()) +
                           " bytes long; it must be a whole number of 4-byte values.");
    std::vector<Element> elements(bytes.size() / 4);
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The shifts put the first byte lowest whatever the host's byte order. The bytes 00 00 80
        // 3F become the word 0x3F800000.
        const std::uint32_t word = std::uint32_t{bytes[4 * i]} | std::uint32_t{bytes[4 * i + 1]} << 8 |
                                   std::uint32_t{bytes[4 * i + 2]} << 16 | std::uint32_t{bytes[4 * i + 3]} << 24;
        // Copies the bits unchanged, which makes 0x3F800000 the float 1.0; an assignment would
        // convert the integer's value instead.
        std::memcpy(&elements[i], &word, 4);
    }
    return elements;
}

// The pointer refers into init, so it is good only while init lives and is unchanged. If init is
// not an object, the member is reported as missing. A member that is null counts as present and is
// left for the caller's type check to refuse.
SimResult<const nlohmann::json*> required(const nlohmann::json& init, std::string_view name) {
    if (init.is_object()) {
        const auto member = init.find(std::string(name));
        if (member != init.end())
            return &*member;
    }
    return plain_error(input(name) + " is missing.");
}

template <typename Element>
SimResult<std::vector<Element>> required_array(const nlohmann::json& init, std::string_view name,
                                               std::string_view kind) {
    auto member = required(init, name);
    if (!member)
        return member.take_error();
    return decode_typed_array<Element>(*member.value(), kind, name);
}

// An absent member and a null one both mean an empty list; anything else must be a well-formed
// Float32Array. The object check is not repeated here, because decode_sim_init has called required
// first, which refuses an init that is not an object.
SimResult<std::vector<float>> optional_f32_array(const nlohmann::json& init, std::string_view name) {
    const auto member = init.find(std::string(name));
    if (member == init.end() || member->is_null())
        return std::vector<float>{};
    return decode_f32_array(*member, name);
}

// Integers are taken as well as floating point values, so 2 becomes 2.0; the string "2" is
// refused, and the message shows the value as JSON.
SimResult<double> number(const nlohmann::json& init, std::string_view name) {
    auto member = required(init, name);
    if (!member)
        return member.take_error();
    const nlohmann::json& value = *member.value();
    if (!value.is_number())
        return plain_error(input(name) + " is " + compact_json(value) + "; it must be a number.");
    return value.get<double>();
}

}  // namespace

SimResult<std::vector<float>> decode_f32_array(const nlohmann::json& value, std::string_view name) {
    return decode_typed_array<float>(value, "Float32Array", name);
}

SimResult<std::vector<std::uint32_t>> decode_u32_array(const nlohmann::json& value, std::string_view name) {
    return decode_typed_array<std::uint32_t>(value, "Uint32Array", name);
}

SimResult<sim::YarnSimInit> decode_sim_init(const nlohmann::json& init) {
    sim::YarnSimInit decoded;
    auto shape = required(init, "restCurvature");
    if (!shape)
        return shape.take_error();
    const nlohmann::json& curvature = *shape.value();
    // Comparing JSON with a text is simply false for a value that is not a string, so a number or
    // null reaches the last branch and is quoted in its message.
    if (curvature == "straight")
        decoded.rest_curvature = sim::RestCurvature::straight;
    else if (curvature == "baked")
        decoded.rest_curvature = sim::RestCurvature::baked;
    else
        return plain_error("The yarn's rest shape is " + compact_json(curvature) +
                           "; it must be \"baked\" or \"straight\".");

    // Moving one of these reads changes which member is reported when more than one is bad.
    TESK_TRY_ASSIGN(decoded.positions, required_array<float>(init, "positions", "Float32Array"));
    TESK_TRY_ASSIGN(decoded.curve_lengths, required_array<std::uint32_t>(init, "curveLengths", "Uint32Array"));
    TESK_TRY_ASSIGN(decoded.pinned_indices, required_array<std::uint32_t>(init, "pinnedIndices", "Uint32Array"));
    TESK_TRY_ASSIGN(decoded.radii_per_curve, required_array<float>(init, "radiiPerCurve", "Float32Array"));
    TESK_TRY_ASSIGN(decoded.kss_per_curve, required_array<float>(init, "kssPerCurve", "Float32Array"));
    TESK_TRY_ASSIGN(decoded.kbt_per_curve, required_array<float>(init, "kbtPerCurve", "Float32Array"));
    TESK_TRY_ASSIGN(decoded.friction_per_curve, required_array<float>(init, "frictionPerCurve", "Float32Array"));
    TESK_TRY_ASSIGN(decoded.tension_per_curve, required_array<float>(init, "tensionPerCurve", "Float32Array"));
    TESK_TRY_ASSIGN(decoded.linear_density_per_curve,
                    required_array<float>(init, "linearDensityPerCurve", "Float32Array"));
    // These two lists may be left out, and are then empty in the record.
    TESK_TRY_ASSIGN(decoded.rest_scale, optional_f32_array(init, "restScale"));
    TESK_TRY_ASSIGN(decoded.rest_scale_min, optional_f32_array(init, "restScaleMin"));
    TESK_TRY_ASSIGN(decoded.k_friction, number(init, "kFriction"));
    TESK_TRY_ASSIGN(decoded.mass_inflation, number(init, "massInflation"));
    // Runs after every member has been decoded because it takes the whole record. A result that
    // holds something is the refusal.
    if (auto refused = check_init_values(decoded))
        return std::move(*refused);
    return decoded;
}

}  // namespace tesk::yarn_sim
