// Placeholder render-vertex pass of renderVertData: the parameter record is final, the body is written with
// the read-backs.
struct RenderVertParams {
    nVerts: u32,
    chartScale: f32,
    pad0: u32,
    pad1: u32,
}

@group(0) @binding(0) var<uniform> params: RenderVertParams;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    _ = params.nVerts;
    _ = id;
}
