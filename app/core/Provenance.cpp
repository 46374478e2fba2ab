/*
 * Records where each extracted block came from and which files an extraction wrote, and uses both
 * later. At extraction, DescribeOrigin gives one tab-separated line per block, and
 * SaveExtractionMetadata writes those lines with a fingerprint listing of the logged files. At
 * replay, ReadRecordedOrigins parses the lines and OriginChange compares each one with a fresh
 * DescribeOrigin. Before a new extraction, KeepEditedFiles copies aside files whose content no
 * longer matches their fingerprint, and KeepPreviousLog renames a log naming other sources
 * together with its metadata files. Fields, the tab splitter, is the one parser every reader here
 * shares.
 */
#include "app/core/Provenance.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "formats/MetadataFiles.h"
#include "include/SharedConstants.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/Paths.h"
#include "platform/SafeRead.h"
#include "platform/Streams.h"
#include "platform/Text.h"

namespace {

// Splits on every tab and keeps empty fields, so "a\t\tb" gives {"a", "", "b"} and an empty line
// gives {""}: the result always has at least one element, which lets callers read F[0] unchecked.
std::vector<std::string> Fields(const std::string& Line) {
  std::vector<std::string> Out(1);
  for (char C : Line) {
    if (C == '\t')
      Out.emplace_back();
    else
      Out.back() += C;
  }
  return Out;
}

// Two lowercase digits per byte, high nibble first: 0x3A gives "3a". A full 32-byte header gives
// 64 characters, the most IsOriginLine accepts.
std::string Hex(const std::uint8_t* Bytes, std::size_t Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  for (std::size_t I = 0; I < Size; ++I) {
    Out += Digits[Bytes[I] >> 4];
    Out += Digits[Bytes[I] & 15];
  }
  return Out;
}

// Always 16 zero-padded lowercase digits (255 gives "00000000000000ff"); the 17th byte of Text
// holds the terminator. This is exactly the shape IsHexFingerprint accepts.
std::string HexFingerprint(std::uint64_t Value) {
  char Text[17];
  std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Value));
  return Text;
}
std::string HexFingerprint(const std::string& Bytes) { return HexFingerprint(Fingerprint(Bytes)); }

bool IsHexFingerprint(const std::string& Word) {
  return Word.size() == 16 && Word.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Rejects empty words, signs and anything longer than MaxDigits.
bool IsDecimal(const std::string& Word, std::size_t MaxDigits) {
  return !Word.empty() && Word.size() <= MaxDigits &&
         Word.find_first_not_of("0123456789") == std::string::npos;
}

// True when Line has the shape DescribeOrigin gives a block (empty: nothing was recorded).
bool IsOriginLine(const std::string& Line) {
  // An empty line is sound: DescribeOrigin gives one when the source could not be read, meaning
  // nothing was recorded for that block.
  if (Line.empty()) return true;
  if (Line.size() > MaxSourcesLineBytes) return false;
  const std::vector<std::string> F = Fields(Line);
  // The header field may be shorter than 64 digits, because a pack under 32 bytes yields fewer
  // bytes, but it always has an even count. For item comparators only the field count is checked.
  if (F[0] == FormatName(sfImageList))
    return F.size() == 6 && F[4].size() % 2 == 0 && F[4].size() <= 64 &&
           F[4].find_first_not_of("0123456789abcdef") == std::string::npos && IsDecimal(F[5], 19);
  return F[0] == FormatName(sfItemComparator) && F.size() == 5;
}

// Fields a line of each format has (see DescribeOrigin).
std::size_t OriginFieldCount(const std::string& Format) {
  // Gives 0 for an unknown format, so OriginChange treats such a line as not comparable.
  return Format == FormatName(sfImageList) ? 6 : Format == FormatName(sfItemComparator) ? 5 : 0;
}

bool IsEntryLine(const std::string& Line) {
  return Line.rfind("#Format:", 0) != 0 && Line.rfind("#Source:", 0) != 0 &&
         Line.rfind("#Target", 0) != 0;
}

}  // namespace

