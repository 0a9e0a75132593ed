#pragma once
#include <array>
#include <cstdint>

namespace tw {

// Card memory address of each sample slot's first byte; index 0 unused.
using SampleMap = std::array<uint32_t, 32>;

}  // namespace tw
