#pragma once
#include <array>
#include <cstdint>

namespace tw {

// Card memory address of each sample slot's first byte; index 0 unused.
using SampleMap = std::array<uint32_t, 32>;

// SampleMap entry of a slot that holds nothing playable: a sample the card
// could not take, whose notes are silent.
constexpr uint32_t kSampleNotLoaded = 0xFFFFFFFF;

}  // namespace tw
