// One box per segment around its predicted end points, grown by half the detection range,
// so two boxes overlap whenever their segments can come closer than the range.
@group(0) @binding(0) var<uniform> params: SimParams;
@group(1) @binding(0) var<storage, read> scratchPos: array<vec4<f32>>;
@group(1) @binding(1) var<storage, read> segPacked: array<SegPacked>;
@group(1) @binding(2) var<storage, read_write> aabbBuf: array<vec4<f32>>;

@compute @workgroup_size(256)
fn main(@builtin(global_invocation_id) id: vec3<u32>) {
    let s = id.x;
    if (s >= params.nSegs) {
        return;
    }
    let seg = segPacked[s];
    let p0 = scratchPos[seg.vi0].xyz;
    let p1 = scratchPos[seg.vi1].xyz;
    let margin = 0.5 * (params.contactRadius * 2.0 + params.barrierThickness) * params.detectionScaler;
    aabbBuf[2u * s] = vec4<f32>(min(p0, p1) - vec3<f32>(margin), margin);
    aabbBuf[2u * s + 1u] = vec4<f32>(max(p0, p1) + vec3<f32>(margin), 0.0);
}
