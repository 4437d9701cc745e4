/*
 * Finds the SPIR-V entry for a WGSL text by binary search.
 */
#include "gpu/shader_catalogue.h"

#include <algorithm>

namespace tesk::gpu {

const SpirvShader* ShaderCatalogue::find(std::string_view wgsl) const {
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), wgsl,
                                     [](const SpirvShader& entry, std::string_view text) { return entry.wgsl < text; });
    // The search may stop at a later, different text, so equality is checked.
    if (it == m_entries.end() || it->wgsl != wgsl)
        return nullptr;
    return &*it;
}

}  // namespace tesk::gpu
