// Radix sort, step 1: per work group, how many keys carry each 4-bit digit.
@group(0) @binding(0) var<uniform> p: RadixParams;
@group(1) @binding(0) var<storage, read> keys: array<u32>;
@group(1) @binding(1) var<storage, read_write> hist: array<u32>;

var<workgroup> counts: array<atomic<u32>, 16>;

@compute @workgroup_size(256)
fn main(@builtin(workgroup_id) group: vec3<u32>, @builtin(local_invocation_index) lane: u32) {
    let g = group.x;
    if (lane < 16u) {
        atomicStore(&counts[lane], 0u);
    }
    workgroupBarrier();
    let i = g * 256u + lane;
    if (i < p.n) {
        atomicAdd(&counts[(keys[i] >> p.shift) & 15u], 1u);
    }
    workgroupBarrier();
    if (lane < 16u) {
        hist[lane * p.numWG + g] = atomicLoad(&counts[lane]);
    }
}
