/*
 * Keeps two metadata files beside a replay log. The .base file holds, for each block, content
 * hashes of the images or text lines as extracted. The .written file maps a block and place to the
 * hash a replay put there. SaveMetadata writes both kinds. ReadMetadata reads them, ParseBase and
 * ParseWritten refuse any bytes off their layout, and a failure is reported on the run's sink.
 * SaveWrittenPlaces with Before also keeps a .written-before copy, which RestoreWrittenBefore
 * renames back over .written. ForgetWrittenPlaces removes both.
 */
#include "app/core/ExtractionBase.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "formats/ImagePack.h"
#include "formats/MetadataFiles.h"
#include "formats/TranslationEdits.h"
#include "platform/ContentHash.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/LineReader.h"
#include "platform/Paths.h"
#include "platform/SafeRead.h"
#include "platform/Streams.h"

namespace {

// A base file is this header, "written-in <path>", "blocks N", then per block "none", "images N"
// with N words, or "texts N" with 3N words.
constexpr std::string_view BaseHeader = "brindlecast-base 1\n";
constexpr std::string_view WrittenHeader = "brindlecast-written 1\n";

// Words are stored least significant byte first: 0x0102 becomes 02 01 and six zero bytes.
void PutWord(std::string& Out, std::uint64_t Word) {
  for (int I = 0; I < 8; ++I) Out.push_back(static_cast<char>((Word >> (8 * I)) & 0xFF));
}

// Reads a file of this layout: a cursor over its bytes that never reads past the end.
class TCursor {
 public:
  explicit TCursor(std::string_view Bytes) : Rest(Bytes) {}
  // The text up to the next line end, without it; false when there is none.
  bool Line(std::string_view& Out) {
    const std::size_t End = Rest.find('\n');
    // A line longer than 8192 bytes counts as missing, so no header line can be longer.
    if (End == std::string_view::npos || End > 8192) return false;
    Out = Rest.substr(0, End);
    Rest.remove_prefix(End + 1);
    return true;
  }
  bool Word(std::uint64_t& Out) {
    if (Rest.size() < 8) return false;
    Out = 0;
    for (int I = 0; I < 8; ++I)
      Out |= std::uint64_t(static_cast<unsigned char>(Rest[static_cast<std::size_t>(I)]))
             << (8 * I);
    Rest.remove_prefix(8);
    return true;
  }
  // A line "<Key> <count>" whose count is no more than the words left allow (Size words a
  // count).
  bool Count(std::string_view Key, std::size_t Size, std::uint64_t& Out) {
    std::string_view L;
    if (!Line(L) || L.size() <= Key.size() + 1 || L.substr(0, Key.size()) != Key ||
        L[Key.size()] != ' ')
      return false;
    L.remove_prefix(Key.size() + 1);
    // At most 12 digits with no leading zero, so the value fits easily and each count has one
    // spelling.
    if (L.empty() || L.size() > 12 || (L.size() > 1 && L[0] == '0')) return false;
    Out = 0;
    for (char C : L) {
      if (C < '0' || C > '9') return false;
      Out = Out * 10 + static_cast<std::uint64_t>(C - '0');
    }
    // Example: "texts 2" with 48 bytes left passes (48 / 24 = 2), with 47 it fails. Size 0 skips
    // the check.
    return Size == 0 || Out <= Rest.size() / (8 * Size);
  }
  bool AtEnd() const { return Rest.empty(); }
  std::string_view Peek(std::size_t N) const { return Rest.substr(0, N); }

