// Each node takes the next place of its bucket's range, which leaves each bucket's entry at
// the end of its range.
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
    let place = atomicAdd(&contact[grid_buckets() + bucket(cell_of(at(i)))], 1u);
    atomicStore(&contact[params.lists.x + place], i);
}