// Any platform error while reading the list or the pack makes the result empty. The list's first
// line names the pack.
std::string DescribeOrigin(TSourceFormat Format, const std::string& Source) {
  try {
    TStringList Lines;
    Lines.LoadFromFile(Source);
    std::string Line =
        std::string(FormatName(Format)) + "\t" + Source + "\t" + ResolvedPath(Source);
    if (Format == sfImageList) {
      const std::string Pack = Lines.Get(0);
      TFileStream Stream(Pack, fmOpenRead);
      std::uint8_t Header[32] = {};
      std::size_t Got = Stream.Read(Header, sizeof Header);
      return Line + "\t" + ResolvedPath(Pack) + "\t" + Hex(Header, Got) + "\t" +
             std::to_string(Stream.Size());
    }
    // Other formats fall through and also give an empty line.
    if (Format == sfItemComparator)
      return Line + "\t" + ResolvedPath(Lines.Get(0)) + "\t" + ResolvedPath(Lines.Get(1));
  } catch (const EPlatformError&) {
  }
  return {};
}

std::string OriginChange(const std::string& Recorded, const std::string& Now) {
  const std::vector<std::string> Was = Fields(Recorded), Is = Fields(Now);
  // Lines of different formats or of the wrong field count are not compared, and the block is not
  // refused.
  if (Was.size() != Is.size() || Was[0] != Is[0] || Was.size() != OriginFieldCount(Was[0]))
    return {};
  const bool Image = Was[0] == FormatName(sfImageList);
  // Indexed by field number. The loop starts at 2, so field 0 (format) and field 1 (the source as
  // the log names it) never change the outcome.
  static const char* const ImageNames[] = {"", "", "the list", "the pack", "", ""};
  static const char* const TextNames[] = {"", "", "the item comparator", "the reference file",
                                          "the translation file"};
  // Only the first differing field is reported. For example, if only the size changed from 1024 to
  // 2048, the result is "the pack P is 2048 bytes long, at extraction it was 1024", with P taken
  // from the current line.
  for (std::size_t I = 2; I < Was.size(); ++I) {
    if (Was[I] == Is[I]) continue;
    if (Image && I == 4) return "the pack " + Is[3] + " has another header than at extraction";
    if (Image && I == 5)
      return "the pack " + Is[3] + " is " + Is[5] + " bytes long, at extraction it was " + Was[5];
    const char* What = Image ? ImageNames[I] : I < 5 ? TextNames[I] : "a file";
    return std::string(What) + " is now " + Is[I] + ", at extraction it was " + Was[I];
  }
  return {};
}