 private:
  std::string_view Rest;
};

std::optional<TExtractionBase> ParseBase(std::string_view Bytes) {
  if (Bytes.substr(0, BaseHeader.size()) != BaseHeader) return std::nullopt;
  TCursor In(Bytes.substr(BaseHeader.size()));
  TExtractionBase Base;
  std::string_view Line;
  // The prefix has 11 bytes, so WrittenIn keeps its leading "/".
  if (!In.Line(Line) || Line.rfind("written-in /", 0) != 0) return std::nullopt;
  Base.WrittenIn = std::string(Line.substr(11));
  std::uint64_t Blocks = 0;
  // A block takes at least five bytes ("none\n"); and no log has more blocks than this.
  if (!In.Count("blocks", 0, Blocks) || Blocks > Bytes.size() / 5 || Blocks > MaxBaseBlocks)
    return std::nullopt;
  // Grown as blocks are read, never ahead of what the file holds.
  for (std::uint64_t Read = 0; Read < Blocks; ++Read) {
    TBlockBase& Block = Base.Blocks.emplace_back();
    std::uint64_t Count = 0;
    if (In.Peek(5) == "none\n") {
      In.Line(Line);
    } else if (In.Peek(7) == "images ") {
      if (!In.Count("images", 1, Count)) return std::nullopt;
      Block.Kind = TBlockBase::bbImages;
      Block.Records.resize(static_cast<std::size_t>(Count));
      // Word's result can be ignored here because Count has already made sure the bytes exist.
      for (std::uint64_t& Record : Block.Records) In.Word(Record);
    } else if (In.Peek(6) == "texts ") {
      if (!In.Count("texts", 3, Count)) return std::nullopt;
      Block.Kind = TBlockBase::bbTexts;
      Block.Lines.resize(static_cast<std::size_t>(Count));
      std::int64_t Last = -1;
      for (TBaseLine& L : Block.Lines) {
        std::uint64_t Index = 0;
        In.Word(Index);
        In.Word(L.Reference);
        In.Word(L.Translation);
        // Indexes must rise strictly, as LineAt's binary search needs, and stay within 2^40.
        if (Index > (std::uint64_t(1) << 40) || static_cast<std::int64_t>(Index) <= Last)
          return std::nullopt;
        L.Index = Last = static_cast<std::int64_t>(Index);
      }
    } else {
      return std::nullopt;
    }
  }
  // Bytes left over after the last block mark the file as damaged.
  if (!In.AtEnd()) return std::nullopt;
  return Base;
}

std::optional<TWrittenPlaces> ParseWritten(std::string_view Bytes) {
  if (Bytes.substr(0, WrittenHeader.size()) != WrittenHeader) return std::nullopt;
  Bytes.remove_prefix(WrittenHeader.size());
  // Each entry is three words, block, place and hash, so 24 bytes; a remainder is damage.
  if (Bytes.size() % 24 != 0) return std::nullopt;
  TCursor In(Bytes);
  TWrittenPlaces Places;
  std::uint64_t Block = 0, Place = 0, Print = 0;
  while (In.Word(Block) && In.Word(Place) && In.Word(Print)) {
    // A repeated block and place simply overwrites the earlier hash.
    if (Block > 0x7FFFFFFF || Place > (std::uint64_t(1) << 40)) return std::nullopt;
    Places[{static_cast<std::int64_t>(Block), static_cast<std::int64_t>(Place)}] = Print;
  }
  return Places;
}

// The bytes of the metadata file Suffix of LogPath, when there is one to read; a file that
// cannot be read is said on Run.
std::optional<std::string> ReadMetadata(TResultsSink& Run, const std::string& LogPath,
                                        const char* Suffix, const char* Consequence) {
  const std::string Path = MetadataPathFor(LogPath, Suffix);
  try {
    // A read failure is reported with its consequence and yields nothing.
    return ReadSmallRegularFile(Path, MaxBaseFileBytes);
  } catch (const EPlatformError& Failure) {
    Run.AddResult(std::string(Failure.what()) + "; " + Consequence);
    return std::nullopt;
  }
}

void SaveMetadata(const std::string& LogPath, const char* Suffix, const std::string& Bytes) {
  const std::string Path = MetadataPathFor(LogPath, Suffix);
  ForceDirectories(ExtractFileDir(Path));
  RemoveUnlessRegular(Path);
  TFileWriter Writer(Path);
  Writer.Write(Bytes.data(), Bytes.size());
  Writer.Commit();
}

constexpr const char* BaseConsequence =
    "changes the game made since extraction cannot be told from edits.";

TBlockBase ReadImagesBase(const std::string& ListPath) {
  TStringList List;
  List.LoadFromFile(ListPath);
  // The list's first line names the pack its records are read from.
  const std::string PackPath = List.Get(0);
  TFileStream Pack(PackPath, fmOpenRead);
  const TImagePackHeader Header = ReadPackHeader(Pack, PackPath);
  const std::vector<std::size_t> RowSizes = ReadImageRowSizes(List, Header.ImageCount, ListPath);
  CheckImageSection(Header, RowSizes, Pack.Size(), PackPath);
  TBlockBase Base;
  Base.Kind = TBlockBase::bbImages;
  Base.Records.reserve(RowSizes.size());
  std::vector<std::uint8_t> Record;
  Pack.Seek(Header.ImageOffset);
  for (std::size_t RowSize : RowSizes) {
    // Records lie one after another from ImageOffset, each RowSize times ImageRows bytes, so
    // Records[i] is the hash of image i.
    Record.resize(RowSize * ImageRows);
    Pack.ReadBuffer(Record.data(), Record.size());
    Base.Records.push_back(ContentHash(Record.data(), Record.size()));
  }
  return Base;
}

TBlockBase ReadTextsBase(const std::string& Comparator) {
  TQuietContext Quiet;
  const TComparatorPaths Paths = ReadComparator(Quiet.Context(), Comparator);
  TLineReader Reference(Paths.Reference), Translation(Paths.Translation);
  TBlockBase Base;
  Base.Kind = TBlockBase::bbTexts;
  std::string R, T;
  while (Reference.Next(R)) {
    // A translation shorter than its reference leaves an empty base for the whole block.
    if (!Translation.Next(T)) return {};  // the extraction refuses it
    // Lines starting with ";" get no base. Indexes come from the reader's line count, so they rise
    // as LineAt requires.
    if (!R.empty() && R[0] == ';') continue;
    Base.Lines.push_back({Reference.LineNumber() - 1, ContentHash(R.data(), R.size()),
                          ContentHash(T.data(), T.size())});
  }
  return Base;
}

}  // namespace

