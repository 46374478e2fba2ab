#pragma once
// A fast 64-bit hash of a run of bytes, for telling whether two contents are the same (four
// independent lanes of little-endian 64-bit words, then a final mix). What an extraction took
// is recorded with it (app/core/ExtractionBase.h), so its value for given bytes must never
// change. Journals and the older metadata files keep the fingerprint of platform/Fingerprint.h.

#include <cstddef>
#include <cstdint>

std::uint64_t ContentHash(const void* Bytes, std::size_t Size);
