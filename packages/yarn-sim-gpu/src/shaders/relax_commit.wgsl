// The last colour's solved positions into pos, when a frame's sweeps ended with them in xnew
// alone.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let t = gid.x;
    if (t >= colour_size()) {
        return;
    }
    let i = colour_node(t);
    pos[i] = xnew[i];
}
