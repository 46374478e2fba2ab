/*
 * Keeps, per pair file, a record of the fingerprints of the lines its extraction wrote, and uses
 * it to tell a replay whether the edited file's pairs still sit on their lines.
 * MarkedLineFingerprint makes each line's value. RecordPairLines stores the values little-endian
 * between a decimal header and a check fingerprint. ReadPairLines accepts a record only after its
 * header, count bound, exact size and check all agree, and hands the values back in native order.
 * ComparePairLines first tries the in-place reading by counting changed translation lines, then
 * asks DiffLines for the first hunk that shifts the pairs.
 */
#include "formats/PairLines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

#include "formats/MetadataFiles.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/Paths.h"
#include "platform/SafeRead.h"
#include "platform/Streams.h"

namespace {

constexpr std::string_view RecordName = "brindlecast-lines 1 ";
// 128 M lines (64 M pairs, a gigabyte of fingerprints): far past any game's texts, and short
// of what a stranger's record could make the replay allocate.
constexpr std::uint64_t MostLines = std::uint64_t(1) << 27;
// The record name, then up to 20 decimal digits (the most a 64-bit count can take), then the
// newline. The reader reads this many bytes to look for the newline.
constexpr std::size_t LongestHeader = RecordName.size() + 20 + 1;

std::string RecordPath(const std::string& PairPath) {
  return PairMetadataPathFor(PairPath, ".lines");
}

// Reverses the bytes of each value on a big-endian host and does nothing on a little-endian one. A
// reversal undoes itself, so the same call converts to the stored order and back.
void ToLittleEndian(std::uint64_t* Values, std::size_t Count) {
  if constexpr (std::endian::native == std::endian::big)
    for (std::size_t I = 0; I < Count; ++I) {
      std::uint64_t V = Values[I], Swapped = 0;
      // The lowest byte is taken first and pushed furthest up, so 0x0102030405060708 becomes
      // 0x0807060504030201.
      for (int Byte = 0; Byte < 8; ++Byte, V >>= 8) Swapped = (Swapped << 8) | (V & 0xFF);
      Values[I] = Swapped;
    }
}

}  // namespace

// Feeds the hasher the bytes the marked line would have, without building it: the text up to the
// trailing blanks, then one "$" for each blank. For "ab  ", Kept is 2, "ab" is added, then "$$".
// The length given to the hasher is that of the marked line, which the blanks-to-"$" swap leaves
// unchanged.
std::uint64_t MarkedLineFingerprint(std::string_view Line) {
  std::size_t Kept = Line.size();
  while (Kept > 0 && Line[Kept - 1] == ' ') --Kept;
  TFingerprinter Hasher(Line.size());
  Hasher.Add(reinterpret_cast<const std::uint8_t*>(Line.data()), Kept);
  static constexpr std::uint8_t Marks[] = "$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$$";
  for (std::size_t Left = Line.size() - Kept; Left > 0;) {
    // At most 32 marks at a time, so the array's closing NUL is never hashed.
    const std::size_t N = std::min(Left, sizeof Marks - 1);
    Hasher.Add(Marks, N);
    Left -= N;
  }
  return Hasher.Finish();
}

void RecordPairLines(const std::string& PairPath, const std::vector<std::uint64_t>& Lines) {
  const std::string Record = RecordPath(PairPath);
  if (!ForceDirectories(ExtractFileDir(Record)) || !RemoveUnlessRegular(Record))
    throw EFCreateError(Record);
  // Converted on a copy, so the caller's fingerprints stay in native order.
  std::vector<std::uint64_t> Stored(Lines);
  ToLittleEndian(Stored.data(), Stored.size());
  const std::size_t Bytes = Stored.size() * sizeof(std::uint64_t);
  // The check covers the little-endian bytes as stored, so the reader can test it before
  // converting anything.
  std::uint64_t Check = Fingerprint(Stored.data(), Bytes);
  ToLittleEndian(&Check, 1);
  const std::string Header = std::string(RecordName) + std::to_string(Lines.size()) + "\n";
  TFileWriter Writer(Record);
  Writer.Write(Header.data(), Header.size());
  Writer.Write(Stored.data(), Bytes);
  Writer.Write(&Check, sizeof Check);
  Writer.Commit();
}

// An entry that is not a regular file is removed first. A regular record is then deleted, and a
// missing one is no error.
void RemovePairLinesRecord(const std::string& PairPath) {
  const std::string Record = RecordPath(PairPath);
  if (!RemoveUnlessRegular(Record) || (FileExists(Record) && !DeleteFile(Record)))
    throw EFCreateError(Record);
}

