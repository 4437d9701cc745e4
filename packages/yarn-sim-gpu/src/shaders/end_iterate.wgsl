// Ends a step: the displacement becomes the new position and, for free vertices, the new
// velocity with drag.
@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read_write> pos: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read_write> vel: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read> dx: array<vec4<f32>>;
@group(1) @binding(3) var<storage, read> mass: array<vec4<f32>>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let v = id.x;
    if (v >= params.nVerts) {
        return;
    }
    let d = dx[v].xyz;
    if (mass[v].x > 0.0) {
        vel[v] = vec4<f32>(d * (1.0 / params.h) * exp(-params.drag * params.h), 0.0);
    }
    pos[v] = vec4<f32>(pos[v].xyz + d, 0.0);
}
