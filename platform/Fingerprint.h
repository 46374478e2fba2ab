#pragma once
// Fingerprints of content, to tell whether it changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A 64-bit fingerprint of a run of bytes (FNV-1a over little-endian 8-byte words, then a
// final mix), to tell whether content changed. Stored in journals and metadata files.
std::uint64_t Fingerprint(const void* Bytes, std::size_t Size);
// The fingerprint of a file's content, read a chunk at a time, so any size costs a megabyte of
// memory; the same value as Fingerprint over its bytes. Throws EFOpenError with the path.
std::uint64_t FingerprintOfFile(const std::string& Path);
class TStream;
// The same over a stream's bytes from its position to its size, a chunk at a time.
std::uint64_t FingerprintOfStream(TStream& Stream);
inline std::uint64_t Fingerprint(const std::string& Bytes) {
  return Fingerprint(Bytes.data(), Bytes.size());
}
inline std::uint64_t Fingerprint(const std::vector<std::uint8_t>& Bytes) {
  return Fingerprint(Bytes.data(), Bytes.size());
}
