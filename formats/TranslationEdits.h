#pragma once
// Insertion into an item comparator's translation file, planned in two steps:
//   1. build the edits: which translation lines get which new bytes (game encoding), from a
//      pair file or a PO file, checked against the reference file;
//   2. compare them with the translation file: which lines would really change.
// The run applies the plan (app/core/Applier.h). Every step reads the files line by line, so
// the translation file is never held whole.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/HandlerContext.h"

// The three files an item comparator involves, as its two lines name them.
struct TComparatorPaths {
  std::string Comparator;
  std::string Reference;
  std::string Translation;
};

// Reads the first two lines of the item comparator at Path. Throws EFOpenError when it cannot
// be read, EStringListError when it lacks a line (the results pane names which), and
// EFormatError when the translation file is the reference file or the item comparator itself
// (same device and inode, links included).
TComparatorPaths ReadComparator(THandlerContext Run, const std::string& Path);

// Translation lines to replace: 0-based line index -> new bytes, in increasing index order.
// Held in one buffer, so the edits of a million lines cost little more than their text.
class TTranslationEdits {
 public:
  // Makes room for about Count edits of Bytes bytes in all, so that a large set grows its
  // buffers once rather than doubling them (twice the peak for a moment).
  void Reserve(std::size_t Count, std::size_t Bytes) {
    Entries.reserve(Count);
    Text.reserve(Bytes);
  }
  // Adds the new bytes of line Index, which must be past every index added so far.
  void Add(std::int64_t Index, std::string_view Bytes);
  // The same from a pair file, whose line AsPaired stands for Bytes: a translation line that
  // extraction would have written as AsPaired is unedited, even where the "$" marking cannot
  // give its bytes back (a text that really ends in "$").
  void Add(std::int64_t Index, std::string_view Bytes, std::string_view AsPaired);
  // True when edit I came from a pair line that the translation line Line would be written as.
  bool Unedited(std::size_t I, std::string_view Line) const;
  // The game's encoding when the edits came from a PO file, or a pair file converted to UTF-8,
  // whose texts the game keeps in another encoding than UTF-8; a report shows their lines
  // converted from it.
  std::string GameEncoding;
  std::size_t Count() const { return Entries.size(); }
  std::int64_t IndexAt(std::size_t I) const { return Entries[I].Index; }
  std::string_view BytesAt(std::size_t I) const {
    return std::string_view(Text).substr(Entries[I].Offset, Entries[I].Size);
  }

 private:
  struct TEntry {
    std::int64_t Index;
    std::size_t Offset, Size;
    std::size_t PairedSize = 0;  // AsPaired follows the bytes in Text
    bool Paired = false;
  };
  std::vector<TEntry> Entries;
  std::string Text;
};

// What an extraction writes into a PO file's header and contexts (formats/ItemComparator.cpp):
// the game's encoding; what the contexts hold, "occurrence" (the n-th text line holding an
// entry's text has the context "occurrence n", the first none), or, without the field, the
// text's 1-based line number (files written before the field).
inline constexpr const char* PoEncodingField = "X-Brindlecast-Encoding";
inline constexpr const char* PoContextsField = "X-Brindlecast-Contexts";
inline constexpr const char* PoOccurrenceContexts = "occurrence";
inline constexpr std::string_view PoOccurrencePrefix = "occurrence ";
// The occurrence a context names (1 for none); nothing when it names none.
std::optional<std::uint32_t> OccurrenceOfContext(bool HasContext, std::string_view Context);
// The 1-based line a context of the older layout names; 0 when it is no line number.
std::int64_t LineOfContext(std::string_view Context);

struct TCheckRules;
struct TLineFinding;
// Step 1 may also check each translation against its reference with Rules (formats/
// TextChecks.h), appending what it finds to Findings; without them it checks nothing.

// The file of the checks' rules for the item comparator at Comparator: the run's --checks
// file, else "<Comparator>.checks" beside it when there is one; empty for the built-in rules.
std::string CheckRulesPathFor(THandlerContext Run, const std::string& Comparator);

