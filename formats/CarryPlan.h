#pragma once
// What an extraction carries over from an earlier extraction of the same sources into the files
// it writes: the user's edits of pictures and translations, decided beforehand by the run
// (app/core/Carry.h). The extract handlers write a carried record or translation where they
// would write the game's, and note which files hold carried work.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// A translation carried into one line of the updated game.
struct TCarriedLine {
  std::int64_t Index = 0;   // 0-based line of the translation file
  std::string Translation;  // in the game's encoding, as the translation file would hold it
  // Carried for review (the line's reference text changed): a PO file writes the entry fuzzy,
  // with the old reference text as its previous msgid (UTF-8); a pair file keeps the game's
  // translation (the review file lists the old one).
  bool Fuzzy = false;
  std::string PreviousId;
};

struct TCarriedImages {
  // Image index -> the record bytes to extract instead of the pack's.
  std::map<std::uint32_t, std::vector<std::uint8_t>> Records;
};

struct TCarriedTexts {
  std::vector<TCarriedLine> Lines;  // in increasing Index order
};

struct TCarryPlan {
  // By source, as the run names it (the list or the item comparator).
  std::map<std::string, TCarriedImages> Images;
  std::map<std::string, TCarriedTexts> Texts;
  // Filled by the extract handlers: the paths of the files written with carried work.
  std::set<std::string> FilesWithCarriedWork;
};
