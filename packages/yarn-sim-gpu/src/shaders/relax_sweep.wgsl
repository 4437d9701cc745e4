// One colour's sweep: every node of the colour takes one capped Newton step on its own 3x3
// problem (inertia toward the frame's start plus every element it belongs to and its
// contacts) and writes the result to xnew. The nodes of the colour swept before, latest in pos
// alone, are copied to xnew on the way, so that xnew then holds every node's latest position
// for the next sweep to read.

// The local problem: gradient and Hessian.
struct Local {
    g: vec3<f32>,
    h: mat3x3<f32>,
}

fn outer(d: vec3<f32>) -> mat3x3<f32> {
    return mat3x3<f32>(d * d.x, d * d.y, d * d.z);
}

fn rank1(l: Local, d: vec3<f32>, s: f32, k: f32) -> Local {
    return Local(l.g + s * d, l.h + k * outer(d));
}

fn identity(l: Local, k: f32) -> Local {
    return Local(l.g, l.h + mat3x3<f32>(k, 0.0, 0.0, 0.0, k, 0.0, 0.0, 0.0, k));
}

// Along u: second; across u: first / dist, clamped at zero.
fn pull(l: Local, u: vec3<f32>, dist: f32, first: f32, second: f32) -> Local {
    let tangential = max(first / dist, 0.0);
    return rank1(identity(rank1(l, u, first, second), tangential), u, 0.0, -tangential);
}

fn spring(l: Local, i: u32, xi: vec3<f32>, si: u32) -> Local {
    let a = topo[params.topo_a.x + 2u * si];
    let b = topo[params.topo_a.x + 2u * si + 1u];
    var other = a;
    if (a == i) {
        other = b;
    }
    let d = xi - at(other);
    let dist = length(d);
    if (dist < 1e-10) {
        return l;
    }
    let r = rest[params.rest_a.x + si];
    let k = params.k_a.x;
    var first = k * (1.0 - r / dist);
    var second = k * r / (dist * dist);
    let limit = params.k_b.w;
    if (limit > 0.0 && si < params.counts2.z && dist > r * limit) {
        first += params.k_b.z * (dist - r * limit) / r;
        second += params.k_b.z / r;
    }
    let compress = params.k_c.x;
    if (compress > 0.0 && si < params.counts2.w && dist < compress) {
        first += params.k_b.z * (dist - compress) / r;
        second += params.k_b.z / r;
    }
    return pull(l, d / dist, dist, first, second);
}

fn quad(l0: Local, i: u32, q: u32, corners: vec4<u32>) -> Local {
    var l = l0;
    let sc = params.k_a.y;
    if (sc > 0.0 && corners.x != corners.y) {
        for (var c = 0u; c < 4u; c++) {
            let j = corners[c];
            let a = corners[(c + 3u) % 4u];
            let b = corners[(c + 1u) % 4u];
            let da = at(a) - at(j);
            let db = at(b) - at(j);
            let phi = dot(da, db);
            if (i == j) {
                l = rank1(l, -(da + db), sc * phi, sc);
            } else if (i == a) {
                l = rank1(l, db, sc * phi, sc);
            } else if (i == b) {
                l = rank1(l, da, sc * phi, sc);
            }
        }
    }
    let k_area = params.k_a.w;
    if (k_area <= 0.0) {
        return l;
    }
    let ac = at(corners.z) - at(corners.x);
    let bd = at(corners.w) - at(corners.y);
    let cr = cross(ac, bd);
    let c_len = length(cr);
    if (c_len < 1e-12) {
        return l;
    }
    let n = cr / c_len;
    let area = 0.5 * c_len;
    let rest_area = rest[params.rest_a.y + q];
    var first = -k_area * (1.0 - area / rest_area);
    var second = k_area / rest_area;
    let threshold = 0.8 * rest_area;
    if (area < threshold) {
        let ratio = max(area / threshold, 0.01);
        first -= k_area * (1.0 / ratio - 1.0);
        second += k_area * threshold / (ratio * ratio * threshold * threshold);
    }
    let gac = 0.5 * cross(bd, n);
    let gbd = 0.5 * cross(n, ac);
    var direction = vec3<f32>(0.0);
    if (i == corners.x) {
        direction -= gac;
    }
    if (i == corners.y) {
        direction -= gbd;
    }
    if (i == corners.z) {
        direction += gac;
    }
    if (i == corners.w) {
        direction += gbd;
    }
    return rank1(l, direction, first, second);
}

