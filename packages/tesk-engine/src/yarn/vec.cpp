/*
 * Finds the nearest points of two segments by solving for the infinite lines and then clamping to
 * the ends, with separate paths for point-like and parallel segments.
 */
#include "vec.h"

#include <algorithm>
#include <array>

namespace tesk::engine {

SegmentDistance closest_points(V3f a0, V3f a1, V3f b0, V3f b1) {
    const float eps = 1e-10f;
    const V3f da = a1 - a0, db = b1 - b0, r = a0 - b0;
    const float a = dot(da, da), e = dot(db, db), f = dot(db, r);
    float s = 0, t = 0;
    // Squared lengths up to eps count as points, which keeps a and e out of the divisions.
    if (a <= eps && e <= eps) {
        s = 0;
    } else if (a <= eps) {
        t = std::clamp(f / e, 0.0f, 1.0f);
    } else {
        const float c = dot(da, r);
        if (e <= eps) {
            s = std::clamp(-c / a, 0.0f, 1.0f);
        } else {
            const float b = dot(da, db);
            const float denom = a * e - b * b;
            if (std::abs(denom) > eps) {
                // For A from (0, 0, 0) to (1, 0, 0) and B from (2, 1, 0) to (2, 3, 0), s = 8 / 4
                // is clamped to 1 and t = -0.5 to 0. Whenever t is clamped, s must be found again
                // for that end of B.
                s = std::clamp((b * f - c * e) / denom, 0.0f, 1.0f);
                t = (b * s + f) / e;
                if (t < 0) {
                    t = 0;
                    s = std::clamp(-c / a, 0.0f, 1.0f);
                } else if (t > 1) {
                    t = 1;
                    s = std::clamp((b - c) / a, 0.0f, 1.0f);
                }
            } else {
                // Parallel: the best of four endpoint candidates, earlier ones winning ties.
                const std::array<std::array<float, 2>, 4> candidates{{{0.0f, std::clamp(f, 0.0f, e) / e},
                                                                      {1.0f, std::clamp(b + f, 0.0f, e) / e},
                                                                      {std::clamp(-c / a, 0.0f, 1.0f), 0.0f},
                                                                      {std::clamp((b - c) / a, 0.0f, 1.0f), 1.0f}}};
                float best = 3.402823e38f;
                for (const auto& [cs, ct] : candidates) {
                    const V3f diff = (a0 + da * cs) - (b0 + db * ct);
                    if (dot(diff, diff) < best) {
                        best = dot(diff, diff);
                        s = cs;
                        t = ct;
                    }
                }
            }
        }
    }
    const V3f diff = (a0 + da * s) - (b0 + db * t);
    SegmentDistance out{s, t, length(diff)};
    // Touching or crossing segments have no direction to normalise, so the default normal stays.
    if (out.dist > eps)
        out.normal = diff * (1.0f / out.dist);
    return out;
}

}  // namespace tesk::engine
