#pragma once
// Progress of a translation: per block of a result log, what was done to its files since the
// extraction wrote them. Reads the log, the files its blocks name and what the extraction
// recorded beside it (.brindlecast/<log>.files); writes nothing.
//
// Texts (an item comparator block, from its pair file or PO file):
//   Lines      text lines: reference lines that are not ";" comments (PO: entries)
//   Edited     translations that differ from the translation file's line, as a replay would
//              see them; 0 without reading the translation file when the pair or PO file still
//              has the fingerprint the extraction recorded
//   Identical  translations written exactly as their reference (not empty)
//   Empty      empty translations (PO: empty msgstr, not fuzzy)
//   Fuzzy      PO entries marked fuzzy; always 0 for a pair file
//   Errors, Warnings  findings of the text checks
//   UntranslatedWords, UntranslatedChars  of the reference texts whose translation is empty,
//              fuzzy or identical. A pair file holds the game's bytes: words are runs between
//              ASCII white space, characters are bytes. A PO file is UTF-8: words are runs
//              between Unicode white space, characters are code points.
// Pictures (an image resource list block, one per entry line):
//   Edited     the picture file is not the one the extraction wrote (another fingerprint, or
//              the .png/.bmp beside the logged name); without a record, a picture the replay
//              would change
//   Unedited   still as extracted
//   Missing    no picture file
//   Refused    pictures the replay would refuse (the block's plan says so); they are counted
//              among the edited ones as well

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "include/SharedConstants.h"

struct TTextStats {
  std::int64_t Lines = 0, Edited = 0, Identical = 0, Empty = 0, Fuzzy = 0;
  std::int64_t Errors = 0, Warnings = 0;
  std::int64_t UntranslatedWords = 0, UntranslatedChars = 0;
};

struct TImageStats {
  std::int64_t Pictures = 0, Edited = 0, Unedited = 0, Missing = 0, Refused = 0;
};

// The figures of one block of a log.
struct TSourceStats {
  TSourceFormat Format = sfUnknown;  // sfImageList or sfItemComparator
  std::string Source;                // the list or item comparator, as the log names it
  std::string Edits;                 // texts: the pair file or PO file, as the log names it
  TTextStats Texts;
  TImageStats Images;
  std::string Error;  // why the block could not be counted; the figures are then all 0
};

// How the words and characters of a text are counted.
enum TTextUnits : std::uint8_t {
  tuBytes,  // the game's bytes: words split at ASCII white space, a character is a byte
  tuUtf8,   // UTF-8: words split at Unicode white space, a character is a code point
};

// Adds the words and characters of Text to Words and Chars.
void CountWords(std::string_view Text, TTextUnits Units, std::int64_t& Words, std::int64_t& Chars);

// What CollectStats counts.
struct TStatsOptions {
  // Only the item comparator blocks: image blocks are left out of the result, unplanned. A
  // check counts its pictures in its own block lines already.
  bool TextsOnly = false;
  // The checks' rules for every item comparator (--checks); empty: "<item comparator>.checks"
  // beside each one when there is one, else the built-in rules.
  std::string ChecksFile;
  // The game's encoding the checks measure a pair file's texts against, as a run's --encoding.
  std::string Encoding;
};

// The figures of every block of the log at LogPath, in log order. Relative paths inside the
// sources resolve against the current directory, as in a replay. Throws EFOpenError when the
// log cannot be read; a block that cannot be counted carries its Error and the rest goes on.
std::vector<TSourceStats> CollectStats(const std::string& LogPath,
                                       const TStatsOptions& Options = {});

// One line for a results pane or a terminal:
//   "Progress of S (complete.txt): 4 text lines; 1 edited since extraction, 2 equal to their
//    reference, 1 empty, 0 fuzzy; 0 errors, 0 warnings; untranslated: 5 words, 27 characters"
//   "Progress of S: 4 pictures; 2 edited since extraction, 1 unedited, 1 missing, 1 refused"
//   "Progress of S: not counted: <error>"
std::string DescribeStats(const TSourceStats& Stats);
