// Records the host writes from C++ structs and the kernels read. Each record names the C++
// struct it must match; the engine's unit tests hold sizes and field offsets to it.

// C++: tesk::sim::RadixParams
struct RadixParams {
    n: u32,
    shift: u32,
    numWG: u32,
    histLen: u32,
}

// The settle's records: Params is written once at creation; Colour, one per colour range,
// holds the range's slice of the colour order.
// C++: tesk::sim::RelaxParams
struct Params {
    counts: vec4<u32>,
    counts2: vec4<u32>,
    topo_a: vec4<u32>,
    topo_b: vec4<u32>,
    topo_c: vec4<u32>,
    rest_a: vec4<u32>,
    rest_b: vec4<u32>,
    k_a: vec4<f32>,
    k_b: vec4<f32>,
    k_c: vec4<f32>,
    k_d: vec4<f32>,
    frame: vec4<u32>,
    grid: vec4<u32>,
    lists: vec4<u32>,
    lists2: vec4<u32>,
}

// C++: tesk::sim::RelaxColour
struct Colour {
    range: vec4<u32>,
}
