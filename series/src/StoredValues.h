// Stored values out of decoded pixel data, shared by the readers that decode
// whole frames. Internal to the series library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mpr::series::detail {

// Keeps only the stored bits: what lies above them may hold overlays or
// noise, and signed values are extended from their own top bit.
inline std::uint16_t StoredBits(std::uint16_t raw, int bitsStored, bool isSigned) {
  if (bitsStored >= 16) {
    return raw;
  }
  const std::uint16_t mask = static_cast<std::uint16_t>((1u << bitsStored) - 1u);
  std::uint16_t stored = raw & mask;
  if (isSigned && (stored & (1u << (bitsStored - 1))) != 0) {
    stored = static_cast<std::uint16_t>(stored | ~mask);
  }
  return stored;
}

// count samples of bitsAllocated (8 or 16) bits, little-endian as GDCM
// hands them out, into the 16-bit convention of Slice::pixels.
inline void DecodeSamples(const char* bytes, std::size_t count, int bitsAllocated, int bitsStored,
                          bool isSigned, std::uint16_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint16_t raw;
    if (bitsAllocated == 8) {
      const auto byte = static_cast<std::uint8_t>(bytes[i]);
      raw = StoredBits(byte, bitsStored, isSigned);
    } else {
      raw = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * i]) |
                                       static_cast<std::uint8_t>(bytes[2 * i + 1]) << 8);
      raw = StoredBits(raw, bitsStored, isSigned);
    }
    out[i] = raw;
  }
}

}  // namespace mpr::series::detail
