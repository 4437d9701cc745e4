// After a colour's sweep its solved positions become the positions the next colour reads.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let t = gid.x;
    if (t >= colour.range.y - colour.range.x) {
        return;
    }
    let i = topo[params.topo_c.x + colour.range.x + t];
    pos[i] = xnew[i];
}