fn strut(l0: Local, i: u32, xi: vec3<f32>, si: u32) -> Local {
    var l = l0;
    let base = params.topo_a.z + 3u * si;
    let bot = topo[base];
    let mid = topo[base + 1u];
    let top = topo[base + 2u];
    let k_wale = params.k_a.z;
    if (k_wale > 0.0 && i != mid) {
        var other = bot;
        if (i == bot) {
            other = top;
        }
        let d = xi - at(other);
        let dist = length(d);
        if (dist > 1e-10) {
            let r = live[params.rest_b.z + si];
            l = pull(l, d / dist, dist, k_wale * (dist / r - 1.0), k_wale / r);
        }
    }
    let kb = rest[params.rest_b.x + si];
    if (kb > 0.0) {
        let lap = at(mid) - 0.5 * (at(bot) + at(top));
        let lap_len = length(lap);
        if (lap_len < 1e-12) {
            return l;
        }
        let u = lap / lap_len;
        var direction = -0.5 * u;
        if (i == mid) {
            direction = u;
        }
        l = rank1(l, direction, kb * (lap_len - rest[params.rest_a.w + si]), kb);
    }
    return l;
}

struct StackTerm {
    l: Local,
    collapsed: bool,
}

// A hung loop held at its offset along the frame's normal from its base.
fn stack(l0: Local, i: u32, si: u32) -> StackTerm {
    var l = l0;
    let base = params.topo_a.w + 5u * si;
    var m = array<u32, 5>(topo[base], topo[base + 1u], topo[base + 2u], topo[base + 3u], topo[base + 4u]);
    let pa = at(m[2]);
    let pb = at(m[3]);
    let pc = at(m[4]);
    let big_n = cross(pb - pa, pc - pa);
    let len = length(big_n);
    if (len < 1e-12) {
        return StackTerm(l, true);
    }
    let n = big_n / len;
    let t = rest[params.rest_b.y + si];
    let lv = params.rest_b.w + 4u * si;
    let lag = vec3<f32>(live[lv], live[lv + 1u], live[lv + 2u]) * (1.0 - live[lv + 3u]);
    let gap = at(m[0]) - (at(m[1]) + n * t + lag);
    let k = params.k_b.y;
    if (i == m[0]) {
        l = identity(Local(l.g + k * gap, l.h), k);
    }
    if (i == m[1]) {
        l = identity(Local(l.g - k * gap, l.h), k);
    }
    var levers = array<vec3<f32>, 3>(pc - pb, pa - pc, pb - pa);
    for (var slot = 0u; slot < 3u; slot++) {
        if (i != m[slot + 2u]) {
            continue;
        }
        let lever = levers[slot];
        let proj = gap - n * dot(gap, n);
        l.g += cross(proj, lever) * (-k * t / len);
        for (var r = 0u; r < 3u; r++) {
            var e = vec3<f32>(0.0);
            e[r] = 1.0;
            l = rank1(l, cross(e - n * n[r], lever) / len, 0.0, k * t * t);
        }
    }
    return StackTerm(l, false);
}

fn contact_rest(node: u32, q: u32) -> f32 {
    return 0.5 * (pos[node].w + rest[params.rest_a.z + q]);
}

// Node i pushed out of each quad it was gathered against.
fn node_contacts(l0: Local, i: u32, xi: vec3<f32>) -> Local {
    var l = l0;
    let k = params.k_b.x;
    var e = atomicLoad(&contact[params.lists.y + i]);
    while (e != NONE) {
        let base = params.lists.w + 4u * e;
        let q = atomicLoad(&contact[base + 1u]);
        let r = contact_rest(i, q);
        let hit = quad_closest(quad_corners(q), xi);
        if (hit.dist < r && hit.dist >= 1e-12) {
            l = rank1(l, hit.normal, -k * (r - hit.dist), k);
        }
        e = atomicLoad(&contact[base + 2u]);
    }
    return l;
}

