// Fills the first clearParams.x words of a buffer with clearParams.y.
@group(0) @binding(0) var<storage, read_write> buf: array<u32>;
@group(0) @binding(1) var<uniform> clearParams: vec4<u32>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let i = id.x;
    if (i < clearParams.x) {
        buf[i] = clearParams.y;
    }
}
