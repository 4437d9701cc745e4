// Collision word: bit 31 side, the next {{DIST_BITS}} bits the quantized distance ({{DIST_SCALE}} levels), the low {{SEG_BITS}} bits the segment id.
const COLLISION_OWNER_IS_PAIR_B: u32 = 0x80000000u;
const COLLISION_SEG_MASK: u32 = {{SEG_MASK}}u;
const COLLISION_DISTANCE_MASK: u32 = {{DIST_MASK}}u;
const COLLISION_DISTANCE_SHIFT: u32 = {{DIST_SHIFT}}u;
const COLLISION_DISTANCE_SCALE: f32 = {{DIST_SCALE}}.0;

fn packCollision(segId: u32, dist: f32, detectionRange: f32, ownerIsPairB: bool) -> u32 {
    // WGSL round() takes halves to even.
    let q = u32(round(clamp(dist / detectionRange, 0.0, 1.0) * COLLISION_DISTANCE_SCALE));
    var word = (q << COLLISION_DISTANCE_SHIFT) | (segId & COLLISION_SEG_MASK);
    if (ownerIsPairB) {
        word = word | COLLISION_OWNER_IS_PAIR_B;
    }
    return word;
}

fn unpackCollisionDistance(raw: u32, detectionRange: f32) -> f32 {
    let q = (raw >> COLLISION_DISTANCE_SHIFT) & COLLISION_DISTANCE_MASK;
    return f32(q) * detectionRange / COLLISION_DISTANCE_SCALE;
}
