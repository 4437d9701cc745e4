// A frame's end: count it, and stop at the first frame under the tolerance or at the frame
// cap.
@compute @workgroup_size(1)
fn main() {
    if (stopped()) {
        return;
    }
    let frames = atomicAdd(&status[S_FRAMES], 1u) + 1u;
    let displacement = bitcast<f32>(atomicLoad(&status[S_MAX_DISP]));
    if (displacement < params.k_c.w) {
        atomicStore(&status[S_CONVERGED], 1u);
        atomicStore(&status[S_DONE], 1u);
    } else if (frames >= params.frame.x) {
        atomicStore(&status[S_DONE], 1u);
    }
}
