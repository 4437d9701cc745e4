// Placeholder orientation pass: carries the parity constant; the solver kernel replaces it.
const PASS_PARITY: u32 = {{PASS_PARITY}}u;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    _ = PASS_PARITY;
    _ = id;
}
