// The simulation's compute modules: for each pipeline label, the text it is compiled from
// and its work-group size. Every text listed here, for both memory tiers, is translated to
// SPIR-V when the engine is built (see the package's tools). Pure; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shaders/shader_templates.h"
#include "tesk/result.h"

namespace tesk::sim {

enum class ModuleForm : std::uint8_t {
    assembled,   // assemble_shader(preludes, body)
    standalone,  // the body unchanged, without the leading line feed
    quaternion,  // quaternion_source(parity)
};

// Bit set of the preludes a module carries, always in the order S, K, L.
enum Prelude : std::uint8_t {
    prelude_sim_params = 1,     // S
    prelude_collision_key = 2,  // K, filled for the simulation's tier
    prelude_lbvh_params = 4,    // L
};

struct ModuleSpec {
    std::string_view label;
    ModuleForm form;
    std::uint8_t preludes;       // assembled modules only
    std::string_view (*body)();  // assembled and standalone modules
    std::uint32_t parity;        // quaternion modules only
    std::uint32_t workgroup_size;
};

// The simulation's modules in the order creation compiles them, renderVertData last (made
// when render vertex data is configured).
std::span<const ModuleSpec> simulation_modules();

// The module's text for a tier's template values.
Result<std::string> module_text(const ModuleSpec& module, const ShaderTemplateValues& values);

struct LabelledText {
    std::string label;
    std::string text;
};

// Every module text of one tier, in table order.
Result<std::vector<LabelledText>> module_texts(MemoryTier tier);

}  // namespace tesk::sim