TRecordedPairLines ReadPairLines(const std::string& PairPath) {
  const std::string Record = RecordPath(PairPath);
  TRecordedPairLines Out;
  // Every rejection leaves Found false and Lines empty, whatever had been read so far.
  auto Damaged = [&](const std::string& Why) {
    Out.Damage = Record + ": " + Why;
    Out.Lines.clear();
    return Out;
  };
  std::unique_ptr<TRegularFile> File;
  try {
    // The size is capped at the header plus MostLines fingerprints and the check, so a record
    // cannot make the reader read without bound. Nothing at the path gives a null file, which
    // returns Found false with no Damage.
    File = OpenRegularFileIfAny(Record, LongestHeader + (MostLines + 1) * sizeof(std::uint64_t));
  } catch (const EPlatformError& Error) {
    Out.Damage = Error.what();
    return Out;
  }
  if (!File) return Out;
  const std::string Layout =
      "not a line record of this version (\"" + std::string(RecordName) + "<count>\" first)";
  char Head[LongestHeader];
  const std::size_t HeadSize = File->Read(Head, sizeof Head);
  const std::string_view Text(Head, HeadSize);
  const std::size_t End = Text.find('\n');
  if (End == std::string_view::npos || Text.substr(0, RecordName.size()) != RecordName)
    return Damaged(Layout);
  const std::string_view Digits = Text.substr(RecordName.size(), End - RecordName.size());
  std::uint64_t Count = 0;
  // At most 12 digits keeps the loop below far from overflowing 64 bits. A leading zero is refused
  // so each count has one spelling: "007" is of another layout.
  if (Digits.empty() || Digits.size() > 12 || (Digits.size() > 1 && Digits[0] == '0') ||
      !std::all_of(Digits.begin(), Digits.end(), [](char C) { return C >= '0' && C <= '9'; }))
    return Damaged(Layout);
  for (char C : Digits) Count = Count * 10 + static_cast<std::uint64_t>(C - '0');
  if (Count > MostLines)
    return Damaged("it counts " + std::to_string(Count) + " lines, more than " +
                   std::to_string(MostLines));
  // Header with its newline, the fingerprints, and the check. Count 4 puts the newline at offset
  // 21, so the file must be 22 + 5 x 8 = 62 bytes.
  const std::uint64_t Expected = End + 1 + (Count + 1) * sizeof(std::uint64_t);
  const std::uint64_t Size = static_cast<std::uint64_t>(File->Size());
  // Tested before Lines is sized, so the allocation never exceeds what the file really holds.
  if (Size != Expected)
    return Damaged("it is " + std::to_string(Size) + " bytes, not the " + std::to_string(Expected) +
                   " its " + std::to_string(Count) + " lines take (cut short or added to)");
  Out.Lines.resize(static_cast<std::size_t>(Count));
  const std::size_t Bytes = Out.Lines.size() * sizeof(std::uint64_t);
  std::uint64_t Check = 0;
  File->Seek(static_cast<std::int64_t>(End + 1));
  try {
    File->ReadBuffer(Out.Lines.data(), Bytes);
    File->ReadBuffer(&Check, sizeof Check);
  } catch (const EPlatformError&) {
    return Damaged("it was cut short while it was read");
  }
  ToLittleEndian(&Check, 1);
  // Compared on the bytes as stored, matching how RecordPairLines computed the check, and only
  // then converted to native order.
  if (Fingerprint(Out.Lines.data(), Bytes) != Check)
    return Damaged("its fingerprints do not match their check (the record is damaged)");
  ToLittleEndian(Out.Lines.data(), Out.Lines.size());
  Out.Found = true;
  return Out;
}

TPairLayoutVerdict ComparePairLines(const std::vector<std::uint64_t>& Written,
                                    const std::vector<std::uint64_t>& Edited, std::size_t Budget) {
  TPairLayoutVerdict Verdict;
  // Changed translation lines, when every reference line is in its place.
  bool InPlace = Written.size() == Edited.size();
  std::size_t Changed = 0;
  // Even indices are the reference lines. The scan stops at the first reference line out of place,
  // while it counts translation lines that differ.
  for (std::size_t I = 0; InPlace && I < Written.size(); I += 2) {
    InPlace = Written[I] == Edited[I];
    if (I + 1 < Written.size() && Written[I + 1] != Edited[I + 1]) ++Changed;
  }
  if (InPlace && Changed == 0) return Verdict;
  // In place, the diff is only worth computing when it could need fewer edits than that.
  const TLineDiff Diff =
      DiffLines(Written, Edited, InPlace ? std::min(Changed - 1, Budget) : Budget);
  if (!Diff.WithinBudget) {
    // Over budget, an in-place file keeps that reading. Otherwise nothing can be decided.
    Verdict.Layout = InPlace ? plInPlace : plUndecided;
    return Verdict;
  }
  for (std::size_t I = 0; I < Diff.Hunks.size(); ++I) {
    const TDiffHunk& H = Diff.Hunks[I];
    // A hunk with as many lines on both sides only changes lines and shifts nothing.
    if (H.LengthA == H.LengthB) continue;
    // Lines deleted or added at the very end leave every pair before them on its lines.
    if (H.StartA + H.LengthA == Written.size() && H.StartB + H.LengthB == Edited.size()) break;
    // The lines both sides have are taken as changed in place, as a translator's edits are;
    // the shift is the surplus after them, moved down past the equal lines that repeat it
    // (a line deleted from "x x" is the second).
    const std::size_t Common = std::min(H.LengthA, H.LengthB);
    std::size_t A = H.StartA + Common, B = H.StartB + Common;
    if (H.LengthA > H.LengthB) {
      const std::size_t Surplus = H.LengthA - Common;
      // The slide may not pass the start of the next hunk, so it moves only through lines both
      // sides share.
      const std::size_t Limit =
          I + 1 < Diff.Hunks.size() ? Diff.Hunks[I + 1].StartA : Written.size();
      while (A + Surplus < Limit && Written[A] == Written[A + Surplus]) ++A, ++B;
      Verdict.At = {A, Surplus, B, 0};
    } else {
      const std::size_t Surplus = H.LengthB - Common;
      const std::size_t Limit =
          I + 1 < Diff.Hunks.size() ? Diff.Hunks[I + 1].StartB : Edited.size();
      while (B + Surplus < Limit && Edited[B] == Edited[B + Surplus]) ++A, ++B;
      Verdict.At = {A, 0, B, Surplus};
    }
    // The first hunk that shifts decides the verdict, and later hunks are not looked at.
    Verdict.Layout = plShifted;
    break;
  }
  return Verdict;
}
