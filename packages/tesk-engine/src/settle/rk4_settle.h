// The CPU fabric settle: a first-order force field (springs, corner shear, wale
// straightening, strut bending, sub-quad area, radial guards) integrated with classic
// fourth-order Runge-Kutta sub-steps whose length keeps every move small. Every node index
// is checked when the solver is made, so stepping never reads outside its arrays.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tesk/result.h"

namespace tesk::engine {

struct SettleInputs {
    std::uint32_t node_count = 0;
    std::span<const std::uint8_t> fixed;
    std::span<const double> springs;  // a, b (node ids as floats), rest
    std::span<const std::uint32_t> sub_quads;
    std::span<const double> sub_quad_rest_areas;
    std::span<const std::uint32_t> wale_struts;  // a, m, b
    std::span<const double> strut_rest_bends;
    std::span<const double> radial_guards;  // inner, outer (floats), target gap
    double k_stretch = 0, k_shear = 0, k_wale = 0, k_area = 0, k_bend = 0, k_radial = 0;
    double radial_guard_ratio = 0, h_max = 0;
    std::uint32_t substeps = 0;
    double stitch_width = 0, row_height = 0;
};

class Rk4Settle {
public:
    // Refuses lists of the wrong length and node ids that are not whole numbers below the
    // node count (negative, fractional and NaN ids included).
    static Result<Rk4Settle> create(const SettleInputs& inputs);

    // Steps positions (3 per node) in place; answers the largest squared move of a free node.
    Result<double> step(std::span<double> positions);

private:
    struct Spring {
        std::uint32_t a, b;
        double rest;
    };
    struct Strut {
        std::uint32_t a, m, b;
        double rest_bend;
    };
    struct Quad {
        std::array<std::uint32_t, 4> q;
        double rest_area;
    };
    struct Guard {
        std::uint32_t inner, outer;
        double target;
    };

    void rates(const std::vector<double>& p, std::vector<double>& f) const;

    std::uint32_t m_nodes = 0;
    std::vector<std::uint8_t> m_fixed;
    std::vector<Spring> m_springs;
    std::vector<Quad> m_quads;
    std::vector<Strut> m_struts;
    std::vector<Guard> m_guards;
    SettleInputs m_k;  // scalars only; the spans are not kept
    double m_max_move = 0, m_shear_scale = 0;
    std::vector<double> m_start, m_p, m_k1, m_k2, m_k3, m_k4, m_stage;
};

}  // namespace tesk::engine
