// Placeholder radix pass of radixScanAdd: the parameter record is final, the body is written with the sort.
struct RadixParams {
    n: u32,
    shift: u32,
    numWG: u32,
    histLen: u32,
}

@group(0) @binding(0) var<uniform> params: RadixParams;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    _ = params.n;
    _ = id;
}
