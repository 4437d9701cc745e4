// One internal node per invocation over the sorted codes (Karras' construction): the node's
// leaf range, its split and its two children. Bit 31 of a child reference marks a leaf.
const LEAF_BIT: u32 = 0x80000000u;

@group(0) @binding(0) var<uniform> lbvh: LBVHParams;
@group(1) @binding(0) var<storage, read> sortedCodes: array<u32>;
@group(1) @binding(1) var<storage, read_write> nodeChild: array<vec4<u32>>;

fn delta(i: u32, j: u32) -> u32 {
    return commonUpperBits(sortedCodes[i], sortedCodes[j], i, j);
}

// Whether position j lies among the leaves and shares more than dmin prefix bits with i.
fn longer(i: u32, j: i32, dmin: u32) -> bool {
    return j >= 0 && j < i32(lbvh.nSegs) && delta(i, u32(j)) > dmin;
}

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let idx = id.x;
    let n = lbvh.nSegs;
    if (n < 2u || idx >= n - 1u) {
        return;
    }
    var first = 0u;
    var last = n - 1u;
    if (idx > 0u) {
        let dl = delta(idx, idx - 1u);
        let dr = delta(idx, idx + 1u);
        let dir = select(-1, 1, dr > dl);
        let dmin = min(dl, dr);
        var lMax = 2;
        while (longer(idx, i32(idx) + dir * lMax, dmin)) {
            lMax = lMax * 2;
        }
        var l = 0;
        for (var t = lMax / 2; t > 0; t = t / 2) {
            if (longer(idx, i32(idx) + (l + t) * dir, dmin)) {
                l = l + t;
            }
        }
        let j = u32(i32(idx) + l * dir);
        first = min(idx, j);
        last = max(idx, j);
    }
    let dnode = delta(first, last);
    var split = first;
    var stride = last - first;
    loop {
        stride = (stride + 1u) / 2u;
        let middle = split + stride;
        if (middle < last && delta(first, middle) > dnode) {
            split = middle;
        }
        if (stride <= 1u) {
            break;
        }
    }
    var left = split;
    if (split == first) {
        left = split | LEAF_BIT;
    }
    var right = split + 1u;
    if (split + 1u == last) {
        right = (split + 1u) | LEAF_BIT;
    }
    nodeChild[idx] = vec4<u32>(left, right, 0u, 0u);
}
