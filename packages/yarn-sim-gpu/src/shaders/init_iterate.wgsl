// Starts a step: the inertial target, the initial guess and the saved start state.
@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read_write> pos: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read_write> vel: array<vec4<f32>>;
@group(1) @binding(2) var<storage, read_write> lastVel: array<vec4<f32>>;
@group(1) @binding(3) var<storage, read_write> dx: array<vec4<f32>>;
@group(1) @binding(4) var<storage, read_write> lastPos: array<vec4<f32>>;
@group(1) @binding(5) var<storage, read> mass: array<vec4<f32>>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let v = id.x;
    if (v >= params.nVerts) {
        return;
    }
    let g = vec3<f32>(params.gravityX, params.gravityY, params.gravityZ);
    let h = params.h;
    let invMass = mass[v].x;
    let vel0 = vel[v].xyz;
    let p = pos[v].xyz;
    let lv = lastVel[v].xyz;
    var d = vel0 * h;
    let y = d + g * (h * h);
    if (invMass > 0.0) {
        vel[v] = vec4<f32>(y, 0.0);
        let gg = dot(g, g);
        if (gg > 0.0) {
            // The share of gravity the vertex really followed last step joins the guess.
            let a = (vel0 - lv) / params.lastH;
            let s = clamp(dot(a, g) / gg, 0.0, 1.0);
            d = d + g * (h * h) * s;
        }
    } else {
        d = vec3<f32>(0.0);
    }
    lastVel[v] = vec4<f32>(vel0, 0.0);
    lastPos[v] = vec4<f32>(p, invMass);
    dx[v] = vec4<f32>(d, 0.0);
}
