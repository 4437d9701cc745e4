// Morton codes and the prefix length of the contact hierarchy. The parameter record
// (LBVHParams) is in the host records prelude.

// The low 10 bits of v spread to every third bit.
fn expandBits(v: u32) -> u32 {
    var x = v & 0x3ffu;
    x = (x | (x << 16u)) & 0x030000ffu;
    x = (x | (x << 8u)) & 0x0300f00fu;
    x = (x | (x << 4u)) & 0x030c30c3u;
    x = (x | (x << 2u)) & 0x09249249u;
    return x;
}

// 30-bit code: x in bits 0, 3, ..., y one bit higher, z two bits higher.
fn morton3D(ix: u32, iy: u32, iz: u32) -> u32 {
    return expandBits(ix) | (expandBits(iy) << 1u) | (expandBits(iz) << 2u);
}

// Common prefix length of sorted positions i and j; equal codes are told apart by their
// positions, so every (code, position) pair is distinct.
fn commonUpperBits(codeI: u32, codeJ: u32, i: u32, j: u32) -> u32 {
    if (codeI != codeJ) {
        return countLeadingZeros(codeI ^ codeJ);
    }
    return 32u + countLeadingZeros(i ^ j);
}
