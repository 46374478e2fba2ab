// The undo journal's file layout. All numbers are little-endian.
//
// Header, 16 bytes:
//    0  8  magic "BCUNDO01"
//    8  4  reserved, 0
//   12  4  CRC-32 of bytes 0 .. 11
// then entries, one after another, each:
//    0  4  kind: 1 region rewritten in place, 2 whole file replaced, 3 end of the replay,
//          4 temporary file (removed by a rollback when it is still there)
//    4  4  P, bytes of the path
//    8  8  offset of the region in its file (kind 1), 0 otherwise
//   16  8  L, bytes of the old content that follow
//   24  8  fingerprint (platform/Journal.h) of the bytes the change put in place (kind 1 and 2)
//   32  P  the file's path, absolute, links resolved
//   ..  L  the old content: the region's bytes, or the whole file
//   ..  4  CRC-32 of the entry from its kind field to the end of the old content
// The end entry has P = L = 0; a temporary file's entry has L = 0. A reader takes entries up to the
// first one that is cut short or whose CRC does not match: an entry is flushed before the file it
// covers is touched, so a damaged last entry stands for a change that never began. A journal whose
// last valid entry is the end entry is a finished replay's undo; any other journal with entries is
// rolled back.

#include "platform/Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Streams.h"

namespace {

constexpr char Magic[8] = {'B', 'C', 'U', 'N', 'D', 'O', '0', '1'};
constexpr std::size_t HeaderSize = 16;
constexpr std::size_t EntryFixedSize = 32;

std::uint32_t Crc32(const std::uint8_t* Bytes, std::size_t Size, std::uint32_t Crc = 0) {
  static const std::array<std::uint32_t, 256> Table = [] {
    std::array<std::uint32_t, 256> T{};
    for (std::uint32_t I = 0; I < 256; ++I) {
      std::uint32_t C = I;
      for (int K = 0; K < 8; ++K) C = C & 1 ? 0xEDB88320u ^ (C >> 1) : C >> 1;
      T[I] = C;
    }
    return T;
  }();
  Crc = ~Crc;
  for (std::size_t I = 0; I < Size; ++I) Crc = Table[(Crc ^ Bytes[I]) & 0xFF] ^ (Crc >> 8);
  return ~Crc;
}

void Put(std::vector<std::uint8_t>& Out, std::uint64_t Value, int Bytes) {
  for (int I = 0; I < Bytes; ++I) Out.push_back(static_cast<std::uint8_t>(Value >> (8 * I)));
}
std::uint64_t Get(const std::uint8_t* In, int Bytes) {
  std::uint64_t Value = 0;
  for (int I = 0; I < Bytes; ++I) Value |= std::uint64_t(In[I]) << (8 * I);
  return Value;
}

void WriteAll(int Fd, const std::vector<std::uint8_t>& Bytes, const std::string& Path) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    ssize_t N = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) throw EFCreateError(Path);
    Done += static_cast<std::size_t>(N);
  }
}

// The bytes of Path at Offset, up to Size of them (fewer at the file's end).
std::vector<std::uint8_t> ReadRegion(const std::string& Path, std::int64_t Offset,
                                     std::size_t Size) {
  TFileStream File(Path, fmOpenRead);
  std::vector<std::uint8_t> Bytes(Size);
  File.Seek(Offset);
  Bytes.resize(File.Read(Bytes.data(), Size));
  return Bytes;
}

}  // namespace

std::uint64_t Fingerprint(const void* Bytes, std::size_t Size) {
  // FNV-1a over 8-byte words rather than bytes, with a final mix: eight times fewer steps,
  // which matters for records of 64 KB read at every replay.
  std::uint64_t Hash = 0xcbf29ce484222325ull ^ Size;
  const auto* P = static_cast<const std::uint8_t*>(Bytes);
  std::size_t I = 0;
  for (; I + 8 <= Size; I += 8) {
    std::uint64_t Word;
    std::memcpy(&Word, P + I, 8);
    Hash = (Hash ^ Word) * 0x100000001b3ull;
    Hash ^= Hash >> 32;
  }
  for (; I < Size; ++I) Hash = (Hash ^ P[I]) * 0x100000001b3ull;
  Hash ^= Hash >> 29;
  Hash *= 0xbf58476d1ce4e5b9ull;
  return Hash ^ (Hash >> 32);
}

std::string ResolvedPath(const std::string& Path) {
  if (char* Real = ::realpath(Path.c_str(), nullptr)) {
    std::string Out = Real;
    std::free(Real);
    return Out;
  }
  return ExpandFileName(Path);
}

