// Contact barrier and friction per vertex. Each owner vertex walks its segment's contact
// list, keeps the terms of the segment's first vertex and hands those of its second vertex
// to the next lane through work-group memory; only the first vertex of a work group, which
// also receives from the previous group's last lane, is written with atomic float adds.
const MAX_COLLISIONS_CS: u32 = 64u;
const INVALID_SEG_CS: u32 = 0xFFFFFFFFu;

@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read> lastPos: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> dxPrev: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read> segPacked: array<SegPacked>;
@group(1) @binding(3) var<storage, read> numCols: array<u32>;
@group(1) @binding(4) var<storage, read> collisions: array<u32>;
@group(1) @binding(5) var<storage, read> ownerVertToSeg: array<u32>;
@group(2) @binding(0) var<storage, read_write> contactDataOut: array<atomic<u32>>;

var<workgroup> shForce: array<vec3<f32>, 256>;
var<workgroup> shHDiag: array<vec3<f32>, 256>;
var<workgroup> shHOff: array<vec3<f32>, 256>;

fn atomicAddF32(index: u32, x: f32) {
    if (x == 0.0) {
        return;
    }
    var old = atomicLoad(&contactDataOut[index]);
    loop {
        let result = atomicCompareExchangeWeak(&contactDataOut[index], old, bitcast<u32>(bitcast<f32>(old) + x));
        if (result.exchanged) {
            break;
        }
        old = result.old_value;
    }
}

fn addNine(base: u32, f: vec3<f32>, dg: vec3<f32>, off: vec3<f32>) {
    atomicAddF32(base, f.x);
    atomicAddF32(base + 1u, f.y);
    atomicAddF32(base + 2u, f.z);
    atomicAddF32(base + 3u, dg.x);
    atomicAddF32(base + 4u, dg.y);
    atomicAddF32(base + 5u, dg.z);
    atomicAddF32(base + 6u, off.x);
    atomicAddF32(base + 7u, off.y);
    atomicAddF32(base + 8u, off.z);
}

fn storeNine(base: u32, f: vec3<f32>, dg: vec3<f32>, off: vec3<f32>) {
    atomicStore(&contactDataOut[base], bitcast<u32>(f.x));
    atomicStore(&contactDataOut[base + 1u], bitcast<u32>(f.y));
    atomicStore(&contactDataOut[base + 2u], bitcast<u32>(f.z));
    atomicStore(&contactDataOut[base + 3u], bitcast<u32>(dg.x));
    atomicStore(&contactDataOut[base + 4u], bitcast<u32>(dg.y));
    atomicStore(&contactDataOut[base + 5u], bitcast<u32>(dg.z));
    atomicStore(&contactDataOut[base + 6u], bitcast<u32>(off.x));
    atomicStore(&contactDataOut[base + 7u], bitcast<u32>(off.y));
    atomicStore(&contactDataOut[base + 8u], bitcast<u32>(off.z));
}