void KeepEditedFiles(TRunContext& Run, const std::string& OutputDir) {
  // The listing belongs to result.log in OutputDir.
  const std::string Listing = MetadataPathFor(JoinPath(OutputDir, "result.log"), ".files");
  std::optional<std::string> Text;
  try {
    Text = ReadSmallRegularFile(Listing, MaxMetadataFileBytes);
  } catch (const EPlatformError& Failure) {
    Run.AddResult(std::string(Failure.what()) + "; edited files were not looked for.");
    return;
  }
  // Without a listing nothing is looked for, as for logs written before listings were kept.
  if (!Text) return;
  const std::vector<std::string> Lines = SplitLines(*Text);
  Text.reset();
  int Kept = 0;
  long long Refused = 0;
  std::string FirstRefusal;
  // Counts every refused line but keeps the message of only the first, numbering lines from 1.
  auto Refuse = [&](std::size_t Index, const std::string& Why) {
    if (Refused++ == 0) FirstRefusal = "line " + std::to_string(Index + 1) + ": " + Why;
  };
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    const std::string& Line = Lines[I];
    if (Line.size() > MaxFilesLineBytes) {
      Refuse(I, "it is longer than " + std::to_string(MaxFilesLineBytes) + " bytes");
      continue;
    }
    const std::vector<std::string> F = Fields(Line);
    if (F.size() != 2 || !IsHexFingerprint(F[0])) {
      Refuse(I, "it is not a fingerprint and a path");
      continue;
    }
    // Only a file the extraction wrote, directly in this directory: the listing travels with
    // the folder and may name anything.
    std::string Why;
    const TPlaceCheck Place = CheckFileDirectlyIn(OutputDir, F[1], Why);
    if (Place == pcMissing) continue;  // a removed file is no edit
    if (Place == pcRefused) {
      Refuse(I, F[1] + ": " + Why);
      continue;
    }
    std::unique_ptr<TRegularFile> File;
    try {
      File = std::make_unique<TRegularFile>(F[1], MaxKeptFileBytes);
      // A matching fingerprint means the file is as extracted, so no copy is made.
      if (F[0] == HexFingerprint(FingerprintOfStream(*File))) continue;  // as extracted
    } catch (const EPlatformError& Failure) {
      Refuse(I, Failure.what());
      continue;
    }
    // menu_0003.bmp -> menu_0003.edited-1.bmp, the first number not yet taken.
    const std::string Name = ExtractFileName(F[1]);
    // The last dot splits the name: "menu.0003.bmp" gives "menu.0003" and ".bmp", and a name
    // without a dot keeps an empty extension.
    const std::size_t Dot = Name.rfind('.');
    const std::string Stem = Dot == std::string::npos ? Name : Name.substr(0, Dot);
    const std::string Ext = Dot == std::string::npos ? std::string() : Name.substr(Dot);
    // A name without a directory is one in the output directory, where the run works.
    const std::string Dir = F[1].find('/') == std::string::npos ? "." : ExtractFileDir(F[1]);
    // Each false answer from the copy moves on to the next number, so an existing .edited-1 leads
    // to .edited-2.
    for (int N = 1;; ++N)
      if (CopyFileKeepingMode(*File, JoinPath(Dir, Stem + ".edited-" + std::to_string(N) + Ext)))
        break;
    ++Kept;
  }
  if (Refused != 0)
    Run.AddResult(Listing + ": skipped " + Counted(Refused, "line", "lines") + "; the first, " +
                  FirstRefusal + ".");
  if (Kept != 0)
    Run.AddResult("Kept " + std::to_string(Kept) + (Kept == 1 ? " edited file" : " edited files") +
                  " as *.edited-N.* in " + OutputDir + " before extracting over them.");
}

// Damaged lines are emptied rather than removed, so that entry K still belongs to block K+1. A
// replay looks origins up by block number.
std::vector<std::string> ParseRecordedOrigins(std::string_view Text, long long& Damaged) {
  std::vector<std::string> Origins = SplitLines(Text);
  Damaged = 0;
  for (std::string& Line : Origins)
    if (!IsOriginLine(Line)) {
      Line.clear();
      ++Damaged;
    }
  return Origins;
}

std::vector<std::string> ReadRecordedOrigins(TResultsSink& Run, const std::string& LogPath) {
  const std::string Sources = MetadataPathFor(LogPath, ".sources");
  std::optional<std::string> Text;
  try {
    Text = ReadSmallRegularFile(Sources, MaxMetadataFileBytes);
  } catch (const EPlatformError& Failure) {
    Run.AddResult(std::string(Failure.what()) +
                  "; the blocks are replayed without checking where they came from.");
    return {};
  }
  // No .sources file means no origins, and every block is replayed unchecked.
  if (!Text) return {};
  long long Damaged = 0;
  std::vector<std::string> Origins = ParseRecordedOrigins(*Text, Damaged);
  if (Damaged != 0)
    Run.AddResult(Sources + ": " + Counted(Damaged, "damaged line", "damaged lines") + "; " +
                  (Damaged == 1 ? "its block is replayed without checking where it came from."
                                : "their blocks are replayed without checking where they came "
                                  "from."));
  return Origins;
}

