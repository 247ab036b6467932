#pragma once
// The splitmix64 generator: a 64-bit state moved on by a fixed odd step, each value a mix of
// the new state. Cheap, and the same numbers on every machine: the simulated meter's noise and
// the durable writer's temporary names both draw from it.
#include <cstdint>

namespace platform {

// Moves the state one step on and returns the mixed value.
inline uint64_t SplitMix64(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ull;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

} // namespace platform
