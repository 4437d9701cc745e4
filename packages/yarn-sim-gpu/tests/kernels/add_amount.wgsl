// counter[0] += amount, by one invocation: every dispatch must see the one before it.
struct Params {
    amount: u32,
}

@group(0) @binding(0) var<uniform> params: Params;
@group(1) @binding(0) var<storage, read_write> counter: array<u32>;

@compute @workgroup_size(1)
fn main() {
    counter[0] = counter[0] + params.amount;
}
