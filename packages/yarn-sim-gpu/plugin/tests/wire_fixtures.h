// Small wire fixtures for the plug-in's tests: canonical base64 of little-endian elements,
// typed arrays and a YarnSimInit of straight curves along x.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tesk::yarn_sim::testing {

inline std::string base64_of(const std::vector<std::uint8_t>& bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t group = std::uint32_t{bytes[i]} << 16 |
                                    (i + 1 < bytes.size() ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                    (i + 2 < bytes.size() ? std::uint32_t{bytes[i + 2]} : 0);
        text += alphabet[group >> 18];
        text += alphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

template <typename T>
nlohmann::json typed_array(const std::vector<T>& values, const char* kind) {
    std::vector<std::uint8_t> bytes(values.size() * 4);
    if (!bytes.empty())  // an empty list's data() may be null, which memcpy must not see
        std::memcpy(bytes.data(), values.data(), bytes.size());  // little-endian machine
    return {{"$t", kind}, {"$b64", base64_of(bytes)}};
}

inline nlohmann::json f32s(const std::vector<float>& values) { return typed_array(values, "Float32Array"); }
inline nlohmann::json u32s(const std::vector<std::uint32_t>& values) { return typed_array(values, "Uint32Array"); }

// Curves of the given point counts, side by side along x.
inline nlohmann::json init_of(const std::vector<std::uint32_t>& curve_lengths) {
    std::vector<float> positions;
    for (std::size_t c = 0; c < curve_lengths.size(); ++c)
        for (std::uint32_t p = 0; p < curve_lengths[c]; ++p)
            positions.insert(positions.end(), {static_cast<float>(p), static_cast<float>(c), 0.0f});
    const std::vector<float> per_curve(curve_lengths.size(), 0.5f);
    return {{"restCurvature", "straight"},
            {"positions", f32s(positions)},
            {"curveLengths", u32s(curve_lengths)},
            {"pinnedIndices", u32s({})},
            {"radiiPerCurve", f32s(per_curve)},
            {"kssPerCurve", f32s(per_curve)},
            {"kbtPerCurve", f32s(per_curve)},
            {"frictionPerCurve", f32s(per_curve)},
            {"tensionPerCurve", f32s(per_curve)},
            {"linearDensityPerCurve", f32s(per_curve)},
            {"restScale", nullptr},
            {"kFriction", 1},
            {"massInflation", 1.5}};
}

}  // namespace tesk::yarn_sim::testing
