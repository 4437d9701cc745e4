// Sums the values of each work group in work-group memory (a tree with barriers), then adds
// the group's sum to a global total with an atomic; also keeps the largest value seen.
struct Totals {
    sum: atomic<u32>,
    largest: atomic<u32>,
}

@group(0) @binding(0) var<storage, read> values: array<u32>;
@group(0) @binding(1) var<storage, read_write> totals: Totals;

var<workgroup> partial: array<u32, 256>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>, @builtin(local_invocation_index) local: u32) {
    var value = 0u;
    if (id.x < arrayLength(&values)) {
        value = values[id.x];
        atomicMax(&totals.largest, value);
    }
    partial[local] = value;
    workgroupBarrier();
    for (var stride = 128u; stride > 0u; stride = stride / 2u) {
        if (local < stride) {
            partial[local] = partial[local] + partial[local + stride];
        }
        workgroupBarrier();
    }
    if (local == 0u) {
        atomicAdd(&totals.sum, partial[0]);
    }
}
