#include "platform/Fingerprint.h"

#include <cstring>

#include "platform/Streams.h"

namespace {

// The fingerprint over pieces of any size: the same words, tail and mix as over the whole.
class TFingerprinter {
 public:
  explicit TFingerprinter(std::uint64_t Size) : Hash(0xcbf29ce484222325ull ^ Size) {}
  void Add(const std::uint8_t* P, std::size_t N) {
    if (Partial != 0) {
      while (N > 0 && Partial < 8) Word[Partial++] = *P++, --N;
      if (Partial < 8) return;
      MixWord(Word);
      Partial = 0;
    }
    for (; N >= 8; P += 8, N -= 8) MixWord(P);
    while (N > 0) Word[Partial++] = *P++, --N;
  }
  std::uint64_t Finish() {
    for (std::size_t I = 0; I < Partial; ++I) Hash = (Hash ^ Word[I]) * 0x100000001b3ull;
    Hash ^= Hash >> 29;
    Hash *= 0xbf58476d1ce4e5b9ull;
    return Hash ^ (Hash >> 32);
  }

 private:
  // FNV-1a over 8-byte words rather than bytes: eight times fewer steps, which matters for
  // records of 64 KB read at every replay.
  void MixWord(const std::uint8_t* P) {
    std::uint64_t W;
    std::memcpy(&W, P, 8);
    Hash = (Hash ^ W) * 0x100000001b3ull;
    Hash ^= Hash >> 32;
  }
  std::uint64_t Hash;
  std::uint8_t Word[8] = {};
  std::size_t Partial = 0;
};

}  // namespace

std::uint64_t Fingerprint(const void* Bytes, std::size_t Size) {
  TFingerprinter F(Size);
  F.Add(static_cast<const std::uint8_t*>(Bytes), Size);
  return F.Finish();
}

std::uint64_t FingerprintOfFile(const std::string& Path) {
  TFileStream File(Path, fmOpenRead);
  return FingerprintOfStream(File);
}

std::uint64_t FingerprintOfStream(TStream& Stream) {
  const std::uint64_t Size = static_cast<std::uint64_t>(Stream.Size() - Stream.Position());
  TFingerprinter F(Size);
  std::vector<std::uint8_t> Chunk(1 << 20);
  std::uint64_t Done = 0;
  for (std::size_t N; Done < Size && (N = Stream.Read(Chunk.data(), Chunk.size())) > 0; Done += N)
    F.Add(Chunk.data(), N);
  // A file that grew or shrank while it was read has no one fingerprint: give one that
  // matches neither its old nor its new content's.
  if (Done != Size) return ~F.Finish();
  return F.Finish();
}
