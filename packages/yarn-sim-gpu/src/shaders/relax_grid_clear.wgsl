// Empties the grid's bucket counts, every node's and cloth quad's contact list and the pool's
// count before a frame's gather.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let id = gid.x;
    if (id == 0u) {
        atomicStore(&status[S_CONTACTS], 0u);
    }
    if (id < grid_buckets()) {
        atomicStore(&contact[id], 0u);
    }
    if (id < params.counts.x) {
        atomicStore(&contact[params.lists.y + id], NONE);
    }
    if (id < params.counts2.y) {
        atomicStore(&contact[params.lists.z + id], NONE);
    }
}