void SyncDirectoryOf(const std::string& Path) {
  std::string Dir = ExtractFileDir(Path);
  int Fd = ::open(Dir.empty() ? "." : Dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) return;
  ::fsync(Fd);
  ::close(Fd);
}

// ---------------------------------------------------------------------------------------------
TJournal::~TJournal() {
  if (Fd >= 0) ::close(Fd);
}

void TJournal::Open() {
  ForceDirectories(ExtractFileDir(JournalPath));
  // Truncating drops the previous replay's undo; a header cut short by a crash reads as no
  // journal at all, which is right since nothing of this replay has been written yet.
  Fd = ::open(JournalPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (Fd < 0) throw EFCreateError(JournalPath);
  std::vector<std::uint8_t> Header(Magic, Magic + 8);
  Put(Header, 0, 4);
  Put(Header, Crc32(Header.data(), Header.size()), 4);
  WriteAll(Fd, Header, JournalPath);
  Sync();
  SyncDirectoryOf(JournalPath);
}

void TJournal::Append(const TJournalEntry& Entry) {
  if (Fd < 0) Open();
  std::vector<std::uint8_t> Bytes;
  Bytes.reserve(EntryFixedSize + Entry.Path.size() + Entry.Old.size() + 4);
  Put(Bytes, Entry.Kind, 4);
  Put(Bytes, Entry.Path.size(), 4);
  Put(Bytes, static_cast<std::uint64_t>(Entry.Offset), 8);
  Put(Bytes, Entry.Old.size(), 8);
  Put(Bytes, Entry.NewFingerprint, 8);
  Bytes.insert(Bytes.end(), Entry.Path.begin(), Entry.Path.end());
  Bytes.insert(Bytes.end(), Entry.Old.begin(), Entry.Old.end());
  Put(Bytes, Crc32(Bytes.data(), Bytes.size()), 4);
  WriteAll(Fd, Bytes, JournalPath);
}

void TJournal::SaveRegion(const std::string& FilePath, std::int64_t Offset,
                          const std::vector<std::uint8_t>& Old, std::uint64_t NewFingerprint) {
  TJournalEntry E;
  E.Kind = TJournalEntry::jkRegion;
  E.Path = ResolvedPath(FilePath);
  E.Offset = Offset;
  E.Old = Old;
  E.NewFingerprint = NewFingerprint;
  Append(E);
}

void TJournal::SaveWholeFile(const std::string& FilePath, const std::string& Old,
                             std::uint64_t NewFingerprint) {
  TJournalEntry E;
  E.Kind = TJournalEntry::jkWholeFile;
  E.Path = ResolvedPath(FilePath);
  E.Old.assign(Old.begin(), Old.end());
  E.NewFingerprint = NewFingerprint;
  Append(E);
}

void TJournal::SaveTemporary(const std::string& FilePath) {
  TJournalEntry E;
  E.Kind = TJournalEntry::jkTemporary;
  E.Path = FilePath;
  Append(E);
}

void TJournal::Sync() {
  if (Fd >= 0 && ::fsync(Fd) != 0) throw EFCreateError(JournalPath);
}

void TJournal::Complete() {
  if (Fd < 0) return;
  Append(TJournalEntry{});
  Sync();
  ::close(Fd);
  Fd = -1;
}

// ---------------------------------------------------------------------------------------------
TJournalState ReadJournal(const std::string& Path, std::vector<TJournalEntry>* Entries) {
  if (Entries) Entries->clear();
  std::string Bytes;
  try {
    if (!FileExists(Path)) return jsNone;
    Bytes = ReadWholeFile(Path);
  } catch (const EPlatformError&) {
    return jsNone;
  }
  const auto* B = reinterpret_cast<const std::uint8_t*>(Bytes.data());
  if (Bytes.size() < HeaderSize || std::memcmp(B, Magic, 8) != 0 || Get(B + 12, 4) != Crc32(B, 12))
    return jsNone;
  std::size_t At = HeaderSize;
  bool Any = false, Ended = false;
  while (Bytes.size() - At >= EntryFixedSize + 4) {
    const std::uint8_t* E = B + At;
    std::uint64_t Kind = Get(E, 4), PathSize = Get(E + 4, 4), OldSize = Get(E + 16, 8);
    std::size_t Left = Bytes.size() - At - EntryFixedSize - 4;
    // Sizes are checked against what is there before anything is taken.
    if (PathSize > Left || OldSize > Left - PathSize) break;
    std::size_t Body = EntryFixedSize + static_cast<std::size_t>(PathSize + OldSize);
    if (Get(E + Body, 4) != Crc32(E, Body)) break;
    if (Kind < TJournalEntry::jkRegion || Kind > TJournalEntry::jkTemporary) break;
    if (Entries) {
      TJournalEntry Entry;
      Entry.Kind = static_cast<TJournalEntry::TKind>(Kind);
      Entry.Offset = static_cast<std::int64_t>(Get(E + 8, 8));
      Entry.NewFingerprint = Get(E + 24, 8);
      Entry.Path.assign(reinterpret_cast<const char*>(E + EntryFixedSize), PathSize);
      Entry.Old.assign(E + EntryFixedSize + PathSize, E + Body);
      Entries->push_back(std::move(Entry));
    }
    Any = true;
    Ended = Kind == TJournalEntry::jkEnd;
    At += Body + 4;
    if (Ended) break;
  }
  if (Ended) return jsComplete;
  return Any ? jsInterrupted : jsNone;
}

std::vector<std::string> RollBackJournal(const std::string& Path) {
  std::vector<TJournalEntry> Entries;
  ReadJournal(Path, &Entries);
  std::vector<std::string> Changed;
  std::set<std::string> Seen;
  auto Note = [&](const std::string& File) {
    if (Seen.insert(File).second) Changed.push_back(File);
  };
  for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
    const TJournalEntry& E = *It;
    if (E.Kind == TJournalEntry::jkTemporary) {
      ::unlink(E.Path.c_str());
    } else if (E.Kind == TJournalEntry::jkRegion) {
      if (!FileExists(E.Path)) continue;  // removed since: there is nothing to put back into
      if (ReadRegion(E.Path, E.Offset, E.Old.size()) == E.Old) continue;
      TFileStream File(E.Path, fmOpenReadWrite);
      File.Seek(E.Offset);
      File.WriteBuffer(E.Old.data(), E.Old.size());
      File.Sync();
      Note(E.Path);
    } else if (E.Kind == TJournalEntry::jkWholeFile) {
      if (FileExists(E.Path)) {
        std::string Now = ReadWholeFile(E.Path);
        if (Now.size() == E.Old.size() && std::memcmp(Now.data(), E.Old.data(), Now.size()) == 0)
          continue;
      }
      TFileWriter Writer(E.Path);
      Writer.Write(E.Old.data(), E.Old.size());
      Writer.Sync();
      Writer.Commit();
      SyncDirectoryOf(E.Path);
      Note(E.Path);
    }
  }
  if (::unlink(Path.c_str()) == 0) SyncDirectoryOf(Path);
  return Changed;
}

