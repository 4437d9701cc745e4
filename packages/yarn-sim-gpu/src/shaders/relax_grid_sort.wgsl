// Each node takes the next place of its bucket's range, which leaves each bucket's entry at
// the end of its range. The place holds the node's position and its index (exact as an f32:
// the position buffer's binding limit keeps the nodes below 2^24), so the gather's walk reads
// one record a node and follows no index. xnew is free for it until the frame's sweeps, which
// start it afresh as a copy of pos.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let i = gid.x;
    if (i == 0u) {
        atomicStore(&status[S_CONTACTS], 0u);
    }
    if (i >= params.counts.x) {
        return;
    }
    let p = at(i);
    let place = atomicAdd(&contact[grid_buckets() + bucket(cell_of(p))], 1u);
    xnew[place] = vec4<f32>(p, f32(i));
}
