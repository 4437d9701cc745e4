// Each node counts itself in its cell's bucket, at the frame's start positions.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let i = gid.x;
    if (i >= params.counts.x) {
        return;
    }
    atomicAdd(&contact[bucket(cell_of(at(i)))], 1u);
}
