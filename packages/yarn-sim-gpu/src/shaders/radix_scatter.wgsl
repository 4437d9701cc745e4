// Radix sort, step 5: each key moves to its digit's slot for its work group plus its rank
// among the earlier lanes with the same digit, which keeps the sort stable.
@group(0) @binding(0) var<uniform> p: RadixParams;
@group(1) @binding(0) var<storage, read> keysIn: array<u32>;
@group(1) @binding(1) var<storage, read> valsIn: array<u32>;
@group(1) @binding(2) var<storage, read_write> keysOut: array<u32>;
@group(1) @binding(3) var<storage, read_write> valsOut: array<u32>;
@group(1) @binding(4) var<storage, read> hist: array<u32>;

var<workgroup> digits: array<u32, 256>;

@compute @workgroup_size(256)
fn main(@builtin(workgroup_id) group: vec3<u32>, @builtin(local_invocation_index) lane: u32) {
    let g = group.x;
    let i = g * 256u + lane;
    var key = 0u;
    var digit = 16u;  // matches no digit
    if (i < p.n) {
        key = keysIn[i];
        digit = (key >> p.shift) & 15u;
    }
    digits[lane] = digit;
    workgroupBarrier();
    if (i >= p.n) {
        return;
    }
    var rank = 0u;
    for (var j = 0u; j < lane; j = j + 1u) {
        if (digits[j] == digit) {
            rank = rank + 1u;
        }
    }
    let dest = hist[digit * p.numWG + g] + rank;
    keysOut[dest] = key;
    valsOut[dest] = valsIn[i];
}
