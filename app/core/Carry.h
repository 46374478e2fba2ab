#pragma once
// Carrying the edits of an earlier extraction into an extraction of the updated game. Before
// the extraction, the earlier one's result log, what it recorded of the game
// (app/core/ExtractionBase.h) and the user's files are read, and each edit is weighed against
// the game as it is now:
//   - pictures: an edited picture whose record the game kept goes into the new extraction, at
//     the record's new number when the game moved it (the only record with that content); one
//     whose record the game changed is kept beside the new picture as NAME.before-update.EXT;
//   - texts: old and new reference lines are aligned; an edited translation whose reference
//     line is still there is carried to it; one whose reference line changed is carried for
//     review (a fuzzy PO entry; in a pair file the game's translation stays); one whose line was
//     removed is listed for review. Unedited translations take the new game's lines.
// The extraction writes the carried work (formats/CarryPlan.h); afterwards the review file
// "carry-review.txt" in the output directory lists what needs a look, and the results count
// what was carried, moved, kept for review and removed.

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/ExtractionBase.h"
#include "app/core/RunContext.h"
#include "formats/CarryPlan.h"
#include "platform/StringList.h"

inline constexpr const char* CarryReviewName = "carry-review.txt";

struct TCarryReport {
  TSourceFormat Format = sfUnknown;  // what the extraction extracts: pictures or texts
  long long PicturesCarried = 0;     // edited pictures carried, moved ones included
  long long PicturesMoved = 0;       // of those, carried to another number
  long long PicturesKept = 0;        // kept beside the new picture: the game changed the record
  long long LinesCarried = 0;        // edited translations carried, moved ones included
  long long LinesMoved = 0;          // of those, carried to another line
  long long LinesForReview = 0;      // carried for review: the reference text changed
  long long LinesRemoved = 0;        // edited translations of lines the game removed
  // The review file's lines, in source order.
  std::vector<std::string> Review;
  // Pictures kept beside the new ones: file name in the output directory, then its bytes.
  std::vector<std::pair<std::string, std::string>> KeptPictures;
};

struct TCarry {
  std::string From;  // the earlier extraction's directory
  TCarryPlan Plan;
  TCarryReport Report;
  // What the extraction takes of each source carried into, read while carrying: by source.
  std::map<std::string, TBlockBase> NewBases;
};

// One block of the earlier log whose source this extraction extracts again.
struct TCarryBlock {
  std::string Source;      // as the earlier log names it
  std::string OldLogPath;  // the earlier result log
  // The earlier log's lines, keywords taken off as a replay takes them ("#Source: x" -> "x"),
  // entries read from beside the log when it moved; the block's entry lines begin at
  // EntryIndex.
  const TStringList* OldLog = nullptr;
  int EntryIndex = 0;
  const TBlockBase* OldBase = nullptr;  // what the earlier extraction took of the source
  TBlockBase NewBase;                   // what this extraction takes of it
};

// Weighs the edits of one image resource list block and of one item comparator block
// (app/core/CarryImages.cpp, app/core/CarryTexts.cpp): fills Carry.Plan for Block.Source and
// Carry.Report. Nothing is written.
void CarryImageBlock(TRunContext& Run, const TCarryBlock& Block, TCarry& Carry);
void CarryTextBlock(TRunContext& Run, const TCarryBlock& Block, TCarry& Carry);

// Before an extraction of Sources (of Format) into Run.OutputDir: decides what it carries over
// from the earlier extraction in From. Blocks of the earlier log that name no source of this
// run are passed over; a block extracted before bases were kept is said and not carried.
// Throws EFOpenError when From holds no result log.
std::unique_ptr<TCarry> PrepareCarry(TRunContext& Run, const std::string& From,
                                     TSourceFormat Format, const std::vector<std::string>& Sources);

// After the extraction saved its log (its listing of files marks those holding
// carried work as edited, app/core/Provenance.h): writes the pictures kept beside the new ones
// and the review file, and says what was carried.
void FinishCarry(TRunContext& Run, TCarry& Carry);

// What an extraction takes of Source (ReadBlockBase): as the carry read it, when it did (Carry
// may be null), else read now.
TBlockBase TakeNewBase(TCarry* Carry, TSourceFormat Format, const std::string& Source);

// True when Dir holds a result log naming one of Sources: an earlier extraction whose edits
// an extraction into Dir could carry over.
bool HoldsEarlierExtraction(const std::string& Dir, const std::vector<std::string>& Sources);