std::string FirstFileChangedSince(const std::string& Path) {
  std::vector<TJournalEntry> Entries;
  ReadJournal(Path, &Entries);
  // Only the last change of each place counts: an earlier one was overwritten by the replay.
  std::set<std::pair<std::string, std::int64_t>> Later;
  for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
    const TJournalEntry& E = *It;
    if (E.Kind == TJournalEntry::jkEnd || E.Kind == TJournalEntry::jkTemporary) continue;
    if (!Later.insert({E.Path, E.Kind == TJournalEntry::jkRegion ? E.Offset : -1}).second) continue;
    if (!FileExists(E.Path)) return E.Path;
    try {
      if (E.Kind == TJournalEntry::jkRegion) {
        std::vector<std::uint8_t> Now = ReadRegion(E.Path, E.Offset, E.Old.size());
        if (Now.size() != E.Old.size() || Fingerprint(Now) != E.NewFingerprint) return E.Path;
      } else if (Fingerprint(ReadWholeFile(E.Path)) != E.NewFingerprint) {
        return E.Path;
      }
    } catch (const EPlatformError&) {
      return E.Path;
    }
  }
  return {};
}

void ReopenJournal(const std::string& Path) {
  std::vector<TJournalEntry> Entries;
  if (ReadJournal(Path, &Entries) != jsComplete) return;
  // The end entry is the last EntryFixedSize + 4 bytes of the valid part.
  std::int64_t End = static_cast<std::int64_t>(HeaderSize);
  for (const TJournalEntry& E : Entries)
    End += static_cast<std::int64_t>(EntryFixedSize + E.Path.size() + E.Old.size() + 4);
  End -= static_cast<std::int64_t>(EntryFixedSize + 4);
  int Fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC);
  if (Fd < 0 || ::ftruncate(Fd, End) != 0 || ::fsync(Fd) != 0) {
    if (Fd >= 0) ::close(Fd);
    throw EFCreateError(Path);
  }
  ::close(Fd);
}
