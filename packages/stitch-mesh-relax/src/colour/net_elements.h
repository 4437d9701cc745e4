// The elements of a relax net as the colouring sees them: the node lists of the springs,
// cloth quads, struts and stacks whose terms join nodes, in that order. Which elements
// exist depends on three constants (k_shear, k_area, k_wale) and each strut's bend
// stiffness. Pure; any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "net/relax_net.h"

namespace tesk::relax {

// Calls visit(members) for each element in order, members being its node indices. Returns
// early, with true, when visit returns true.
template <typename Visit>
bool for_each_element(const RelaxNet& net, Visit&& visit) {
    for (const Spring& spring : net.springs) {
        if (visit(std::span<const std::uint32_t>(spring)))
            return true;
    }
    const RelaxConstants& c = net.constants;
    if (c.k_shear > 0 || c.k_area > 0) {
        const std::size_t cloth = std::min<std::size_t>(net.cloth_quads, net.quads.size());
        for (std::size_t i = 0; i < cloth; ++i) {
            if (visit(std::span<const std::uint32_t>(net.quads[i])))
                return true;
        }
    }
    for (std::size_t i = 0; i < net.struts.size(); ++i) {
        const Strut& strut = net.struts[i];
        const float bend = i < net.strut_bend_stiffnesses.size() ? net.strut_bend_stiffnesses[i] : 0.0f;
        if (bend > 0) {
            if (visit(std::span<const std::uint32_t>(strut)))
                return true;
        } else if (c.k_wale > 0) {
            const std::uint32_t ends[2] = {strut[0], strut[2]};
            if (visit(std::span<const std::uint32_t>(ends)))
                return true;
        }
    }
    for (const Stack& stack : net.stacks) {
        if (visit(std::span<const std::uint32_t>(stack)))
            return true;
    }
    return false;
}

}  // namespace tesk::relax