// Node i as corner `role` of quad q: its share of the push on every node gathered against q.
fn quad_contacts(l0: Local, q: u32, role: u32, corners: vec4<u32>) -> Local {
    var l = l0;
    let k = params.k_b.x;
    var e = atomicLoad(&contact[params.lists.z + q]);
    while (e != NONE) {
        let base = params.lists.w + 4u * e;
        let node = atomicLoad(&contact[base]);
        let r = contact_rest(node, q);
        let hit = quad_closest(corners, at(node));
        let w = hit.weights[role];
        if (hit.dist < r && hit.dist >= 1e-12 && w > 0.0) {
            l = rank1(l, hit.normal, k * (r - hit.dist) * w, k * w * w);
        }
        e = atomicLoad(&contact[base + 3u]);
    }
    return l;
}

// An element item's kind (bits 28-31) and element index (bits 3-27); its role is bits 0-2.
fn item_kind(item_at: u32) -> u32 {
    return topo[params.topo_b.y + item_at] >> 28u;
}

fn item_index(item_at: u32) -> u32 {
    return (topo[params.topo_b.y + item_at] >> 3u) & 0x1ffffffu;
}

// Raises the settle's error; when this sweep writes the positions buffer itself, marks it
// for the reduce to restore from the state the sweep started from.
fn fail_sweep(code: u32, node: u32) {
    fail(code, node);
    if (colour.range.w != 0u) {
        atomicStore(&contact[restore_word()], 1u);
    }
}

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let t = gid.x;
    if (t < previous_colour_size()) {
        let k = previous_colour_node(t);
        xnew[k] = pos[k];
    }
    if (t >= colour_size()) {
        return;
    }
    let i = colour_node(t);
    let xi = at(i);
    let anchor = prev[i];
    var l = Local(anchor.w * (xi - anchor.xyz), mat3x3<f32>(anchor.w, 0.0, 0.0, 0.0, anchor.w, 0.0, 0.0, 0.0, anchor.w));
    let contacts_on = params.grid.w != 0u;
    // A node's items come grouped by kind (springs, quads, struts, stacks), so each kind has a
    // loop of its own: a software device that runs invocations in lock step then pays for each
    // kind's code once per item of that kind, not for every kind's code on every item.
    var item_at = topo[params.topo_b.x + i];
    let end = topo[params.topo_b.x + i + 1u];
    for (; item_at < end && item_kind(item_at) == KIND_SPRING; item_at++) {
        l = spring(l, i, xi, item_index(item_at));
    }
    for (; item_at < end && item_kind(item_at) == KIND_QUAD; item_at++) {
        let index = item_index(item_at);
        let corners = quad_corners(index);
        l = quad(l, i, index, corners);
        if (contacts_on) {
            l = quad_contacts(l, index, topo[params.topo_b.y + item_at] & 7u, corners);
        }
    }
    for (; item_at < end && item_kind(item_at) == KIND_STRUT; item_at++) {
        l = strut(l, i, xi, item_index(item_at));
    }
    for (; item_at < end && item_kind(item_at) == KIND_STACK; item_at++) {
        let term = stack(l, i, item_index(item_at));
        if (term.collapsed) {
            fail_sweep(E_STACK_FRAME, i);
            return;
        }
        l = term.l;
    }
    if (contacts_on) {
        l = node_contacts(l, i, xi);
    }

    let a = l.h[0][0];
    let b = l.h[0][1];
    let c = l.h[0][2];
    let d = l.h[1][1];
    let e = l.h[1][2];
    let f = l.h[2][2];
    let det = a * (d * f - e * e) - b * (b * f - e * c) + c * (b * e - d * c);
    let scale = (a + d + f) / 3.0;
    // A NaN determinant fails the test too.
    if (!(abs(det) > params.k_d.z * scale * scale * scale)) {
        fail_sweep(E_SINGULAR, i);
        return;
    }
    let inverse = mat3x3<f32>(d * f - e * e, c * e - b * f, b * e - c * d,
                              c * e - b * f, a * f - c * c, b * c - a * e,
                              b * e - c * d, b * c - a * e, a * d - b * b) * (1.0 / det);
    var move_by = -(inverse * l.g);
    let move_len = length(move_by);
    if (move_len > params.k_d.x) {
        move_by *= params.k_d.x / move_len;
    }
    let next = xi + move_by;
    if (not_finite(next)) {
        fail_sweep(E_NOT_FINITE, i);
        return;
    }
    xnew[i] = vec4<f32>(next, pos[i].w);
}
