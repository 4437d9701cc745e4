// One Jacobi Newton iteration: every free vertex solves its 3 x 3 system of inertia,
// stretch-shear springs and contacts against the previous iterate of its neighbours.
const MAX_SEGS_PER_VERT: u32 = 4u;

@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read_write> dx: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> dxPrev: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read> lastPos: array<vec4<f32>>;
@group(1) @binding(3) var<storage, read> vel: array<vec4<f32>>;
@group(1) @binding(4) var<storage, read> vertSegAdj: array<vec4<f32>>;
@group(1) @binding(5) var<storage, read> segPacked: array<SegPacked>;
@group(1) @binding(6) var<storage, read> vertQ: array<vec4<f32>>;
@group(2) @binding(0) var<storage, read> contactData: array<vec4<f32>>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let v = id.x;
    if (v >= params.nVerts) {
        return;
    }
    let lp = lastPos[v];
    let p0 = lp.xyz;
    let invMass = lp.w;
    if (invMass <= 0.0) {
        return;
    }
    let h = params.h;
    let damp0 = params.damping / h;
    let myDxPrev = dxPrev[v].xyz;

    var h00 = 1.0 / (invMass * h * h);
    var h11 = h00;
    var h22 = h00;
    var h01 = 0.0;
    var h02 = 0.0;
    var h12 = 0.0;
    var f = (vel[v].xyz - myDxPrev) * h00;

    for (var i = 0u; i < MAX_SEGS_PER_VERT; i = i + 1u) {
        let slot = vertSegAdj[4u * v + i];
        if (slot.x < 0.0) {
            break;
        }
        let seg = segPacked[u32(slot.x)];
        let isVi1 = slot.y > 0.5;
        var o = seg.vi1;
        var order = 1.0;
        var q = vertQ[v];
        if (isVi1) {
            o = seg.vi0;
            order = -1.0;
            q = vertQ[o];
        }
        let invL = 1.0 / seg.restLen;
        let diff = (lastPos[o].xyz - p0) + (dxPrev[o].xyz - myDxPrev);
        let c = diff * (order * invL) - quat_rotate(q, E_X);
        let k = abs(seg.kss) * invL;
        let dd = k * invL;
        let damp = damp0 * dd;
        f = f + c * (order * k) - myDxPrev * damp;
        h00 = h00 + dd + damp;
        h11 = h11 + dd + damp;
        h22 = h22 + dd + damp;
    }

    let cd0 = contactData[3u * v];
    let cd1 = contactData[3u * v + 1u];
    let cd2 = contactData[3u * v + 2u];
    f = f + cd0.xyz;
    h00 = h00 + cd0.w;
    h11 = h11 + cd1.x;
    h22 = h22 + cd1.y;
    h01 = h01 + cd1.z;
    h02 = h02 + cd1.w;
    h12 = h12 + cd2.x;

    let delta = sym3_times(inverse3x3(h00, h11, h22, h01, h02, h12), f) * params.accelerationRatio;
    var dxNew = myDxPrev + delta;
    if (params.useStepLimit != 0u) {
        var limit = params.stepCap;
        let stored = vel[v].w;
        if (stored > 0.0 && (limit <= 0.0 || stored < limit)) {
            limit = stored;
        }
        let len = length(dxNew);
        if (limit > 0.0 && len > limit) {
            dxNew = dxNew * (limit / len);
        }
    }
    dx[v] = vec4<f32>(dxNew, 0.0);
}
