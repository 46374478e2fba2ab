/*
 * Holds the rules that decide an edit. DecideEdit and TEditLedger cover a place changed by earlier
 * blocks of one replay, and the ledger records each written edit. DecideThreeWay weighs the
 * extracted base, the user's file, the game and what a replay last wrote.
 */
#include "app/core/EditLedger.h"

TEditDecision DecideEdit(const TEarlierEdit* Earlier, std::uint64_t Current, std::uint64_t New) {
  if (!Earlier) return New == Current ? edSame : edWrite;
  // Bringing back either side of the earlier change is no edit even when Current differs. Anything
  // else conflicts, and is not recorded.
  if (New == Earlier->Now || New == Earlier->Before) return edSame;
  return edConflict;
}

TEditDecision TEditLedger::Weigh(const std::string& File, std::int64_t At, std::uint64_t Current,
                                 std::uint64_t New, const std::string& By, std::string* EarlierBy) {
  auto Found = Changes.find({File, At});
  const TEarlierEdit* Earlier = Found == Changes.end() ? nullptr : &Found->second;
  const TEditDecision Decision = DecideEdit(Earlier, Current, New);
  if (Decision == edWrite) Changes[{File, At}] = {Current, New, By};
  if (Decision == edConflict && EarlierBy) *EarlierBy = Earlier->By;
  return Decision;
}

TThreeWay DecideThreeWay(std::uint64_t Base, std::uint64_t Ours, std::uint64_t Theirs,
                         const std::uint64_t* Written) {
  const bool WeWroteIt = Written && Theirs == *Written;
  if (Ours == Theirs) return twNoEdit;
  if (Ours == Base) {
    // An edit taken back after a replay put it in: the extracted version goes back.
    if (WeWroteIt) return twEdit;
    return Theirs == Base ? twNoEdit : twGameChanged;
  }
  // Example: Base 1, Ours 2, Theirs 3 gives twConflict, but twEdit when Written points to 3.
  return Theirs == Base || WeWroteIt ? twEdit : twConflict;
}
