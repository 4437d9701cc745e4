// Radix sort, step 3: one work group turns the block totals into their exclusive prefix
// sums (at most 256 blocks, so at most 65,536 histogram entries).
@group(0) @binding(0) var<uniform> p: RadixParams;
@group(1) @binding(0) var<storage, read_write> blockSums: array<u32>;

var<workgroup> scan: array<u32, 256>;

@compute @workgroup_size(256)
fn main(@builtin(local_invocation_index) lane: u32) {
    let blocks = (p.histLen + 255u) / 256u;
    var value = 0u;
    if (lane < blocks) {
        value = blockSums[lane];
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
    blockSums[lane] = exclusive;
}
