// Each sorted leaf walks the tree and lists every segment at a higher sorted position within
// the detection range in both segments' contact lists (column-major, 64 entries kept, the
// counter counting on). A full stack drops the branch and counts it at numCols[nVerts].
const LEAF_BIT: u32 = 0x80000000u;
const INDEX_MASK: u32 = 0x7fffffffu;
const STACK_USABLE: u32 = 31u;

@group(0) @binding(0) var<uniform> lbvh: LBVHParams;
@group(1) @binding(0) var<storage, read> aabbBuf: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> sortedIds: array<u32>;
@group(1) @binding(2) var<storage, read> segPacked: array<SegPacked>;
@group(1) @binding(3) var<storage, read> scratchPos: array<vec4<f32>>;
@group(1) @binding(4) var<storage, read> nodeChild: array<vec4<u32>>;
@group(1) @binding(5) var<storage, read> nodeBoundsFlat: array<f32>;
@group(2) @binding(0) var<storage, read_write> numCols: array<atomic<u32>>;
@group(2) @binding(1) var<storage, read_write> collisions: array<u32>;

fn childMin(child: u32) -> vec3<f32> {
    if ((child & LEAF_BIT) != 0u) {
        return aabbBuf[2u * sortedIds[child & INDEX_MASK]].xyz;
    }
    return vec3<f32>(nodeBoundsFlat[6u * child], nodeBoundsFlat[6u * child + 1u], nodeBoundsFlat[6u * child + 2u]);
}

fn childMax(child: u32) -> vec3<f32> {
    if ((child & LEAF_BIT) != 0u) {
        return aabbBuf[2u * sortedIds[child & INDEX_MASK] + 1u].xyz;
    }
    return vec3<f32>(nodeBoundsFlat[6u * child + 3u], nodeBoundsFlat[6u * child + 4u],
                     nodeBoundsFlat[6u * child + 5u]);
}

fn listContact(owner: u32, otherSeg: u32, dist: f32, ownerIsPairB: bool) {
    let slot = atomicAdd(&numCols[owner], 1u);
    if (slot < lbvh.maxCollisions) {
        collisions[owner + slot * lbvh.nVerts] = packCollision(otherSeg, dist, lbvh.detectionRange, ownerIsPairB);
    }
}

@compute @workgroup_size(128)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let tid = id.x;
    if (lbvh.nSegs < 2u || tid >= lbvh.nSegs) {
        return;
    }
    let mySegId = sortedIds[tid];
    let mySeg = segPacked[mySegId];
    let myMin = aabbBuf[2u * mySegId].xyz;
    let myMax = aabbBuf[2u * mySegId + 1u].xyz;
    let p0 = scratchPos[mySeg.vi0].xyz;
    let p1 = scratchPos[mySeg.vi1].xyz;

    var stack: array<u32, 32>;
    stack[0] = 0u;
    var top = 1u;
    while (top > 0u) {
        top = top - 1u;
        let entry = stack[top];
        if ((entry & LEAF_BIT) != 0u) {
            let j = entry & INDEX_MASK;
            if (j <= tid) {
                continue;  // the lower sorted position tests the pair
            }
            let otherId = sortedIds[j];
            let other = segPacked[otherId];
            if (other.rodId == mySeg.rodId && u32(abs(i32(other.vi0) - i32(mySeg.vi0))) <= lbvh.exclusionGap) {
                continue;  // near neighbours along one rod
            }
            let closest = segSegClosest(p0, p1, scratchPos[other.vi0].xyz, scratchPos[other.vi1].xyz);
            if (closest.dist < lbvh.detectionRange) {
                listContact(mySeg.vi0, otherId, closest.dist, false);
                listContact(other.vi0, mySegId, closest.dist, true);
            }
            continue;
        }
        let node = nodeChild[entry];
        for (var side = 0u; side < 2u; side = side + 1u) {
            let child = select(node.y, node.x, side == 0u);
            let lo = childMin(child);
            let hi = childMax(child);
            if (all(lo <= myMax) && all(myMin <= hi)) {
                if (top < STACK_USABLE) {
                    stack[top] = child;
                    top = top + 1u;
                } else {
                    atomicAdd(&numCols[lbvh.nVerts], 1u);
                }
            }
        }
    }
}
