#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bncs {

// Product version of a PE image, packed as four bytes (1.16.1.1 -> 0x01100101),
// from the VS_FIXEDFILEINFO of its RT_VERSION resource.
std::optional<uint32_t> peProductVersion(std::span<const uint8_t> image);

// Writes "<name> MM/DD/YY hh:mm:ss <size>" (snprintf rules) and stores the
// version for the platform; returns the full text length, 0 on failure.
int exeInfo(const char* file, char* buffer, size_t size, uint32_t* version, int platform);

} // namespace bncs
