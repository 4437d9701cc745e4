// Radix sort, step 4: each histogram entry gets its block's offset, so entry d x numWG + g is
// the first output slot of digit d from work group g.
@group(0) @binding(0) var<uniform> p: RadixParams;
@group(1) @binding(0) var<storage, read_write> data: array<u32>;
@group(1) @binding(1) var<storage, read> blockSums: array<u32>;

@compute @workgroup_size(256)
fn main(@builtin(workgroup_id) group: vec3<u32>, @builtin(local_invocation_index) lane: u32) {
    let i = group.x * 256u + lane;
    if (i < p.histLen) {
        data[i] = data[i] + blockSums[group.x];
    }
}
