// Radix sort, step 2: exclusive prefix sums within each block of 256 histogram entries, and
// each block's total.
@group(0) @binding(0) var<uniform> p: RadixParams;
@group(1) @binding(0) var<storage, read_write> data: array<u32>;
@group(1) @binding(1) var<storage, read_write> blockSums: array<u32>;

var<workgroup> scan: array<u32, 256>;

@compute @workgroup_size(256)
fn main(@builtin(workgroup_id) group: vec3<u32>, @builtin(local_invocation_index) lane: u32) {
    let g = group.x;
    let i = g * 256u + lane;
    var value = 0u;
    if (i < p.histLen) {
        value = data[i];
    }
    scan[lane] = value;
    workgroupBarrier();
    for (var offset = 1u; offset < 256u; offset = offset * 2u) {
        var sum = scan[lane];
        if (lane >= offset) {
            sum = sum + scan[lane - offset];
        }
        workgroupBarrier();
        scan[lane] = sum;
        workgroupBarrier();
    }
    var exclusive = 0u;
    if (lane > 0u) {
        exclusive = scan[lane - 1u];
    }
    if (i < p.histLen) {
        data[i] = exclusive;
    }
    if (lane == 255u) {
        blockSums[g] = scan[255];
    }
}
