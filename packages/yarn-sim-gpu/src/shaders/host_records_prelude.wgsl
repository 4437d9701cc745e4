// Records the host writes from C++ structs and the kernels read. Each record names the C++
// struct it must match; the engine's unit tests hold sizes and field offsets to it.

// C++: tesk::sim::RadixParams
struct RadixParams {
    n: u32,
    shift: u32,
    numWG: u32,
    histLen: u32,
}
