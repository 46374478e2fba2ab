// The undo journal's file layout. All numbers are little-endian.
//
// Header, 56 bytes:
//    0  8  magic "BCUNDO02" ("BCUNDO01": the journals of earlier versions, without the seals)
//    8  4  reserved, 0
//   12  4  CRC-32 of bytes 0 .. 11
//   16 20  seal A: 0 4 sequence number, 4 4 entries flushed, 8 8 bytes of the journal flushed,
//          16 4 CRC-32 of the seal's first 16 bytes
//   36 20  seal B, the same
// then entries, one after another, each:
//    0  4  kind: 1 region rewritten in place, 2 whole file replaced, 3 end of the replay,
//          4 temporary file (removed by a rollback when it is still there)
//    4  4  P, bytes of the path
//    8  8  offset of the region in its file (kind 1), 0 otherwise
//   16  8  L, bytes of the old content that follow
//   24  8  fingerprint (platform/Fingerprint.h) of the bytes the change put in place (kind 1, 2)
//   32  P  the file's path, absolute, links resolved
//   ..  L  the old content: the region's bytes, or the whole file
//   ..  4  CRC-32 of the entry from its kind field to the end of the old content
// The end entry has P = L = 0; a temporary file's entry has L = 0.
//
// Every flush of the journal is followed by a seal that says how many entries, and how many
// bytes, are on disk; the two seals are written in turn, so a seal cut by a crash leaves the
// other. The seal with the higher sequence number that reads back whole is in force. Entries
// are flushed and sealed before the files they cover are touched, so:
//   - entries past the seal in force that are cut short or damaged were being appended when
//     the replay stopped, and cover no change: a reader takes the entries before them;
//   - an entry within the sealed part that cannot be read was damaged afterwards: the journal
//     is refused by name, since putting back part of it would leave the game half old.
// A journal whose last entry is the end entry is a finished replay's undo; any other journal
// with entries is rolled back.

#include "platform/Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/Paths.h"
#include "platform/Streams.h"

