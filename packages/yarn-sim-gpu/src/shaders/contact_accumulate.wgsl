// Placeholder pass body of contactAccumulate: declares the entry point only; the kernel replaces it.
@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    _ = id;
}
