// Records the host writes from C++ structs and the kernels read. Each record names the C++
// struct it must match; the engine's unit tests hold sizes and field offsets to it.

// C++: tesk::sim::RadixParams
struct RadixParams {
    n: u32,
    shift: u32,
    numWG: u32,
    histLen: u32,
}

// C++: tesk::sim::SimParams
struct SimParams {
    h: f32,
    lastH: f32,
    gravityX: f32,
    gravityY: f32,
    gravityZ: f32,
    damping: f32,
    drag: f32,
    contactRadius: f32,
    barrierThickness: f32,
    kCollision: f32,
    kFriction: f32,
    accelerationRatio: f32,
    nVerts: u32,
    nSegs: u32,
    nAngles: u32,
    numIterations: u32,
    useStepLimit: u32,
    detectionPeriod: u32,
    frictionCoeff: f32,
    detectionScaler: f32,
    hardCoreFraction: f32,
    stepCap: f32,
    radiusScale: f32,
    _pad0: u32,
}

// C++: tesk::sim::SegPacked
struct SegPacked {
    kss: f32,
    restLen: f32,
    radius: f32,
    frictionCoeff: f32,
    vi0: u32,
    vi1: u32,
    rodId: u32,
    _pad3: u32,
}

// C++: tesk::sim::LBVHParams
struct LBVHParams {
    sceneMinX: f32,
    sceneMinY: f32,
    sceneMinZ: f32,
    sceneExtentInvX: f32,
    sceneExtentInvY: f32,
    sceneExtentInvZ: f32,
    detectionRange: f32,
    nSegs: u32,
    nVerts: u32,
    maxCollisions: u32,
    exclusionGap: u32,
    _pad1: u32,
}

// C++: tesk::sim::RenderVertParams
struct RenderVertParams {
    nVerts: u32,
    chartScale: f32,
    pad0: u32,
    pad1: u32,
}

// The settle's records: Params is written once at creation; Colour, two per colour range,
// holds the range's slice of the colour order, the previous range's start and the sweep's
// direction.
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
