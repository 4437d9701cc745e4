// One Jacobi Newton iteration: every free vertex solves its 3 x 3 system of inertia,
// stretch-shear springs and contacts against the previous iterate of its neighbours.
//
// A yarn's segments join consecutive vertices, so a vertex's springs are the segment that
// ends at it (to v - 1) and the one that starts at it (to v + 1), in that order; the flags
// say which exist, and a segment's rest length and stiffness sit in its start vertex's
// scalars. Every read is at v or beside it: no lookup through an adjacency list.
const FLAG_SEGMENT_ENDS: u32 = 1u;
const FLAG_HAS_NEXT: u32 = 2u;

@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read_write> dx: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> dxPrev: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read> lastPos: array<vec4<f32>>;
@group(1) @binding(3) var<storage, read> vel: array<vec4<f32>>;
@group(1) @binding(4) var<storage, read> perVertScalars: array<vec4<f32>>;
@group(1) @binding(5) var<storage, read> vertQ: array<vec4<f32>>;
@group(2) @binding(0) var<storage, read> contactData: array<vec4<f32>>;

// One segment's spring on the vertex: its pull, and the diagonal stiffness and damping it adds.
struct Spring {
    pull: vec3<f32>,
    dd: f32,
    damp: f32,
}

// o is the segment's other end, order +1 when the segment starts at the vertex and -1 when it
// ends there, q the segment's orientation, segScalars its start vertex's scalars.
fn spring(o: u32, order: f32, q: vec4<f32>, segScalars: vec4<f32>, p0: vec3<f32>, myDxPrev: vec3<f32>,
          damp0: f32) -> Spring {
    let invL = 1.0 / segScalars.y;
    let diff = (lastPos[o].xyz - p0) + (dxPrev[o].xyz - myDxPrev);
    let c = diff * (order * invL) - quat_rotate(q, E_X);
    let k = abs(segScalars.z) * invL;
    let dd = k * invL;
    return Spring(c * (order * k), dd, damp0 * dd);
}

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
    let scalars = perVertScalars[v];
    let flags = u32(scalars.x);

    var h00 = 1.0 / (invMass * h * h);
    var h11 = h00;
    var h22 = h00;
    var h01 = 0.0;
    var h02 = 0.0;
    var h12 = 0.0;
    var f = (vel[v].xyz - myDxPrev) * h00;

    if ((flags & FLAG_SEGMENT_ENDS) != 0u) {
        let s = spring(v - 1u, -1.0, vertQ[v - 1u], perVertScalars[v - 1u], p0, myDxPrev, damp0);
        f = f + s.pull - myDxPrev * s.damp;
        h00 = h00 + s.dd + s.damp;
        h11 = h11 + s.dd + s.damp;
        h22 = h22 + s.dd + s.damp;
    }
    if ((flags & FLAG_HAS_NEXT) != 0u) {
        let s = spring(v + 1u, 1.0, vertQ[v], scalars, p0, myDxPrev, damp0);
        f = f + s.pull - myDxPrev * s.damp;
        h00 = h00 + s.dd + s.damp;
        h11 = h11 + s.dd + s.damp;
        h22 = h22 + s.dd + s.damp;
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
