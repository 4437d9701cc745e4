// SPIR-V made from WGSL when the program was built, looked up by the exact WGSL text.
//
// Every text the engine can assemble is translated and validated at build time (the
// package's tools/translate-wgsl.mjs) into a sorted table of these entries; a native back
// end compiles a pipeline from the entry whose text equals the one it is given. Immutable;
// any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tesk::gpu {

struct SpirvShader {
    std::string_view label;  // the name the build gave it, for messages
    std::string_view wgsl;
    std::span<const std::uint32_t> words;
};

class ShaderCatalogue {
public:
    ShaderCatalogue() = default;
    // entries sorted by their WGSL text, bytewise.
    explicit ShaderCatalogue(std::span<const SpirvShader> entries) : m_entries(entries) {}

    const SpirvShader* find(std::string_view wgsl) const;
    std::span<const SpirvShader> entries() const { return m_entries; }

private:
    std::span<const SpirvShader> m_entries;
};

// Every module text of the simulation, for both memory tiers.
ShaderCatalogue engine_shader_catalogue();

}  // namespace tesk::gpu
