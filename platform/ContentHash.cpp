#include "platform/ContentHash.h"

#include <cstring>

namespace {
constexpr std::uint64_t Prime1 = 0x9E3779B185EBCA87ULL, Prime2 = 0xC2B2AE3D27D4EB4FULL;

std::uint64_t Mix(std::uint64_t X) {
  X ^= X >> 33;
  X *= Prime2;
  X ^= X >> 29;
  X *= Prime1;
  return X ^ (X >> 32);
}

// Little-endian on every machine, so a stored hash means the same everywhere (compilers make
// this one load where the machine is little-endian).
std::uint64_t Word(const unsigned char* P) {
  std::uint64_t W = 0;
  for (int I = 7; I >= 0; --I) W = (W << 8) | P[I];
  return W;
}
}  // namespace

std::uint64_t ContentHash(const void* Bytes, std::size_t Size) {
  const auto* P = static_cast<const unsigned char*>(Bytes);
  std::uint64_t Lane[4] = {Prime1, Prime2, ~Prime1, ~Prime2};
  std::size_t At = 0;
  for (; At + 32 <= Size; At += 32)
    for (int I = 0; I < 4; ++I) {
      Lane[I] = (Lane[I] ^ Word(P + At + 8 * I)) * Prime1;
      Lane[I] ^= Lane[I] >> 31;
    }
  std::uint64_t H = Size * Prime2;
  for (int I = 0; I < 4; ++I) H = (H ^ Mix(Lane[I])) * Prime1;
  for (; At < Size; ++At) H = (H ^ P[At]) * Prime2;
  return Mix(H);
}