namespace {

// The files in .brindlecast that belong to a log and go where it goes.
constexpr const char* LogMetadataSuffixes[] = {".sources", ".files",   ".undo",
                                               ".base",    ".written", ".written-before"};

// The sources a result log's blocks name, sorted.
std::vector<std::string> SourcesOfLog(const std::vector<std::string>& Lines) {
  // Trailing CRs are stripped so CRLF logs compare equal. Sorting makes block order irrelevant,
  // but duplicates still count.
  std::vector<std::string> Sources;
  const std::string Key = std::string(KeySource) + " ";
  for (std::string Line : Lines) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.rfind(Key, 0) == 0) Sources.push_back(Line.substr(Key.size()));
  }
  std::sort(Sources.begin(), Sources.end());
  return Sources;
}

}  // namespace

std::string KeepPreviousLog(const std::string& LogPath, const TStringList& NewLog) {
  std::optional<std::string> Text;
  try {
    Text = ReadSmallRegularFile(LogPath, MaxKeptFileBytes);
  } catch (const EPlatformError&) {
    return {};  // a link, a FIFO or a device: replaced, never followed
  }
  if (!Text) return {};
  const std::vector<std::string> Before = SourcesOfLog(SplitLines(*Text));
  Text.reset();
  // A log naming no sources, or the same sorted sources as NewLog, is left in place to be
  // overwritten.
  if (Before.empty() || Before == SourcesOfLog(NewLog.Items())) return {};

  // result.log -> result.previous-1.log, the first number whose log and files are all free.
  const std::string Name = ExtractFileName(LogPath);
  const std::size_t Dot = Name.rfind('.');
  const std::string Stem = Dot == std::string::npos ? Name : Name.substr(0, Dot);
  const std::string Ext = Dot == std::string::npos ? std::string() : Name.substr(Dot);
  std::string Kept;
  // Takes the first N for which neither the renamed log nor any of its six metadata names exists.
  for (int N = 1;; ++N) {
    Kept = JoinPath(ExtractFileDir(LogPath), Stem + ".previous-" + std::to_string(N) + Ext);
    bool Free = !FileExists(Kept);
    for (const char* Suffix : LogMetadataSuffixes)
      Free = Free && !FileExists(MetadataPathFor(Kept, Suffix));
    if (Free) break;
  }
  // The metadata files move before the log itself. If one rename fails, the throw leaves the log
  // where it was.
  for (const char* Suffix : LogMetadataSuffixes) {
    const std::string From = MetadataPathFor(LogPath, Suffix);
    if (FileExists(From) && !RenameFile(From, MetadataPathFor(Kept, Suffix)))
      throw EFCreateError(MetadataPathFor(Kept, Suffix));
  }
  if (!RenameFile(LogPath, Kept)) throw EFCreateError(Kept);
  return Kept;
}

void SaveExtractionMetadata(const std::string& LogPath, const TStringList& Origins,
                            const TStringList& Log, const std::set<std::string>* Carried) {
  const std::string Sources = MetadataPathFor(LogPath, ".sources");
  const std::string Listing = MetadataPathFor(LogPath, ".files");
  ForceDirectories(ExtractFileDir(Sources));
  // A link left there by whoever sent the folder is replaced, never written through.
  RemoveUnlessRegular(Sources);
  RemoveUnlessRegular(Listing);
  Origins.SaveToFile(Sources);
  TStringList Files;
  for (const std::string& Line : Log.Items()) {
    if (!IsEntryLine(Line) || !FileExists(Line)) continue;
    if (Carried && Carried->count(Line) != 0)
      Files.Add(std::string(16, '0') + "\t" + Line);
    else
      Files.Add(HexFingerprint(ReadWholeFile(Line)) + "\t" + Line);
  }
  Files.SaveToFile(Listing);
}
