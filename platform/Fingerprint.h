#pragma once
// Fingerprints of content, to tell whether it changed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Streams.h"

// A 64-bit fingerprint of a run of bytes (FNV-1a over little-endian 8-byte words, then a
// final mix), to tell whether content changed. Stored in journals and metadata files.
std::uint64_t Fingerprint(const void* Bytes, std::size_t Size);
// The fingerprint of a file's content, read a chunk at a time, so any size costs a megabyte of
// memory; the same value as Fingerprint over its bytes. Throws EFOpenError with the path.
std::uint64_t FingerprintOfFile(const std::string& Path);
// The same over a stream's bytes from its position to its size, a chunk at a time.
std::uint64_t FingerprintOfStream(TStream& Stream);
inline std::uint64_t Fingerprint(const std::string& Bytes) {
  return Fingerprint(Bytes.data(), Bytes.size());
}
inline std::uint64_t Fingerprint(const std::vector<std::uint8_t>& Bytes) {
  return Fingerprint(Bytes.data(), Bytes.size());
}

// The fingerprint over pieces of any size: the same words, tail and mix as over the whole.
class TFingerprinter {
 public:
  // Size: the number of bytes all pieces will add up to.
  explicit TFingerprinter(std::uint64_t Size) : Hash(0xcbf29ce484222325ull ^ Size) {}
  void Add(const std::uint8_t* P, std::size_t N);
  std::uint64_t Finish();

 private:
  void MixWord(const std::uint8_t* P);
  std::uint64_t Hash;
  std::uint8_t Word[8] = {};
  std::size_t Partial = 0;
};

// Reads Source from its position to its end, fingerprinting the bytes as they pass: a file
// read once for its content and its fingerprint. Read only, no seeking.
class TFingerprintingStream : public TStream {
 public:
  explicit TFingerprintingStream(TStream& Source)
      : Source(Source),
        Total(static_cast<std::uint64_t>(Source.Size() - Source.Position())),
        Hasher(Total) {}
  std::size_t Read(void* Buffer, std::size_t Count) override;
  void Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return static_cast<std::int64_t>(Done); }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(Total); }
  // Once every byte was read: FingerprintOfStream's value. Call once.
  std::uint64_t FingerprintRead();

 private:
  TStream& Source;
  std::uint64_t Total, Done = 0;
  TFingerprinter Hasher;
};
