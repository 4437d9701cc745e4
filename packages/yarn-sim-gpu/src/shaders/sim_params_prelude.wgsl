// Maths shared by the solver and detection kernels. The records they read (SimParams,
// SegPacked) are in the host records prelude, which every module with this prelude carries.
const E_X: vec3<f32> = vec3<f32>(1.0, 0.0, 0.0);

// Rotation of v by the unit quaternion q (x, y, z, w; w scalar).
fn quat_rotate(q: vec4<f32>, v: vec3<f32>) -> vec3<f32> {
    let t = 2.0 * cross(q.xyz, v);
    return v + q.w * t + cross(q.xyz, t);
}

// Hamilton product a (x) b.
fn quat_mul(a: vec4<f32>, b: vec4<f32>) -> vec4<f32> {
    return vec4<f32>(a.w * b.xyz + b.w * a.xyz + cross(a.xyz, b.xyz), a.w * b.w - dot(a.xyz, b.xyz));
}

fn quat_conj(q: vec4<f32>) -> vec4<f32> {
    return vec4<f32>(-q.xyz, q.w);
}

struct SegDistResult {
    s: f32,
    t: f32,
    dist: f32,
    normal: vec3<f32>,
}

fn segSegSquared(a0: vec3<f32>, dA: vec3<f32>, b0: vec3<f32>, dB: vec3<f32>, s: f32, t: f32) -> f32 {
    let diff = (a0 + dA * s) - (b0 + dB * t);
    return dot(diff, diff);
}

// Closest points of segments a0-a1 and b0-b1; the normal points from B's point to A's.
fn segSegClosest(a0: vec3<f32>, a1: vec3<f32>, b0: vec3<f32>, b1: vec3<f32>) -> SegDistResult {
    let eps = 1e-10;
    let dA = a1 - a0;
    let dB = b1 - b0;
    let r = a0 - b0;
    let a = dot(dA, dA);
    let e = dot(dB, dB);
    let f = dot(dB, r);
    var s = 0.0;
    var t = 0.0;
    if (a <= eps && e <= eps) {
        s = 0.0;
    } else if (a <= eps) {
        t = clamp(f / e, 0.0, 1.0);
    } else {
        let c = dot(dA, r);
        if (e <= eps) {
            s = clamp(-c / a, 0.0, 1.0);
        } else {
            let b = dot(dA, dB);
            let denom = a * e - b * b;
            if (abs(denom) > eps) {
                s = clamp((b * f - c * e) / denom, 0.0, 1.0);
                t = (b * s + f) / e;
                if (t < 0.0) {
                    t = 0.0;
                    s = clamp(-c / a, 0.0, 1.0);
                } else if (t > 1.0) {
                    t = 1.0;
                    s = clamp((b - c) / a, 0.0, 1.0);
                }
            } else {
                // Parallel: the best of four endpoint candidates, earlier ones winning ties.
                var best = 3.402823e38;
                var candidates = array<vec2<f32>, 4>(
                    vec2<f32>(0.0, clamp(f, 0.0, e) / e),
                    vec2<f32>(1.0, clamp(b + f, 0.0, e) / e),
                    vec2<f32>(clamp(-c / a, 0.0, 1.0), 0.0),
                    vec2<f32>(clamp((b - c) / a, 0.0, 1.0), 1.0));
                for (var i = 0u; i < 4u; i = i + 1u) {
                    let candidate = candidates[i];
                    let squared = segSegSquared(a0, dA, b0, dB, candidate.x, candidate.y);
                    if (squared < best) {
                        best = squared;
                        s = candidate.x;
                        t = candidate.y;
                    }
                }
            }
        }
    }
    let diff = (a0 + dA * s) - (b0 + dB * t);
    let dist = length(diff);
    var normal = vec3<f32>(0.0, 0.0, 1.0);
    if (dist > eps) {
        normal = diff / dist;
    }
    return SegDistResult(s, t, dist, normal);
}

// A symmetric 3 x 3 matrix by its six distinct entries.
struct Sym3 {
    m00: f32,
    m11: f32,
    m22: f32,
    m01: f32,
    m02: f32,
    m12: f32,
}

// Inverse of a symmetric matrix by cofactors; no guard on the determinant (the solver's
// matrix always holds the positive inertia term).
fn inverse3x3(m00: f32, m11: f32, m22: f32, m01: f32, m02: f32, m12: f32) -> Sym3 {
    let c00 = m11 * m22 - m12 * m12;
    let c01 = m02 * m12 - m01 * m22;
    let c02 = m01 * m12 - m02 * m11;
    let c11 = m00 * m22 - m02 * m02;
    let c12 = m01 * m02 - m00 * m12;
    let c22 = m00 * m11 - m01 * m01;
    let det = m00 * c00 + m01 * c01 + m02 * c02;
    let inv = 1.0 / det;
    return Sym3(c00 * inv, c11 * inv, c22 * inv, c01 * inv, c02 * inv, c12 * inv);
}

fn sym3_times(m: Sym3, v: vec3<f32>) -> vec3<f32> {
    return vec3<f32>(m.m00 * v.x + m.m01 * v.y + m.m02 * v.z,
                     m.m01 * v.x + m.m11 * v.y + m.m12 * v.z,
                     m.m02 * v.x + m.m12 * v.y + m.m22 * v.z);
}
