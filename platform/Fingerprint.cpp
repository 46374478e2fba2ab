#include "platform/Fingerprint.h"

#include <cstring>

#include "platform/Errors.h"
#include "platform/Streams.h"

void TFingerprinter::Add(const std::uint8_t* P, std::size_t N) {
  if (Partial != 0) {
    while (N > 0 && Partial < 8) Word[Partial++] = *P++, --N;
    if (Partial < 8) return;
    MixWord(Word);
    Partial = 0;
  }
  for (; N >= 8; P += 8, N -= 8) MixWord(P);
  while (N > 0) Word[Partial++] = *P++, --N;
}

std::uint64_t TFingerprinter::Finish() {
  for (std::size_t I = 0; I < Partial; ++I) Hash = (Hash ^ Word[I]) * 0x100000001b3ull;
  Hash ^= Hash >> 29;
  Hash *= 0xbf58476d1ce4e5b9ull;
  return Hash ^ (Hash >> 32);
}

// FNV-1a over 8-byte words rather than bytes: eight times fewer steps, which matters for
// records of 64 KB read at every replay.
void TFingerprinter::MixWord(const std::uint8_t* P) {
  std::uint64_t W;
  std::memcpy(&W, P, 8);
  Hash = (Hash ^ W) * 0x100000001b3ull;
  Hash ^= Hash >> 32;
}

std::size_t TFingerprintingStream::Read(void* Buffer, std::size_t Count) {
  const std::size_t N = Source.Read(Buffer, Count);
  Hasher.Add(static_cast<const std::uint8_t*>(Buffer), N);
  Done += N;
  return N;
}

void TFingerprintingStream::Write(const void*, std::size_t) { throw EWriteError(); }

void TFingerprintingStream::Seek(std::int64_t) {
  throw EReadError();  // read from start to end only
}

std::uint64_t TFingerprintingStream::FingerprintRead() {
  return Done == Total ? Hasher.Finish() : ~Hasher.Finish();
}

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