fn endpoint(vertex: u32) -> vec3<f32> {
    return lastPos[vertex].xyz + dxPrev[vertex].xyz;
}

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>, @builtin(local_invocation_index) lane: u32) {
    let v = id.x;
    let valid = v < params.nVerts;
    var fA = vec3<f32>(0.0);
    var dgA = vec3<f32>(0.0);
    var offA = vec3<f32>(0.0);
    var fB = vec3<f32>(0.0);
    var dgB = vec3<f32>(0.0);
    var offB = vec3<f32>(0.0);
    var hasList = false;
    var segVi1 = 0u;

    var ownerSeg = INVALID_SEG_CS;
    var nc = 0u;
    if (valid) {
        ownerSeg = ownerVertToSeg[v];
        if (ownerSeg != INVALID_SEG_CS) {
            nc = min(numCols[v], MAX_COLLISIONS_CS);
        }
    }
    if (nc > 0u) {
        hasList = true;
        let own = segPacked[ownerSeg];
        segVi1 = own.vi1;
        let damp = params.damping / params.h;
        let myDx0 = dxPrev[own.vi0].xyz;
        let myDx1 = dxPrev[own.vi1].xyz;
        for (var n = 0u; n < nc; n = n + 1u) {
            let raw = collisions[v + n * params.nVerts];
            let otherSeg = segPacked[raw & COLLISION_SEG_MASK];
            // Both lists of a pair evaluate it in the detection's argument order.
            let ownerIsA = (raw & COLLISION_OWNER_IS_PAIR_B) == 0u;
            var segA = own;
            var segB = otherSeg;
            if (!ownerIsA) {
                segA = otherSeg;
                segB = own;
            }
            let sdr = segSegClosest(endpoint(segA.vi0), endpoint(segA.vi1), endpoint(segB.vi0), endpoint(segB.vi1));
            if (sdr.dist < 1e-10) {
                continue;
            }
            let sumR = (segA.radius + segB.radius) * params.radiusScale;
            let fr = params.hardCoreFraction;
            let core = fr * sumR;
            let bt = (1.0 - fr) * sumR;
            let kCol = params.kCollision / bt;
            let mu = sqrt(segA.frictionCoeff * segB.frictionCoeff);
            let d = max((sdr.dist - core) / bt, 1e-3);
            if (d >= 1.0) {
                continue;
            }
            let lnD = log(d);
            let invD = 1.0 / d;
            let dH = (-3.0 + (2.0 + invD) * invD - 2.0 * lnD) * kCol / bt;
            let ff = -(1.0 - d) * (d - 1.0 + 2.0 * d * lnD) / d * kCol;

            let dxA = dxPrev[segA.vi0].xyz * (1.0 - sdr.s) + dxPrev[segA.vi1].xyz * sdr.s;
            let dxB = dxPrev[segB.vi0].xyz * (1.0 - sdr.t) + dxPrev[segB.vi1].xyz * sdr.t;
            let rel = dxA - dxB;
            let normal = sdr.normal;
            let tangent = rel - normal * dot(normal, rel);
            let tangentLength = length(tangent);
            var fFric = 0.0;
            if (tangentLength > 1e-10) {
                fFric = min(params.kFriction, mu * abs(ff) / tangentLength);
            }

            let param = select(sdr.t, sdr.s, ownerIsA);
            let sign = select(-1.0, 1.0, ownerIsA);
            let nn = normal * normal;
            let no = vec3<f32>(normal.x * normal.y, normal.x * normal.z, normal.y * normal.z);

            let w0 = 1.0 - param;
            let bs0 = sign * ff * w0 - damp * dH * w0 * w0 * dot(normal, myDx0);
            fA = fA + normal * bs0 - tangent * (fFric * w0 * sign);
            let dHs0 = abs(dH) * (1.0 + damp) * w0 * w0;
            let fs0 = fFric * w0 * w0;
            dgA = dgA + nn * dHs0 + (vec3<f32>(1.0) - nn) * fs0;
            offA = offA + no * dHs0 - no * fs0;

            let w1 = param;
            let bs1 = sign * ff * w1 - damp * dH * w1 * w1 * dot(normal, myDx1);
            fB = fB + normal * bs1 - tangent * (fFric * w1 * sign);
            let dHs1 = abs(dH) * (1.0 + damp) * w1 * w1;
            let fs1 = fFric * w1 * w1;
            dgB = dgB + nn * dHs1 + (vec3<f32>(1.0) - nn) * fs1;
            offB = offB + no * dHs1 - no * fs1;
        }
    }

    shForce[lane] = fB;
    shHDiag[lane] = dgB;
    shHOff[lane] = offB;
    workgroupBarrier();
    if (!valid) {
        return;
    }
    // The segment owned by v - 1 ends at v, or v - 1 owns none and its values are zero.
    var outF = fA;
    var outDg = dgA;
    var outOff = offA;
    if (lane > 0u) {
        outF = outF + shForce[lane - 1u];
        outDg = outDg + shHDiag[lane - 1u];
        outOff = outOff + shHOff[lane - 1u];
    }
    let base = 12u * v;
    if (lane == 0u) {
        addNine(base, outF, outDg, outOff);
    } else {
        storeNine(base, outF, outDg, outOff);
    }
    if (lane == 255u && hasList) {
        addNine(12u * segVi1, fB, dgB, offB);
    }
}
