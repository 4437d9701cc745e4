// The frame's largest squared node displacement. Non-negative f32 values order like their
// bit patterns, so the largest bits are the largest value. After a sweep that failed while
// writing the positions buffer, it puts back the positions that sweep started from instead,
// so that an error leaves every colour's last whole sweep and nothing of the failing one.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    let i = gid.x;
    if (i >= params.counts.x) {
        return;
    }
    if (atomicLoad(&status[S_ERROR]) != 0u && atomicLoad(&contact[restore_word()]) != 0u) {
        pos[i] = xnew[i];
        return;
    }
    if (stopped()) {
        return;
    }
    let d = pos[i].xyz - prev[i].xyz;
    atomicMax(&status[S_MAX_DISP], bitcast<u32>(dot(d, d)));
}
