// The frame's largest squared node displacement. Non-negative f32 values order like their
// bit patterns, so the largest bits are the largest value.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let i = gid.x;
    if (i >= params.counts.x) {
        return;
    }
    let d = pos[i].xyz - prev[i].xyz;
    atomicMax(&status[S_MAX_DISP], bitcast<u32>(dot(d, d)));
}
