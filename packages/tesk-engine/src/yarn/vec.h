// Small 32-bit vector and quaternion maths of the CPU yarn simulation (x, y, z, w; w scalar).
#pragma once

#include <cmath>

namespace tesk::engine {

struct V3f {
    float x = 0, y = 0, z = 0;
};
inline V3f operator+(V3f a, V3f b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V3f operator-(V3f a, V3f b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V3f operator*(V3f a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(V3f a, V3f b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3f cross(V3f a, V3f b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(V3f a) { return std::sqrt(dot(a, a)); }

struct Qf {
    float x = 0, y = 0, z = 0, w = 1;
};
inline V3f vec(Qf q) { return {q.x, q.y, q.z}; }
inline Qf operator+(Qf a, Qf b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
inline Qf operator*(Qf a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
inline float dot(Qf a, Qf b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline float length(Qf q) { return std::sqrt(dot(q, q)); }
inline Qf conj(Qf q) { return {-q.x, -q.y, -q.z, q.w}; }
// Hamilton product a (x) b.
inline Qf mul(Qf a, Qf b) {
    const V3f v = vec(b) * a.w + vec(a) * b.w + cross(vec(a), vec(b));
    return {v.x, v.y, v.z, a.w * b.w - dot(vec(a), vec(b))};
}
// Rotation of v by the unit quaternion q.
inline V3f rotate(Qf q, V3f v) {
    const V3f t = cross(vec(q), v) * 2.0f;
    return v + t * q.w + cross(vec(q), t);
}

// Closest points of segments a0-a1 and b0-b1 (s along A, t along B); the normal points
// from B's point to A's, (0, 0, 1) when they coincide.
struct SegmentDistance {
    float s = 0, t = 0, dist = 0;
    V3f normal{0, 0, 1};
};
SegmentDistance closest_points(V3f a0, V3f a1, V3f b0, V3f b1);

}  // namespace tesk::engine
