// The settle's bindings, status words and shared helpers. Params and Colour come from the
// host records prelude, which every settle module carries before this text.
@group(0) @binding(0) var<uniform> params: Params;
@group(0) @binding(1) var<uniform> colour: Colour;
// A sweep reads pos and writes xnew; every second sweep is bound with the two swapped.
@group(0) @binding(2) var<storage, read_write> pos: array<vec4<f32>>;
@group(0) @binding(3) var<storage, read_write> xnew: array<vec4<f32>>;
@group(0) @binding(4) var<storage, read_write> prev: array<vec4<f32>>;
@group(0) @binding(5) var<storage, read> topo: array<u32>;
@group(0) @binding(6) var<storage, read> rest: array<f32>;
@group(0) @binding(7) var<storage, read_write> live: array<f32>;
@group(0) @binding(8) var<storage, read_write> contact: array<atomic<u32>>;
@group(0) @binding(9) var<storage, read_write> status: array<atomic<u32>>;

const S_FRAMES: u32 = 0u;
const S_DONE: u32 = 1u;
const S_ERROR: u32 = 2u;
const S_ERROR_NODE: u32 = 3u;
const S_MAX_DISP: u32 = 4u;
const S_CONVERGED: u32 = 5u;
const S_CONTACTS: u32 = 6u;
const S_MOST_CONTACTS: u32 = 7u;

const E_SINGULAR: u32 = 1u;
const E_STACK_FRAME: u32 = 2u;
const E_NOT_FINITE: u32 = 3u;
const E_CONTACT_OVERFLOW: u32 = 4u;
// A cloth quad whose gather would walk more cells than GATHER_CELL_CAP.
const E_GATHER_TOO_WIDE: u32 = 5u;

const NONE: u32 = 0xffffffffu;
const KIND_SPRING: u32 = 0u;
const KIND_QUAD: u32 = 1u;
const KIND_STRUT: u32 = 2u;
const KIND_STACK: u32 = 3u;

// Every pass returns at once once the settle is done or has failed.
fn stopped() -> bool {
    return atomicLoad(&status[S_DONE]) != 0u || atomicLoad(&status[S_ERROR]) != 0u;
}

// Records the first error raised and its node; later errors are dropped.
fn fail(code: u32, node: u32) {
    loop {
        let swap = atomicCompareExchangeWeak(&status[S_ERROR], 0u, code);
        if (swap.exchanged) {
            atomicStore(&status[S_ERROR_NODE], node);
            return;
        }
        if (swap.old_value != 0u) {
            return;
        }
    }
}

// An infinity or a NaN in any component: all eight exponent bits set.
fn not_finite(v: vec3<f32>) -> bool {
    let exponents = bitcast<vec3<u32>>(v) & vec3<u32>(0x7f800000u);
    return any(exponents == vec3<u32>(0x7f800000u));
}

fn at(i: u32) -> vec3<f32> {
    return pos[i].xyz;
}

// The nodes of the current colour: its range's slice of the colour order.
fn colour_size() -> u32 {
    return colour.range.y - colour.range.x;
}

fn colour_node(t: u32) -> u32 {
    return topo[params.topo_c.x + colour.range.x + t];
}

// The nodes of the colour swept before the current one. The ranges tile the colour order,
// so that colour ends where the current one starts, or at the order's end for the first.
fn previous_colour_size() -> u32 {
    return select(colour.range.x, params.counts.x, colour.range.x == 0u) - colour.range.z;
}

fn previous_colour_node(t: u32) -> u32 {
    return topo[params.topo_c.x + colour.range.z + t];
}

// Set when a sweep that writes the positions buffer itself raised the settle's error: the
// sweep's earlier state is then in xnew alone. The contact header's spare word holds it; it
// is never cleared, as an error ends the settle.
fn restore_word() -> u32 {
    return params.lists.x;
}
