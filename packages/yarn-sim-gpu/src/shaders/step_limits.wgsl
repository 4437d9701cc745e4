// Per-vertex displacement limit from the nearest listed contact of its segments, kept in
// vel.w until the step ends (0 = none).
const MAX_SEGS_PER_VERT_SL: u32 = 4u;
const MAX_COLLISIONS_SL: u32 = 64u;

@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read> segPacked: array<SegPacked>;
@group(1) @binding(1) var<storage, read> numCols: array<u32>;
@group(1) @binding(2) var<storage, read> collisions: array<u32>;
@group(1) @binding(3) var<storage, read_write> vel: array<vec4<f32>>;
@group(1) @binding(4) var<storage, read> vertSegAdj: array<vec4<f32>>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let v = id.x;
    if (v >= params.nVerts) {
        return;
    }
    var minDist = 0.0;
    let range = (params.contactRadius * 2.0 + params.barrierThickness) * params.detectionScaler;
    for (var i = 0u; i < MAX_SEGS_PER_VERT_SL; i = i + 1u) {
        let slot = vertSegAdj[4u * v + i];
        if (slot.x < 0.0) {
            break;
        }
        let owner = segPacked[u32(slot.x)].vi0;
        let nc = min(numCols[owner], MAX_COLLISIONS_SL);
        for (var n = 0u; n < nc; n = n + 1u) {
            let d = 0.45 * unpackCollisionDistance(collisions[owner + n * params.nVerts], range);
            // 0 means unset: an entry decoding to 0 resets it and the next entry replaces it.
            if (minDist == 0.0 || d < minDist) {
                minDist = d;
            }
        }
    }
    vel[v] = vec4<f32>(vel[v].xyz, minDist);
}