// Runs the checks over the translations of a pair file, one pair at a time, as step 1 does.
class TPairChecks {
 public:
  // Recorded: the game's encoding a pair file in UTF-8 was converted from (its translations
  // reach the checks in the game's bytes again); empty when the pair file holds game bytes.
  // Throws EFormatError when iconv does not know the encoding.
  TPairChecks(THandlerContext Run, const TCheckRules& Rules, std::vector<TLineFinding>& Out,
              const std::string& Recorded);
  ~TPairChecks();
  TPairChecks(const TPairChecks&) = delete;
  TPairChecks& operator=(const TPairChecks&) = delete;

  // Appends to Out the findings of the translation of the 0-based translation line Index,
  // held in the game's bytes with its trailing blanks, at the 1-based pair file line FileLine.
  // DollarMarked: the pair line ended in "$".
  void Check(long long Index, long long FileLine, std::string_view Reference,
             std::string_view Translation, bool DollarMarked);

  struct TState;

 private:
  std::unique_ptr<TState> State;
};

// The game's encoding the pair file at PairPath was written in UTF-8 from (an extraction with
// --encoding), empty when it holds the game's bytes. Throws EFormatError for a record that is
// not one.
std::string RecordedPairEncoding(const std::string& PairPath);

// Step 1 from a pair file ("complete.txt" layout), converted back to the game's encoding when
// its record says it was written in UTF-8. Throws EFOpenError, EStringListError when the pair
// file has fewer pairs than the reference file has text lines, EFormatError when a pair's
// reference line no longer equals the reference line it stands for (naming the first), when
// translations cannot be converted back (each named in the results), or when the record is
// not one.
TTranslationEdits BuildPairEdits(THandlerContext Run, const TComparatorPaths& Paths,
                                 const std::string& PairPath, const TCheckRules* Rules = nullptr,
                                 std::vector<TLineFinding>* Findings = nullptr);
// Step 1 from a PO file. Each entry goes to the line of the reference file as it is now that
// holds its text for the n-th time, n the occurrence its context names (files written before
// X-Brindlecast-Contexts: to the line its context or "#:" reference names). Empty and fuzzy
// entries, and entries whose text moved, are left out (the results pane says how many);
// obsolete ones are ignored. Throws EFormatError naming the PO file and its line for a file
// that does not parse, a context that names no occurrence or no text line of the reference
// file, two entries of one line, or a translation that cannot be converted back to the game's
// encoding.
TTranslationEdits BuildPoEdits(THandlerContext Run, const TComparatorPaths& Paths,
                               const std::string& PoPath, const TCheckRules* Rules = nullptr,
                               std::vector<TLineFinding>* Findings = nullptr);

// One changed line, for a check's report.
struct TLineChange {
  std::int64_t Line;  // 1-based
  std::string Old, New;
};
// How many changed lines a check shows.
inline constexpr std::size_t ReportedChanges = 5;

struct TBlockPlan;
// Step 2: the lines of the translation file whose edit differs from what they hold, into
// Plan.Lines (Plan.Edits must hold Edits' own copy). Reads the translation file, writes
// nothing. Throws EFOpenError, and EStringListError when an edit names a line the file lacks
// (the results pane names it).
void PlanTranslationEdits(THandlerContext Run, const TComparatorPaths& Paths, TBlockPlan& Plan);

// Called when a file has no line Index: the results pane first says which file lacks which
// line (Why tells what the line was needed for), then EStringListError
// ("List index out of bounds (%d)") is raised as the string list raises it.
[[noreturn]] void ReportMissingLine(THandlerContext Run, long long Index, const std::string& File,
                                    const std::string& Why);
// "facing line N of reference file R", for the messages about a missing translation line.
std::string FacingWhy(long long Index, const TComparatorPaths& Paths);
// A text between quotes with control bytes escaped, for a message.
std::string Quoted(std::string_view Text);

// True when the entry line of an item comparator block names a PO file (by its ".po" name or,
// failing that, by its content) rather than a pair file.
bool IsPoEntry(const std::string& Path);
