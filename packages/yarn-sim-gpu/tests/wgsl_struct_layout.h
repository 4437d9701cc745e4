// Test helper: the structs of a WGSL text and where WGSL's layout rules place their members,
// for holding a WGSL record to the C++ struct the host fills it from. Scalars and vectors
// only; any other member type is refused rather than guessed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tesk/result.h"

namespace tesk::testing {

struct WgslMember {
    std::string name;
    std::string type;  // "u32", "vec3<f32>" (shorthands such as vec3f are spelled out)
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct WgslStruct {
    std::string name;
    std::string mirrors;  // the C++ type named by a "// C++: <type>" line right above, if any
    std::vector<WgslMember> members;
    std::uint32_t size = 0;
};

// Every struct declared in the text, in order.
Result<std::vector<WgslStruct>> wgsl_structs(std::string_view text);

}  // namespace tesk::testing
