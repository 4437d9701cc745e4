// Placeholder radix pass of radixScanBlock: the body is written with the sort. RadixParams comes from
// the host records prelude, which the module carries.
@group(0) @binding(0) var<uniform> params: RadixParams;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    _ = params.n;
    _ = id;
}
