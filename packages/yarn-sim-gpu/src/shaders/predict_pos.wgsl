// Predicted end-of-step positions, which contact detection boxes.
@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read> lastPos: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> dx: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read_write> scratchPos: array<vec4<f32>>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let v = id.x;
    if (v >= params.nVerts) {
        return;
    }
    let lp = lastPos[v];
    scratchPos[v] = vec4<f32>(lp.xyz + dx[v].xyz, lp.w);
}
