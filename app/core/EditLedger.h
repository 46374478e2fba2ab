#pragma once
// The places a replay has changed so far, across all blocks of its log: a record of a pack or
// a line of a translation file, with what it held before the replay began, what the replay put
// there and which edited file brought it. An edit of a place an earlier block changed is no
// edit when it brings back either of those; any other edit of it is a conflict, and the place
// keeps the earlier edit. This is the one place where that rule is written.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

// What an edit of one place does.
enum TEditDecision : std::uint8_t {
  edWrite,     // a real edit: the place gets the new content
  edSame,      // nothing to write: the place holds it already, or it is an earlier block's base
  edConflict,  // a second, different edit of a place an earlier block changed
};

// An earlier change of a place by this replay.
struct TEarlierEdit {
  std::uint64_t Before = 0;  // fingerprint of the content before the replay
  std::uint64_t Now = 0;     // fingerprint of the content the replay put there
  std::string By;            // the edited file that brought it
};

// Contents are told apart by their ContentHash (platform/ContentHash.h).
// The rule, versions in and decision out: Earlier is the place's earlier change in this
// replay (null when none), Current the fingerprint of what the file holds now, New that of
// the edit.
TEditDecision DecideEdit(const TEarlierEdit* Earlier, std::uint64_t Current, std::uint64_t New);

class TEditLedger {
 public:
  // Decides an edit of place At of File (a resolved path) and, when it is written, records it
  // as brought by By. EarlierBy receives the file of the earlier edit on a conflict.
  TEditDecision Weigh(const std::string& File, std::int64_t At, std::uint64_t Current,
                      std::uint64_t New, const std::string& By, std::string* EarlierBy);
  // True when an earlier block of this replay changed place At of File.
  bool Knows(const std::string& File, std::int64_t At) const {
    return Changes.count({File, At}) != 0;
  }

 private:
  std::map<std::pair<std::string, std::int64_t>, TEarlierEdit> Changes;
};

// What the three versions of a place say about an edit: as extracted (Base), in the user's
// file (Ours) and in the game now (Theirs), by fingerprint; Written is what a replay of the
// same log last put there (null when none did).
enum TThreeWay : std::uint8_t {
  twEdit,         // the user's edit goes in
  twNoEdit,       // the user did not edit it: nothing to write
  twGameChanged,  // not edited, and the game changed it since: the game's version stays
  twConflict,     // edited, and the game changed it since too: left as the game has it
};
TThreeWay DecideThreeWay(std::uint64_t Base, std::uint64_t Ours, std::uint64_t Theirs,
                         const std::uint64_t* Written);