const TBaseLine* TBlockBase::LineAt(std::int64_t Index) const {
  // Example: with indexes 0, 2 and 5, LineAt(2) finds its line, while LineAt(3) lands on 5 and
  // gives null.
  auto Found = std::lower_bound(Lines.begin(), Lines.end(), Index,
                                [](const TBaseLine& L, std::int64_t I) { return L.Index < I; });
  return Found != Lines.end() && Found->Index == Index ? &*Found : nullptr;
}

TBlockBase ReadBlockBase(TSourceFormat Format, const std::string& Source) {
  // Any exception, and any other format, yields an empty base instead of stopping the extraction.
  try {
    if (Format == sfImageList) return ReadImagesBase(Source);
    if (Format == sfItemComparator) return ReadTextsBase(Source);
  } catch (const std::exception&) {
    // Nothing recorded: the block replays as one extracted before bases were kept.
  }
  return {};
}

void SaveExtractionBase(const std::string& LogPath, const TExtractionBase& Base) {
  std::string Out(BaseHeader);
  Out += "written-in " + Base.WrittenIn + "\n";
  // ParseBase reads this count back and then expects exactly that many blocks.
  Out += "blocks " + std::to_string(Base.Blocks.size()) + "\n";
  for (const TBlockBase& Block : Base.Blocks) {
    switch (Block.Kind) {
      case TBlockBase::bbNone:
        Out += "none\n";
        break;
      case TBlockBase::bbImages:
        Out += "images " + std::to_string(Block.Records.size()) + "\n";
        for (std::uint64_t Record : Block.Records) PutWord(Out, Record);
        break;
      case TBlockBase::bbTexts:
        Out += "texts " + std::to_string(Block.Lines.size()) + "\n";
        for (const TBaseLine& L : Block.Lines) {
          PutWord(Out, static_cast<std::uint64_t>(L.Index));
          PutWord(Out, L.Reference);
          PutWord(Out, L.Translation);
        }
        break;
    }
  }
  SaveMetadata(LogPath, ".base", Out);
}

std::optional<TExtractionBase> ReadExtractionBase(TResultsSink& Run, const std::string& LogPath) {
  const std::optional<std::string> Bytes = ReadMetadata(Run, LogPath, ".base", BaseConsequence);
  if (!Bytes) return std::nullopt;
  std::optional<TExtractionBase> Base = ParseBase(*Bytes);
  // The damage is reported, and the empty result tells the caller there is no base.
  if (!Base) Run.AddResult(MetadataPathFor(LogPath, ".base") + " is damaged; " + BaseConsequence);
  return Base;
}

TWrittenPlaces ReadWrittenPlaces(TResultsSink& Run, const std::string& LogPath) {
  const char* Consequence = "an edit taken back after a replay is left as the replay wrote it.";
  const std::optional<std::string> Bytes = ReadMetadata(Run, LogPath, ".written", Consequence);
  // An unreadable or damaged file acts as an empty map: no place counts as written.
  if (!Bytes) return {};
  std::optional<TWrittenPlaces> Places = ParseWritten(*Bytes);
  if (!Places) {
    Run.AddResult(MetadataPathFor(LogPath, ".written") + " is damaged; " + Consequence);
    return {};
  }
  return *Places;
}

namespace {
// The map's order sorts entries by block, then place, so equal maps give equal bytes.
std::string WrittenBytes(const TWrittenPlaces& Places) {
  std::string Out(WrittenHeader);
  Out.reserve(Out.size() + 24 * Places.size());
  for (const auto& [Place, Print] : Places) {
    PutWord(Out, static_cast<std::uint64_t>(Place.first));
    PutWord(Out, static_cast<std::uint64_t>(Place.second));
    PutWord(Out, Print);
  }
  return Out;
}

void RemoveMetadata(const std::string& LogPath, const char* Suffix) {
  const std::string Path = MetadataPathFor(LogPath, Suffix);
  if (!RemoveUnlessRegular(Path)) return;
  if (FileExists(Path) && !DirectoryExists(Path)) DeleteFile(Path);
}
}  // namespace

void SaveWrittenPlaces(const std::string& LogPath, const TWrittenPlaces& Places) {
  SaveMetadata(LogPath, ".written", WrittenBytes(Places));
}

void SaveWrittenPlaces(const std::string& LogPath, const TWrittenPlaces& Places,
                       const TWrittenPlaces& Before) {
  // The previous places are saved first, so a .written-before file is there before the new
  // .written replaces the old.
  SaveMetadata(LogPath, ".written-before", WrittenBytes(Before));
  SaveMetadata(LogPath, ".written", WrittenBytes(Places));
}

void RestoreWrittenBefore(const std::string& LogPath) {
  const std::string Before = MetadataPathFor(LogPath, ".written-before");
  // .written goes first, so the rename of .written-before lands where nothing stands.
  RemoveMetadata(LogPath, ".written");
  // Read as any .written file is: a link or a damaged file there is reported when read.
  if (FileExists(Before)) RenameFile(Before, MetadataPathFor(LogPath, ".written"));
}

void ForgetWrittenPlaces(const std::string& LogPath) {
  RemoveMetadata(LogPath, ".written");
  RemoveMetadata(LogPath, ".written-before");
}
