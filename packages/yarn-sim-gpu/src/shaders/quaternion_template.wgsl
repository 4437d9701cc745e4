// Orientation update of the segments starting at vertices of one parity: even vertices in
// one dispatch, odd in the next, so no invocation reads an orientation another one writes.
// Invocation i takes vertex 2 i + parity, so no lane of a dispatch idles on the other parity.
const PASS_PARITY: u32 = {{PASS_PARITY}}u;

@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read> dx: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> lastPos: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read> perVertScalars: array<vec4<f32>>;
@group(1) @binding(3) var<storage, read_write> vertQ: array<vec4<f32>>;
@group(1) @binding(4) var<storage, read> vertQRests: array<vec4<f32>>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let v = 2u * id.x + PASS_PARITY;
    if (v >= params.nVerts) {
        return;
    }
    let scalars = perVertScalars[v];
    let flags = u32(scalars.x);
    if ((flags & 8u) != 0u || (flags & 2u) == 0u) {
        return;
    }
    let dx0 = dx[v].xyz;
    let p0 = lastPos[v].xyz;
    let p1 = lastPos[v + 1u].xyz;
    let p1dx = dx[v + 1u].xyz;
    let lRest = scalars.y;
    let kStretch = scalars.z;
    let seg = (p1 - p0) + (p1dx - dx0);
    let w = seg * (-2.0 * kStretch / lRest);

    var b = vec4<f32>(0.0);
    let q0 = vertQ[v];
    if ((flags & 1u) != 0u) {
        let qRest = vertQRests[v - 1u];
        let qq = vertQ[v - 1u];
        let rel = quat_mul(quat_conj(qq), q0);
        let s = select(-1.0, 1.0, dot(rel, qRest) > 0.0);
        b = b + s * quat_mul(qq, qRest);
    }
    if ((flags & 4u) != 0u) {
        let qRest = vertQRests[v];
        let qq = vertQ[v + 1u];
        let rel = quat_mul(quat_conj(q0), qq);
        let s = select(-1.0, 1.0, dot(rel, qRest) > 0.0);
        b = b + s * quat_mul(qq, quat_conj(qRest));
    }

    if (length(b) < 1e-12) {
        // No joint, or the terms cancel: align the material axis with the segment.
        let dn = normalize(seg);
        let hh = E_X + dn;
        let hl = length(hh);
        if (hl > 1e-10) {
            let hn = hh / hl;
            vertQ[v] = normalize(vec4<f32>(cross(E_X, hn), dot(E_X, hn)));
        } else {
            vertQ[v] = vec4<f32>(0.0, 0.0, 1.0, 0.0);
        }
        return;
    }
    let lambda = length(w) + length(b);
    let product = quat_mul(quat_mul(vec4<f32>(w, 0.0), b), vec4<f32>(1.0, 0.0, 0.0, 0.0));
    vertQ[v] = normalize(product + lambda * b);
}
