#pragma once
// The lines of a pair file as its extraction wrote them, kept as fingerprints so that a replay
// can tell lines the translator deleted or inserted (which shift every pair after them onto the
// wrong line of the translation file) from lines the translator changed. A position check
// alone cannot: an untranslated line equals its reference, so a pair file with a line deleted
// can still show each reference text where it belongs.
//
// The record, ".brindlecast/<pair file name>.lines" beside the pair file (formats/
// MetadataFiles.h):
//   "brindlecast-lines 1 <count>\n"  the layout's name and version, then the number of lines
//                                    in decimal
//   count x 8 bytes                  each line's fingerprint (platform/Fingerprint.h) over its
//                                    bytes as written, line end left out; little-endian
//   8 bytes                          the fingerprint of the count x 8 bytes before it, so that
//                                    a damaged record is told from a changed pair file
// The record travels with the folder a stranger may send back, so it is read as hostile: a
// regular file only, never through a link, its size bounded and checked against its header.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/LineDiff.h"

// The fingerprint of Line written with each trailing blank as "$", as a pair file holds it.
std::uint64_t MarkedLineFingerprint(std::string_view Line);

// Writes the record of the pair file at PairPath, whose lines have the fingerprints Lines.
// Whatever is at the record's path that is not a regular file is removed first. Throws
// EFCreateError when it cannot be written.
void RecordPairLines(const std::string& PairPath, const std::vector<std::uint64_t>& Lines);
// Removes the record of the pair file at PairPath, when there is one. Throws EFCreateError
// when it cannot be removed.
void RemovePairLinesRecord(const std::string& PairPath);

// What ReadPairLines found.
struct TRecordedPairLines {
  bool Found = false;                // a record that is one: Lines holds it
  std::string Damage;                // a record that is not one: why, and Found is false
  std::vector<std::uint64_t> Lines;  // the fingerprints, in line order
};
// Reads the record of the pair file at PairPath. Never throws for what is at the record's
// path: a link, a directory, a FIFO, a record too long, short or of another layout is Damage.
TRecordedPairLines ReadPairLines(const std::string& PairPath);

// Where the lines of an edited pair file stand against those written.
enum TPairLayout {
  plInPlace,    // every pair on its lines: only lines changed, or lines past the last pair
  plShifted,    // lines deleted or inserted before the last pair: At says where
  plUndecided,  // the differences passed the diff's budget
};
struct TPairLayoutVerdict {
  TPairLayout Layout = plInPlace;
  // plShifted: the lines deleted (LengthA) or inserted (LengthB) where the pairs first shift,
  // Written being A and Edited B. Of a hunk that both changes and deletes or inserts, the lines
  // it has on both sides count as changed and the surplus after them as the shift.
  TDiffHunk At;
};
// The largest diff worth computing for a replay: past it the replay checks each pair's
// reference line against the reference file, as it does without a record.
inline constexpr std::size_t PairDiffBudget = 20000;

// Compares the lines of a pair file as written with its lines now. The edit a translator
// makes changes translation lines in place, so when every reference line (the odd lines,
// counted from 1) is where it was written and the counts agree, that reading is taken unless
// the diff explains the file with fewer insertions and deletions than the changed lines it
// needs: a pair file whose translations were all retyped is in place, one with a line deleted
// near its start and a line added at its end is shifted. Budget bounds the diff.
TPairLayoutVerdict ComparePairLines(const std::vector<std::uint64_t>& Written,
                                    const std::vector<std::uint64_t>& Edited,
                                    std::size_t Budget = PairDiffBudget);
