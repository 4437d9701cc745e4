// Geometry of node-against-cloth contacts: the closest point of a quad, the hashed cell
// grid and the exclusion lists.

// Barycentric weights (for a, b, c) of the point of triangle abc nearest q.
fn closest_on_triangle(q: vec3<f32>, a: vec3<f32>, b: vec3<f32>, c: vec3<f32>) -> vec3<f32> {
    let ab = b - a;
    let ac = c - a;
    let d1 = dot(ab, q - a);
    let d2 = dot(ac, q - a);
    if (d1 <= 0.0 && d2 <= 0.0) {
        return vec3<f32>(1.0, 0.0, 0.0);
    }
    let d3 = dot(ab, q - b);
    let d4 = dot(ac, q - b);
    if (d3 >= 0.0 && d4 <= d3) {
        return vec3<f32>(0.0, 1.0, 0.0);
    }
    let vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) {
        let v = d1 / (d1 - d3);
        return vec3<f32>(1.0 - v, v, 0.0);
    }
    let d5 = dot(ab, q - c);
    let d6 = dot(ac, q - c);
    if (d6 >= 0.0 && d5 <= d6) {
        return vec3<f32>(0.0, 0.0, 1.0);
    }
    let vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) {
        let w = d2 / (d2 - d6);
        return vec3<f32>(1.0 - w, 0.0, w);
    }
    let va = d3 * d6 - d5 * d4;
    if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
        let w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return vec3<f32>(0.0, 1.0 - w, w);
    }
    let s = 1.0 / (va + vb + vc);
    let v = vb * s;
    let w = vc * s;
    return vec3<f32>(1.0 - v - w, v, w);
}

struct Closest {
    dist: f32,
    // Unit direction from the quad to the point; zero when the point lies on the quad.
    normal: vec3<f32>,
    // Each corner's share of the closest point: bl, br, tr, tl.
    weights: vec4<f32>,
}

fn quad_corners(q: u32) -> vec4<u32> {
    let base = params.topo_a.y + 4u * q;
    return vec4<u32>(topo[base], topo[base + 1u], topo[base + 2u], topo[base + 3u]);
}

// The nearest point over the triangles (bl, br, tr) and (bl, tr, tl); the first wins a tie,
// and a wedge (bl = br) is its second triangle alone.
fn quad_closest(corners: vec4<u32>, p: vec3<f32>) -> Closest {
    let bl = at(corners.x);
    let br = at(corners.y);
    let tr = at(corners.z);
    let tl = at(corners.w);
    let w2 = closest_on_triangle(p, bl, tr, tl);
    var d = p - (bl * w2.x + tr * w2.y + tl * w2.z);
    var dist = length(d);
    var weights = vec4<f32>(w2.x, 0.0, w2.y, w2.z);
    if (corners.x != corners.y) {
        let w1 = closest_on_triangle(p, bl, br, tr);
        let d1 = p - (bl * w1.x + br * w1.y + tr * w1.z);
        let dist1 = length(d1);
        if (dist1 <= dist) {
            d = d1;
            dist = dist1;
            weights = vec4<f32>(w1.x, w1.y, w1.z, 0.0);
        }
    }
    var normal = vec3<f32>(0.0);
    if (dist > 1e-12) {
        normal = d / dist;
    }
    return Closest(dist, normal, weights);
}

// Cells are cubes of the given edge. The quotient is clamped before the conversion so that
// a far-flung point gives a defined cell, and the span of two cells stays inside i32.
fn cell_at(p: vec3<f32>, edge: f32) -> vec3<i32> {
    let cell = clamp(floor(p / edge), vec3<f32>(-1.0e9), vec3<f32>(1.0e9));
    return vec3<i32>(cell);
}

// The contact grid's cell, whose edge (at least the reach) the host sizes to the cloth.
fn cell_of(p: vec3<f32>) -> vec3<i32> {
    return cell_at(p, params.k_d.w);
}

// The grid's nodes are sorted by bucket: the cell table's first half holds each bucket's
// node count, its second half each bucket's end in the sorted records (relax_grid_sort).
fn grid_buckets() -> u32 {
    return params.grid.x / 2u;
}

// The three coordinates mixed through a full-avalanche finaliser: the low bits a power-of-two
// table keeps then depend on every bit of every coordinate, so rows of neighbouring cells
// do not pile into the same buckets.
fn bucket(cell: vec3<i32>) -> u32 {
    let c = bitcast<vec3<u32>>(cell);
    var h = (c.x * 0x8da6b343u) ^ (c.y * 0xd8163841u) ^ (c.z * 0xcb1ab31fu);
    h = (h ^ (h >> 16u)) * 0x7feb352du;
    h = (h ^ (h >> 15u)) * 0x846ca68bu;
    return (h ^ (h >> 16u)) & (grid_buckets() - 1u);
}

// Whether v is in node i's exclusion list (sorted ascending).
fn excluded(i: u32, v: u32) -> bool {
    var lo = topo[params.topo_b.z + i];
    var hi = topo[params.topo_b.z + i + 1u];
    let items = params.topo_b.w;
    while (lo < hi) {
        let mid = lo + (hi - lo) / 2u;
        let item = topo[items + mid];
        if (item == v) {
            return true;
        }
        if (item < v) {
            lo = mid + 1u;
        } else {
            hi = mid;
        }
    }
    return false;
}
