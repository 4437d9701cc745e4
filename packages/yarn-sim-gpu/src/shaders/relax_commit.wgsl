// After a colour's sweep its solved positions become the positions the next colour reads.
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
