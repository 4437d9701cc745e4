// Each occupied bucket takes its range of the sorted node list. The ranges need not follow
// the buckets' order, so one running total hands them out; the pool's count serves as that
// total until the sort starts it again at zero for the gather.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let b = gid.x;
    if (b >= grid_buckets()) {
        return;
    }
    let count = atomicLoad(&contact[b]);
    if (count != 0u) {
        atomicStore(&contact[grid_buckets() + b], atomicAdd(&status[S_CONTACTS], count));
    }
}
