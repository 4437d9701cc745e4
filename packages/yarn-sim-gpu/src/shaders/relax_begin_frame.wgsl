// A frame's start: each node's inertia anchor moves to its position, each strut's lagged
// rest is taken, and each stack's launch (first frame) and lift progress are updated. One
// thread serves a node, a strut and a stack at once.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let id = gid.x;
    if (id >= params.topo_c.y) {
        return;
    }
    if (id == 0u) {
        atomicStore(&status[S_MAX_DISP], 0u);
    }
    if (id < params.counts.x) {
        prev[id] = vec4<f32>(pos[id].xyz, prev[id].w);
    }
    if (id < params.counts.w) {
        let base = params.topo_a.z + 3u * id;
        let bot = at(topo[base]);
        let mid = at(topo[base + 1u]);
        let top = at(topo[base + 2u]);
        live[params.rest_b.z + id] = max(params.k_c.y, length(bot - mid) + length(top - mid));
    }
    if (id < params.counts2.x) {
        let base = params.topo_a.w + 5u * id;
        let l = params.rest_b.w + 4u * id;
        if (atomicLoad(&status[S_FRAMES]) == 0u) {
            let m2 = at(topo[base + 2u]);
            let n = normalize(cross(at(topo[base + 3u]) - m2, at(topo[base + 4u]) - m2));
            let launch = at(topo[base]) - (at(topo[base + 1u]) + n * rest[params.rest_b.y + id]);
            live[l] = launch.x;
            live[l + 1u] = launch.y;
            live[l + 2u] = launch.z;
        }
        let len = length(vec3<f32>(live[l], live[l + 1u], live[l + 2u]));
        let lift = params.k_c.z;
        if (lift <= 0.0 || len < 1e-12) {
            live[l + 3u] = 1.0;
        } else {
            live[l + 3u] = min(live[l + 3u] + lift / len, 1.0);
        }
    }
}
