// Writes the four fields of a radix parameter record to a storage buffer. The record copies
// RadixParams of src/shaders/host_records_prelude.wgsl (test kernels are single files).
struct RadixParams {
    n: u32,
    shift: u32,
    numWG: u32,
    histLen: u32,
}

@group(0) @binding(0) var<uniform> params: RadixParams;
@group(1) @binding(0) var<storage, read_write> fields: array<u32, 4>;

@compute @workgroup_size(1)
fn main() {
    fields[0] = params.n;
    fields[1] = params.shift;
    fields[2] = params.numWG;
    fields[3] = params.histLen;
}
