// Render vertex records: the position times the chart scale, the frame direction carried by
// the segment's rotation since the reference and made perpendicular to the tangent, the
// second frame direction, and the twist angle.
const INVALID_RV: u32 = 0xFFFFFFFFu;

@group(0) @binding(0) var<uniform> rv: RenderVertParams;
@group(1) @binding(0) var<storage, read> pos: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> vertQ: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read> vertQ0: array<vec4<f32>>;
@group(1) @binding(3) var<storage, read> ownerVertToSeg: array<u32>;
@group(1) @binding(4) var<storage, read> baseFrameN: array<f32>;
@group(1) @binding(5) var<storage, read> twistAngle: array<f32>;
@group(1) @binding(6) var<storage, read_write> vertDataOut: array<f32>;

// a (x) conj(b).
fn qmulConjRV(a: vec4<f32>, b: vec4<f32>) -> vec4<f32> {
    let c = vec4<f32>(-b.xyz, b.w);
    return vec4<f32>(a.w * c.xyz + c.w * a.xyz + cross(a.xyz, c.xyz), a.w * c.w - dot(a.xyz, c.xyz));
}

fn qrotateRV(q: vec4<f32>, x: vec3<f32>) -> vec3<f32> {
    let a = q.w * x + cross(q.xyz, x);
    let c = dot(x, q.xyz);
    return q.w * a + cross(q.xyz, a) + c * q.xyz;
}

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let v = id.x;
    if (v >= rv.nVerts) {
        return;
    }
    let hasNextSeg = ownerVertToSeg[v] != INVALID_RV;
    var hasPrevSeg = false;
    if (v > 0u) {
        hasPrevSeg = ownerVertToSeg[v - 1u] != INVALID_RV;
    }
    let p = pos[v].xyz;
    var t = vec3<f32>(1.0, 0.0, 0.0);
    if (hasNextSeg) {
        t = pos[v + 1u].xyz - p;
    } else if (hasPrevSeg) {
        t = p - pos[v - 1u].xyz;
    }
    if (length(t) > 1e-10) {
        t = normalize(t);
    } else {
        t = vec3<f32>(1.0, 0.0, 0.0);
    }
    var qi = v;
    if (hasPrevSeg && !hasNextSeg) {
        qi = v - 1u;
    }
    let dq = qmulConjRV(vertQ[qi], vertQ0[qi]);
    var u = qrotateRV(dq, vec3<f32>(baseFrameN[3u * v], baseFrameN[3u * v + 1u], baseFrameN[3u * v + 2u]));
    u = u - dot(u, t) * t;
    if (length(u) > 1e-10) {
        u = normalize(u);
    } else if (abs(t.x) < 0.9) {
        u = normalize(vec3<f32>(0.0, -t.z, t.y));
    } else {
        u = normalize(vec3<f32>(t.z, 0.0, -t.x));
    }
    let b = cross(t, u);
    let out = 10u * v;
    let scaled = p * rv.chartScale;
    vertDataOut[out] = scaled.x;
    vertDataOut[out + 1u] = scaled.y;
    vertDataOut[out + 2u] = scaled.z;
    vertDataOut[out + 3u] = u.x;
    vertDataOut[out + 4u] = u.y;
    vertDataOut[out + 5u] = u.z;
    vertDataOut[out + 6u] = b.x;
    vertDataOut[out + 7u] = b.y;
    vertDataOut[out + 8u] = b.z;
    vertDataOut[out + 9u] = twistAngle[v];
}