namespace {

constexpr char Magic[8] = {'B', 'C', 'U', 'N', 'D', 'O', '0', '2'};
constexpr char OldMagic[8] = {'B', 'C', 'U', 'N', 'D', 'O', '0', '1'};
constexpr std::size_t OldHeaderSize = 16;
constexpr std::size_t SealAt = 16, SealSize = 20;
constexpr std::size_t HeaderSize = SealAt + 2 * SealSize;
// A path longer than this is no path a replay wrote.
constexpr std::uint64_t MaxPathSize = 1 << 16;
constexpr std::size_t EntryFixedSize = 32;
// Old content is copied and checked a chunk at a time (a multiple of the fingerprint's words).
constexpr std::size_t ChunkSize = 1 << 20;

// CRC-32 (the polynomial of zlib and PNG), eight bytes a step ("slicing by 8"): a replay
// checks every byte it saves, tens of megabytes for a pack.
std::uint32_t Crc32(const std::uint8_t* Bytes, std::size_t Size, std::uint32_t Crc = 0) {
  static const std::array<std::array<std::uint32_t, 256>, 8> Table = [] {
    std::array<std::array<std::uint32_t, 256>, 8> T{};
    for (std::uint32_t I = 0; I < 256; ++I) {
      std::uint32_t C = I;
      for (int K = 0; K < 8; ++K) C = C & 1 ? 0xEDB88320u ^ (C >> 1) : C >> 1;
      T[0][I] = C;
    }
    for (std::uint32_t I = 0; I < 256; ++I)
      for (int S = 1; S < 8; ++S) T[S][I] = (T[S - 1][I] >> 8) ^ T[0][T[S - 1][I] & 0xFF];
    return T;
  }();
  Crc = ~Crc;
  for (; Size >= 8; Size -= 8, Bytes += 8) {
    const std::uint32_t Low = Crc ^ (std::uint32_t(Bytes[0]) | std::uint32_t(Bytes[1]) << 8 |
                                     std::uint32_t(Bytes[2]) << 16 | std::uint32_t(Bytes[3]) << 24);
    Crc = Table[7][Low & 0xFF] ^ Table[6][(Low >> 8) & 0xFF] ^ Table[5][(Low >> 16) & 0xFF] ^
          Table[4][Low >> 24] ^ Table[3][Bytes[4]] ^ Table[2][Bytes[5]] ^ Table[1][Bytes[6]] ^
          Table[0][Bytes[7]];
  }
  for (; Size > 0; --Size) Crc = Table[0][(Crc ^ *Bytes++) & 0xFF] ^ (Crc >> 8);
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

namespace {

// Whether anything, a dangling link included, is at Path.
bool PathTaken(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0 || errno != ENOENT;
}

// A journal that exists but cannot be read as one: never taken for "no journal", since it may
// hold the only copy of bytes a replay overwrote, and never replaced.
[[noreturn]] void RefuseJournal(const std::string& Path, const std::string& Problem) {
  throw EFOpenError(Path, "the undo journal cannot be used: " + Problem +
                              "; nothing was replayed or undone. Move it away to replay or undo "
                              "anyway (what it saved can then no longer be put back)");
}

// An entry's fixed fields and path, as the layout above gives them, with room reserved for
// Extra more bytes.
std::vector<std::uint8_t> EntryHead(const TJournalEntry& Entry, std::uint64_t OldSize,
                                    std::size_t Extra) {
  std::vector<std::uint8_t> Bytes;
  Bytes.reserve(EntryFixedSize + Entry.Path.size() + Extra);
  Put(Bytes, Entry.Kind, 4);
  Put(Bytes, Entry.Path.size(), 4);
  Put(Bytes, static_cast<std::uint64_t>(Entry.Offset), 8);
  Put(Bytes, OldSize, 8);
  Put(Bytes, Entry.NewFingerprint, 8);
  Bytes.insert(Bytes.end(), Entry.Path.begin(), Entry.Path.end());
  return Bytes;
}

// Reads exactly Count bytes at the stream's position; false when the stream ends first.
bool ReadExactly(TStream& Stream, std::uint8_t* Buffer, std::size_t Count) {
  return Stream.Read(Buffer, Count) == Count;
}

struct TSeal {
  std::uint32_t Sequence = 0;
  std::uint32_t Entries = 0;
  std::uint64_t Bytes = 0;
  bool Valid = false;
  bool Ended = false;  // the last sealed entry is the end entry (the top bit of the count)
};
constexpr std::uint32_t EndedBit = 0x80000000u;

std::vector<std::uint8_t> SealBytes(const TSeal& Seal) {
  std::vector<std::uint8_t> Bytes;
  Put(Bytes, Seal.Sequence, 4);
  Put(Bytes, Seal.Entries | (Seal.Ended ? EndedBit : 0), 4);
  Put(Bytes, Seal.Bytes, 8);
  Put(Bytes, Crc32(Bytes.data(), Bytes.size()), 4);
  return Bytes;
}

// The seal in force of a header: of the two that read back whole, the later one.
TSeal SealInForce(const std::uint8_t* Header) {
  TSeal Best;
  for (int Slot = 0; Slot < 2; ++Slot) {
    const std::uint8_t* At = Header + SealAt + Slot * SealSize;
    if (Get(At + 16, 4) != Crc32(At, 16)) continue;
    const std::uint32_t Count = static_cast<std::uint32_t>(Get(At + 4, 4));
    TSeal Seal{static_cast<std::uint32_t>(Get(At, 4)), Count & ~EndedBit, Get(At + 8, 8), true,
               (Count & EndedBit) != 0};
    if (!Best.Valid || Seal.Sequence > Best.Sequence) Best = Seal;
  }
  return Best;
}

// Writes Seal into its slot (by its sequence number) of the journal open as Fd, and flushes.
void WriteSeal(int Fd, const TSeal& Seal, const std::string& Path) {
  const std::vector<std::uint8_t> Bytes = SealBytes(Seal);
  const off_t At = static_cast<off_t>(SealAt + (Seal.Sequence % 2) * SealSize);
  if (::pwrite(Fd, Bytes.data(), Bytes.size(), At) != static_cast<ssize_t>(Bytes.size()) ||
      ::fsync(Fd) != 0)
    throw EFCreateError(Path);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TJournal::~TJournal() {
  if (Fd >= 0) ::close(Fd);
}

void TJournal::Open() {
  ForceDirectories(ExtractFileDir(JournalPath));
  // The previous replay's undo, or a journal without entries, is dropped; anything a reader
  // would refuse stops here (ReadJournal throws), and so does an interrupted replay's journal
  // nobody rolled back: both hold what may be the only copy of a game file's old bytes.
  if (PathTaken(JournalPath) && ReadJournal(JournalPath) == jsInterrupted)
    throw EFCreateError(JournalPath,
                        "it holds an interrupted replay that was not rolled back; replay or undo "
                        "again to roll it back first");
  // Never through a link, and never into a FIFO or a device that appeared meanwhile: opened
  // without waiting, checked, and only then emptied.
  Fd = ::open(JournalPath.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  if (Fd < 0) throw EFCreateError(JournalPath);
  struct stat St;
  if (::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
    ::close(Fd);
    Fd = -1;
    throw EFCreateError(JournalPath, "it is not a regular file");
  }
  if (::ftruncate(Fd, 0) != 0) throw EFCreateError(JournalPath);
  std::vector<std::uint8_t> Header(Magic, Magic + 8);
  Put(Header, 0, 4);
  Put(Header, Crc32(Header.data(), Header.size()), 4);
  Length = HeaderSize;
  Sealed = 1;
  const std::vector<std::uint8_t> First = SealBytes({Sealed, 0, Length, true});
  Header.insert(Header.end(), First.begin(), First.end());
  Header.resize(HeaderSize, 0);  // seal B: none yet (its CRC does not match)
  WriteAll(Fd, Header, JournalPath);
  if (::fsync(Fd) != 0) throw EFCreateError(JournalPath);
  SyncDirectoryOf(JournalPath);
}

void TJournal::Append(const TJournalEntry& Entry) {
  if (Fd < 0) Open();
  std::vector<std::uint8_t> Bytes = EntryHead(Entry, Entry.Old.size(), Entry.Old.size() + 4);
  Bytes.insert(Bytes.end(), Entry.Old.begin(), Entry.Old.end());
  Put(Bytes, Crc32(Bytes.data(), Bytes.size()), 4);
  WriteAll(Fd, Bytes, JournalPath);
  ++Count;
  Length += Bytes.size();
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

void TJournal::SaveWholeFile(const std::string& FilePath, std::uint64_t NewFingerprint) {
  TJournalEntry E;
  E.Kind = TJournalEntry::jkWholeFile;
  E.Path = ResolvedPath(FilePath);
  E.NewFingerprint = NewFingerprint;
  TFileStream Source(FilePath, fmOpenRead);
  AppendFrom(E, Source, static_cast<std::uint64_t>(Source.Size()));
}

void TJournal::AppendFrom(const TJournalEntry& Entry, TStream& Source, std::uint64_t OldSize) {
  if (Fd < 0) Open();
  std::vector<std::uint8_t> Bytes = EntryHead(Entry, OldSize, 0);
  std::uint32_t Crc = Crc32(Bytes.data(), Bytes.size());
  WriteAll(Fd, Bytes, JournalPath);
  std::vector<std::uint8_t> Chunk;
  for (std::uint64_t Left = OldSize; Left > 0;) {
    Chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(Left, ChunkSize)));
    // A file that shrinks meanwhile leaves this entry without its CRC: read as cut short.
    if (!ReadExactly(Source, Chunk.data(), Chunk.size()))
      throw EFCreateError(JournalPath, Entry.Path + " changed while it was being saved");
    Crc = Crc32(Chunk.data(), Chunk.size(), Crc);
    WriteAll(Fd, Chunk, JournalPath);
    Left -= Chunk.size();
  }
  Bytes.clear();
  Put(Bytes, Crc, 4);
  WriteAll(Fd, Bytes, JournalPath);
  ++Count;
  Length += EntryFixedSize + Entry.Path.size() + OldSize + 4;
}

void TJournal::SaveTemporary(const std::string& FilePath) {
  TJournalEntry E;
  E.Kind = TJournalEntry::jkTemporary;
  // Its directory resolved like the paths of the files a journal saves, so an undo run from
  // another directory, or a check of the names, finds it beside the file it replaces.
  const std::string Dir = ExtractFileDir(FilePath);
  E.Path = JoinPath(ResolvedPath(Dir.empty() ? "." : Dir), ExtractFileName(FilePath));
  Append(E);
}

void TJournal::Sync() {
  if (Fd < 0) return;
  if (::fsync(Fd) != 0) throw EFCreateError(JournalPath);
  // What is on disk now is sealed, in the other slot than the last seal.
  ++Sealed;
  WriteSeal(Fd, {Sealed, Count, Length, true}, JournalPath);
}

void TJournal::Complete() {
  if (Fd < 0) return;
  Append(TJournalEntry{});
  if (::fsync(Fd) != 0) throw EFCreateError(JournalPath);
  ++Sealed;
  WriteSeal(Fd, {Sealed, Count, Length, true, true}, JournalPath);
  ::close(Fd);
  Fd = -1;
}

// ---------------------------------------------------------------------------------------------
TJournalState ReadJournal(const std::string& Path, std::vector<TJournalEntry>* Entries) {
  if (Entries) Entries->clear();
  struct stat St;
  if (::lstat(Path.c_str(), &St) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return jsNone;
    RefuseJournal(Path, "it cannot be read");
  }
  if (S_ISLNK(St.st_mode)) RefuseJournal(Path, "it is a symbolic link, not a journal of ours");
  if (S_ISDIR(St.st_mode)) RefuseJournal(Path, "it is a directory, not a journal");
  if (!S_ISREG(St.st_mode)) RefuseJournal(Path, "it is not a regular file");
  std::unique_ptr<TFileStream> File;
  try {
    File = std::make_unique<TFileStream>(Path, fmOpenRead);
  } catch (const EPlatformError&) {
    RefuseJournal(Path, "it cannot be read");
  }
  const std::uint64_t Size = static_cast<std::uint64_t>(File->Size());
  // An empty file is what a crash leaves between creating the journal and writing its header:
  // nothing of that replay was saved, nor changed.
  if (Size == 0) return jsNone;
  std::uint8_t Header[HeaderSize];
  const std::size_t Begins = static_cast<std::size_t>(std::min<std::uint64_t>(Size, 8));
  if (!ReadExactly(*File, Header, Begins) ||
      (std::memcmp(Header, Magic, Begins) != 0 && std::memcmp(Header, OldMagic, Begins) != 0))
    RefuseJournal(Path, "it is not an undo journal (it does not begin with \"" +
                            std::string(Magic, 8) + "\")");
  const bool Old = Begins == 8 && std::memcmp(Header, OldMagic, 8) == 0;
  const std::size_t HeaderBytes = Old ? OldHeaderSize : HeaderSize;
  File->Seek(0);
  if (Size < HeaderBytes || !ReadExactly(*File, Header, HeaderBytes))
    RefuseJournal(Path, "its header is cut short (" + std::to_string(Size) + " of " +
                            std::to_string(HeaderBytes) + " bytes)");
  if (Get(Header + 12, 4) != Crc32(Header, 12))
    RefuseJournal(Path, "its header is damaged (its CRC does not match)");
  // Journals of earlier versions have no seal: they are read up to their first damaged entry.
  const TSeal Seal = Old ? TSeal{0, 0, OldHeaderSize, true} : SealInForce(Header);
  if (!Seal.Valid) RefuseJournal(Path, "both of its seals are damaged");
  // A finished replay's undo, when only its state is asked: its seal says so, and a replay
  // that finds it replaces it without reading what it saved.
  if (!Entries && Seal.Ended && Size >= Seal.Bytes) return jsComplete;
  std::uint64_t At = HeaderBytes;
  std::uint32_t Read = 0;
  std::set<std::string> Readable;
  bool Any = false, Ended = false;
  std::vector<std::uint8_t> Chunk;
  while (Size - At >= EntryFixedSize + 4) {
    std::uint8_t Fixed[EntryFixedSize];
    File->Seek(static_cast<std::int64_t>(At));
    if (!ReadExactly(*File, Fixed, EntryFixedSize)) break;
    const std::uint64_t Kind = Get(Fixed, 4), PathSize = Get(Fixed + 4, 4),
                        OldSize = Get(Fixed + 16, 8);
    const std::uint64_t Left = Size - At - EntryFixedSize - 4;
    // Sizes are checked against what is there before anything is taken.
    if (PathSize > MaxPathSize || PathSize > Left || OldSize > Left - PathSize) break;
    if (Kind < TJournalEntry::jkRegion || Kind > TJournalEntry::jkTemporary) break;
    TJournalEntry Entry;
    Entry.Kind = static_cast<TJournalEntry::TKind>(Kind);
    Entry.Offset = static_cast<std::int64_t>(Get(Fixed + 8, 8));
    Entry.NewFingerprint = Get(Fixed + 24, 8);
    Entry.Path.resize(static_cast<std::size_t>(PathSize));
    if (!ReadExactly(*File, reinterpret_cast<std::uint8_t*>(Entry.Path.data()), Entry.Path.size()))
      break;
    std::uint32_t Crc = Crc32(Fixed, EntryFixedSize);
    Crc = Crc32(reinterpret_cast<const std::uint8_t*>(Entry.Path.data()), Entry.Path.size(), Crc);
    Entry.OldAt = static_cast<std::int64_t>(At + EntryFixedSize + PathSize);
    Entry.OldSize = OldSize;
    // A region is a record of a pack and is kept; a whole file's old bytes stay in the journal.
    const bool Keep = Entries && Entry.Kind == TJournalEntry::jkRegion;
    bool Short = false;
    for (std::uint64_t Done = 0; Done < OldSize;) {
      Chunk.resize(static_cast<std::size_t>(std::min<std::uint64_t>(OldSize - Done, ChunkSize)));
      if (!ReadExactly(*File, Chunk.data(), Chunk.size())) {
        Short = true;
        break;
      }
      Crc = Crc32(Chunk.data(), Chunk.size(), Crc);
      if (Keep) Entry.Old.insert(Entry.Old.end(), Chunk.begin(), Chunk.end());
      Done += Chunk.size();
    }
    std::uint8_t Stored[4];
    if (Short || !ReadExactly(*File, Stored, 4) || Get(Stored, 4) != Crc) break;
    if (Kind != TJournalEntry::jkEnd) Readable.insert(Entry.Path);
    if (Entries) Entries->push_back(std::move(Entry));
    ++Read;
    Any = true;
    Ended = Kind == TJournalEntry::jkEnd;
    At += EntryFixedSize + PathSize + OldSize + 4;
    if (Ended) break;
  }
  // Within what was sealed every entry must read back: the journal was damaged afterwards.
  if (Read < Seal.Entries || At < Seal.Bytes) {
    std::string Files;
    for (const std::string& F : Readable) Files += (Files.empty() ? "" : ", ") + F;
    if (Entries) Entries->clear();
    RefuseJournal(Path, "entry " + std::to_string(Read + 1) + " of the " +
                            std::to_string(Seal.Entries) +
                            " it had saved is damaged or cut short, so it cannot be put back "
                            "whole (the entries before it cover " +
                            (Files.empty() ? std::string("no file") : Files) + ")");
  }
  if (Ended) return jsComplete;
  return Any ? jsInterrupted : jsNone;
}

namespace {

// Whether the file at Path holds exactly the Size bytes at At of the journal.
bool HoldsSavedBytes(const std::string& Path, TFileStream& Journal, std::int64_t At,
                     std::uint64_t Size) {
  TFileStream File(Path, fmOpenRead);
  if (static_cast<std::uint64_t>(File.Size()) != Size) return false;
  std::vector<std::uint8_t> Saved(ChunkSize), Now(ChunkSize);
  Journal.Seek(At);
  for (std::uint64_t Done = 0; Done < Size;) {
    const std::size_t N = static_cast<std::size_t>(std::min<std::uint64_t>(Size - Done, ChunkSize));
    if (!ReadExactly(Journal, Saved.data(), N) || !ReadExactly(File, Now.data(), N) ||
        std::memcmp(Saved.data(), Now.data(), N) != 0)
      return false;
    Done += N;
  }
  return true;
}

// Copies the Size bytes at At of the journal into Writer.
void CopySavedBytes(TFileStream& Journal, std::int64_t At, std::uint64_t Size,
                    TFileWriter& Writer) {
  std::vector<std::uint8_t> Chunk(ChunkSize);
  Journal.Seek(At);
  for (std::uint64_t Done = 0; Done < Size;) {
    const std::size_t N = static_cast<std::size_t>(std::min<std::uint64_t>(Size - Done, ChunkSize));
    Journal.ReadBuffer(Chunk.data(), N);
    Writer.Write(Chunk.data(), N);
    Done += N;
  }
}

}  // namespace

namespace {
std::function<void(const std::string&)>& RollBackHook() {
  static std::function<void(const std::string&)> Hook;
  return Hook;
}
void BeforeRollBackWrite(const std::string& File) {
  if (RollBackHook()) RollBackHook()(File);
}
}  // namespace

void SetRollBackHook(std::function<void(const std::string&)> Hook) {
  RollBackHook() = std::move(Hook);
}

std::vector<std::string> RollBackJournal(const std::string& Path) {
  std::vector<TJournalEntry> Entries;
  ReadJournal(Path, &Entries);
  std::unique_ptr<TFileStream> Journal;  // opened for the first whole file to put back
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
      BeforeRollBackWrite(E.Path);
      TFileStream File(E.Path, fmOpenReadWrite);
      File.Seek(E.Offset);
      File.WriteBuffer(E.Old.data(), E.Old.size());
      File.Sync();
      Note(E.Path);
    } else if (E.Kind == TJournalEntry::jkWholeFile) {
      if (!Journal) Journal = std::make_unique<TFileStream>(Path, fmOpenRead);
      if (FileExists(E.Path) && HoldsSavedBytes(E.Path, *Journal, E.OldAt, E.OldSize)) continue;
      TFileWriter Writer(E.Path);
      CopySavedBytes(*Journal, E.OldAt, E.OldSize, Writer);
      Writer.Sync();
      BeforeRollBackWrite(E.Path);
      Writer.Commit();
      SyncDirectoryOf(E.Path);
      Note(E.Path);
    }
  }
  if (::unlink(Path.c_str()) == 0) SyncDirectoryOf(Path);
  return Changed;
}

std::string FirstFileChangedSince(const std::string& Path, bool OldAllowed) {
  std::vector<TJournalEntry> Entries;
  ReadJournal(Path, &Entries);
  std::unique_ptr<TFileStream> Journal;  // for whole files' old content
  // Only the last change of each place counts: an earlier one was overwritten by the replay.
  std::set<std::pair<std::string, std::int64_t>> Later;
  for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
    const TJournalEntry& E = *It;
    if (E.Kind == TJournalEntry::jkEnd || E.Kind == TJournalEntry::jkTemporary) continue;
    if (!Later.insert({E.Path, E.Kind == TJournalEntry::jkRegion ? E.Offset : -1}).second) continue;
    if (!FileExists(E.Path)) {
      if (OldAllowed) continue;  // nothing to put back into: a rollback passes over it
      return E.Path;
    }
    try {
      if (E.Kind == TJournalEntry::jkRegion) {
        std::vector<std::uint8_t> Now = ReadRegion(E.Path, E.Offset, E.Old.size());
        const bool New = Now.size() == E.Old.size() && Fingerprint(Now) == E.NewFingerprint;
        if (!New && !(OldAllowed && Now == E.Old)) return E.Path;
      } else if (FingerprintOfFile(E.Path) != E.NewFingerprint) {
        if (!OldAllowed) return E.Path;
        if (!Journal) Journal = std::make_unique<TFileStream>(Path, fmOpenRead);
        if (!HoldsSavedBytes(E.Path, *Journal, E.OldAt, E.OldSize)) return E.Path;
      }
    } catch (const EPlatformError&) {
      return E.Path;
    }
  }
  return {};
}

std::vector<std::string> FilesOfJournal(const std::string& Path) {
  std::vector<TJournalEntry> Entries;
  ReadJournal(Path, &Entries);
  std::vector<std::string> Files;
  std::set<std::string> Seen;
  for (auto It = Entries.rbegin(); It != Entries.rend(); ++It) {
    if (It->Kind == TJournalEntry::jkEnd) continue;
    // A temporary file renamed into place long ago is nothing to remove.
    if (It->Kind == TJournalEntry::jkTemporary && !PathTaken(It->Path)) continue;
    if (Seen.insert(It->Path).second) Files.push_back(It->Path);
  }
  return Files;
}

void ReopenJournal(const std::string& Path) {
  std::vector<TJournalEntry> Entries;
  if (ReadJournal(Path, &Entries) != jsComplete) return;
  int Fd = ::open(Path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (Fd < 0) throw EFCreateError(Path);
  std::uint8_t Header[HeaderSize];
  const bool Old = ::pread(Fd, Header, 8, 0) == 8 && std::memcmp(Header, OldMagic, 8) == 0;
  // The end entry is the last EntryFixedSize + 4 bytes of the valid part.
  std::int64_t End = static_cast<std::int64_t>(Old ? OldHeaderSize : HeaderSize);
  for (const TJournalEntry& E : Entries)
    End += static_cast<std::int64_t>(EntryFixedSize + E.Path.size() + E.OldSize + 4);
  End -= static_cast<std::int64_t>(EntryFixedSize + 4);
  bool Done = ::ftruncate(Fd, End) == 0 && ::fsync(Fd) == 0;
  if (Done && !Old) {
    // The seal then says one entry less, or the cut would read as damage.
    Done = ::pread(Fd, Header, HeaderSize, 0) == static_cast<ssize_t>(HeaderSize);
    const TSeal Seal = SealInForce(Header);
    try {
      if (Done)
        WriteSeal(Fd,
                  {Seal.Sequence + 1, static_cast<std::uint32_t>(Entries.size() - 1),
                   static_cast<std::uint64_t>(End), true},
                  Path);
    } catch (const EPlatformError&) {
      Done = false;
    }
  }
  ::close(Fd);
  if (!Done) throw EFCreateError(Path);
}
