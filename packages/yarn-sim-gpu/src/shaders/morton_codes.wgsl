// The Morton code of each box centre in a 1024-cell grid over the scene box; centres outside
// the box fall into the border cells.
@group(0) @binding(0) var<uniform> lbvh: LBVHParams;
@group(1) @binding(0) var<storage, read> aabbBuf: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read_write> mortonCodes: array<u32>;
@group(1) @binding(2) var<storage, read_write> segIds: array<u32>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let s = id.x;
    if (s >= lbvh.nSegs) {
        return;
    }
    let centre = (aabbBuf[2u * s].xyz + aabbBuf[2u * s + 1u].xyz) * 0.5;
    let sceneMin = vec3<f32>(lbvh.sceneMinX, lbvh.sceneMinY, lbvh.sceneMinZ);
    let extentInv = vec3<f32>(lbvh.sceneExtentInvX, lbvh.sceneExtentInvY, lbvh.sceneExtentInvZ);
    let norm = (centre - sceneMin) * extentInv * 1024.0;
    // Clamped before the conversion, which truncates: the same cells as truncating first,
    // without relying on how a converter treats values beyond the integer range.
    let cells = vec3<u32>(clamp(norm, vec3<f32>(0.0), vec3<f32>(1023.0)));
    mortonCodes[s] = morton3D(cells.x, cells.y, cells.z);
    segIds[s] = s;
}
