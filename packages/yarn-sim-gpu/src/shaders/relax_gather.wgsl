// A frame's contacts: each cloth quad walks the grid cells its bounds grown by the reach
// touch and takes every node sorted into them within the reach that it is not joined to.

// Cells of the reach's edge one quad may span; a quad that spans more raises
// E_GATHER_TOO_WIDE, so that a far-flung quad with a small reach cannot keep the device busy
// without end. The grid's cells are at least as large, so the walk is no longer.
const GATHER_CELL_CAP: u32 = 32768u;

// Cells from lo to hi inclusive along one axis (hi >= lo; cell_of keeps the span in i32).
fn span(lo: i32, hi: i32) -> u32 {
    return u32(hi - lo) + 1u;
}

// Appends the pair (j, q) to the pool and to both lists; false when the pool is full.
fn append(j: u32, q: u32) -> bool {
    let e = atomicAdd(&status[S_CONTACTS], 1u);
    if (e >= params.grid.y) {
        fail(E_CONTACT_OVERFLOW, j);
        return false;
    }
    atomicMax(&status[S_MOST_CONTACTS], e + 1u);
    let base = params.lists.w + 4u * e;
    atomicStore(&contact[base], j);
    atomicStore(&contact[base + 1u], q);
    atomicStore(&contact[base + 2u], atomicExchange(&contact[params.lists.y + j], e));
    atomicStore(&contact[base + 3u], atomicExchange(&contact[params.lists.z + q], e));
    return true;
}

// Whether node j at p, found in this cell, is worth the narrow test against the quad: in the
// cell (a bucket may hold other cells' nodes too), inside the quad's bounds grown by the
// reach, and not one of its corners (always excluded).
fn candidate(j: u32, p: vec3<f32>, corners: vec4<u32>, cell: vec3<i32>, lo: vec3<f32>, hi: vec3<f32>,
             reach: f32) -> bool {
    return all(cell_of(p) == cell) && all(p >= lo - vec3<f32>(reach)) && all(p <= hi + vec3<f32>(reach)) &&
        all(vec4<u32>(j) != corners);
}

// Whether quad q takes candidate j: within the reach of the quad, and joined to none of its
// corners.
fn takes(j: u32, corners: vec4<u32>, reach: f32) -> bool {
    if (quad_closest(corners, at(j)).dist >= reach) {
        return false;
    }
    return !(excluded(j, corners.x) || excluded(j, corners.y) || excluded(j, corners.z) || excluded(j, corners.w));
}

// Candidates one round of the walk hands to the narrow test.
const GATHER_BATCH: u32 = 16u;

// The walk is split in two phases because a software device runs a work group's invocations
// in lock step and pays for every branch any of them could take: the cell walk keeps its body
// to the cheap candidate test, and the narrow test (the quad's closest point, four exclusion
// searches, the append) runs once per candidate rather than once per node walked. A quad with
// more candidates than a batch walks again for the next batch, in the same order.
@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) gid: vec3<u32>) {
    if (stopped()) {
        return;
    }
    let q = gid.x;
    if (q >= params.counts2.y) {
        return;
    }
    let corners = quad_corners(q);
    let reach = params.k_d.y;
    let lo = min(min(at(corners.x), at(corners.y)), min(at(corners.z), at(corners.w)));
    let hi = max(max(at(corners.x), at(corners.y)), max(at(corners.z), at(corners.w)));
    let reach_first = cell_at(lo - vec3<f32>(reach), reach);
    let reach_last = cell_at(hi + vec3<f32>(reach), reach);
    let rx = span(reach_first.x, reach_last.x);
    let ry = span(reach_first.y, reach_last.y);
    let rz = span(reach_first.z, reach_last.z);
    // Each factor is checked before the next product, so no product wraps.
    if (rx > GATHER_CELL_CAP || ry > GATHER_CELL_CAP || rz > GATHER_CELL_CAP || rx * ry > GATHER_CELL_CAP ||
        rx * ry * rz > GATHER_CELL_CAP) {
        fail(E_GATHER_TOO_WIDE, corners.x);
        return;
    }
    let first = cell_of(lo - vec3<f32>(reach));
    let last = cell_of(hi + vec3<f32>(reach));
    let sx = span(first.x, last.x);
    let sy = span(first.y, last.y);
    let sz = span(first.z, last.z);
    var batch: array<u32, GATHER_BATCH>;
    // Candidates that earlier rounds tested.
    var done = 0u;
    loop {
        var seen = 0u;
        var kept = 0u;
        for (var dx = 0u; dx < sx; dx++) {
            for (var dy = 0u; dy < sy; dy++) {
                for (var dz = 0u; dz < sz; dz++) {
                    let cell = first + vec3<i32>(i32(dx), i32(dy), i32(dz));
                    let b = bucket(cell);
                    let end = atomicLoad(&contact[grid_buckets() + b]);
                    // An empty bucket's end is stale, and its count of zero walks nothing.
                    for (var k = end - atomicLoad(&contact[b]); k != end; k++) {
                        // The grid's sorted records: position and node index.
                        let record = xnew[k];
                        let j = u32(record.w);
                        if (candidate(j, record.xyz, corners, cell, lo, hi, reach)) {
                            if (seen >= done && kept < GATHER_BATCH) {
                                batch[kept] = j;
                                kept++;
                            }
                            seen++;
                        }
                    }
                }
            }
        }
        for (var c = 0u; c < kept; c++) {
            let j = batch[c];
            if (takes(j, corners, reach) && !append(j, q)) {
                return;
            }
        }
        done += kept;
        if (done >= seen) {
            break;
        }
    }
}
