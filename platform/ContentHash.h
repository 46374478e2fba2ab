#pragma once
// A fast 64-bit hash of a run of bytes, for telling in memory whether two contents are the same
// (four independent lanes of 64-bit words, then a final mix). It is never stored: journals and
// metadata files keep the stable fingerprint of platform/Fingerprint.h.

#include <cstddef>
#include <cstdint>

std::uint64_t ContentHash(const void* Bytes, std::size_t Size);
