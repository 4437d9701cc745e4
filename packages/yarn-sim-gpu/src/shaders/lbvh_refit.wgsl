// One refit pass: every node whose children are complete takes the union of their bounds
// and is marked complete. The step dispatches enough passes to complete the whole tree.
const LEAF_BIT: u32 = 0x80000000u;
const INDEX_MASK: u32 = 0x7fffffffu;

@group(0) @binding(0) var<uniform> lbvh: LBVHParams;
@group(1) @binding(0) var<storage, read> aabbBuf: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> sortedIds: array<u32>;
@group(1) @binding(2) var<storage, read> nodeChild: array<vec4<u32>>;
@group(1) @binding(3) var<storage, read_write> nodeBoundsFlat: array<f32>;
@group(1) @binding(4) var<storage, read_write> nodeFlags: array<u32>;

fn ready(child: u32) -> bool {
    return (child & LEAF_BIT) != 0u || nodeFlags[child] == 1u;
}

fn boundsMin(child: u32) -> vec3<f32> {
    if ((child & LEAF_BIT) != 0u) {
        return aabbBuf[2u * sortedIds[child & INDEX_MASK]].xyz;
    }
    return vec3<f32>(nodeBoundsFlat[6u * child], nodeBoundsFlat[6u * child + 1u], nodeBoundsFlat[6u * child + 2u]);
}

fn boundsMax(child: u32) -> vec3<f32> {
    if ((child & LEAF_BIT) != 0u) {
        return aabbBuf[2u * sortedIds[child & INDEX_MASK] + 1u].xyz;
    }
    return vec3<f32>(nodeBoundsFlat[6u * child + 3u], nodeBoundsFlat[6u * child + 4u],
                     nodeBoundsFlat[6u * child + 5u]);
}

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let idx = id.x;
    if (lbvh.nSegs < 2u || idx >= lbvh.nSegs - 1u) {
        return;
    }
    if (nodeFlags[idx] == 1u) {
        return;
    }
    let children = nodeChild[idx];
    if (!ready(children.x) || !ready(children.y)) {
        return;
    }
    let lo = min(boundsMin(children.x), boundsMin(children.y));
    let hi = max(boundsMax(children.x), boundsMax(children.y));
    nodeBoundsFlat[6u * idx] = lo.x;
    nodeBoundsFlat[6u * idx + 1u] = lo.y;
    nodeBoundsFlat[6u * idx + 2u] = lo.z;
    nodeBoundsFlat[6u * idx + 3u] = hi.x;
    nodeBoundsFlat[6u * idx + 4u] = hi.y;
    nodeBoundsFlat[6u * idx + 5u] = hi.z;
    nodeFlags[idx] = 1u;
}
