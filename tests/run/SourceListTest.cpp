/*
 * Tests TSourceList's adding, gathering, removing and clearing. Each add is a BeginAdd/FinishAdd
 * pair, and a null choice stands for a cancelled add. The tests show that an add in another format
 * empties the list first, that a project list replaces the list even in the same format, and that
 * duplicate entries are kept. They also check the button flags, SourceFormat, ListGathered and
 * Current after each step, including after a failed project-list read.
 */
#include <gtest/gtest.h>

#include "app/core/SourceList.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {
// AllOff is the value-initialised button state, which a new list is expected to have.
const TListButtons AllOn{true, true, true, true};
const TListButtons AllOff{};

// In these tests the filter number picks the format: 1 gives sfImageList, 2 sfItemComparator and 3
// sfProjectList.
TAddChoice Choice(int Filter, std::vector<std::string> Files) { return {Filter, std::move(Files)}; }

// FinishAdd must follow a BeginAdd; passing nullptr plays a cancelled add.
void Add(TSourceList& List, const TAddChoice* C) {
  List.BeginAdd();
  List.FinishAdd(C);
}

TEST(SourceList, AddingAnotherFormatEmptiesTheListAndDuplicatesStay) {
  TSourceList List;
  EXPECT_EQ(List.SourceFormat, sfNone);
  EXPECT_EQ(List.Buttons, AllOff);
  TAddChoice Irl = Choice(1, {"/g/a.irl", "/g/b.irl"});
  Add(List, &Irl);
  // Adding the same two files again gives four entries, because entries are not deduplicated.
  Add(List, &Irl);
  EXPECT_EQ(List.Entries.size(), 4u);
  EXPECT_EQ(List.SourceFormat, sfImageList);
  EXPECT_EQ(List.Buttons, AllOn);
  TAddChoice Itm = Choice(2, {"/g/c.itm"});
  // The item comparator choice replaces both image-list entries instead of joining them.
  Add(List, &Itm);
  EXPECT_EQ(List.Entries, std::vector<std::string>{"/g/c.itm"});
  EXPECT_EQ(List.SourceFormat, sfItemComparator);
}

TEST(SourceList, CancelledAddLeavesTheListButDisablesUntilEntriesExist) {
  TSourceList List;
  Add(List, nullptr);
  EXPECT_EQ(List.Buttons, AllOff);
  EXPECT_EQ(List.SourceFormat, sfNone);
  TAddChoice Irl = Choice(1, {"/g/a.irl"});
  Add(List, &Irl);
  // A cancelled add after a real one keeps the single entry and leaves the buttons on.
  Add(List, nullptr);
  EXPECT_EQ(List.Entries.size(), 1u);
  EXPECT_EQ(List.Buttons, AllOn);
}

TEST(SourceList, ProjectListRoundTripAndFirstFileOnly) {
  TTempDir Dir;
  TSourceList List;
  TAddChoice Logs = Choice(4, {"/out/a.log", "/out/b.log", "/out/a.log"});
  Add(List, &Logs);
  List.SaveList(Dir.Path("p.lst"));
  EXPECT_EQ(ReadFile(Dir.Path("p.lst")), "/out/a.log\r\n/out/b.log\r\n/out/a.log\r\n");
  WriteFile(Dir.Path("q.lst"), "/other.log");  // last line without a line end
  TAddChoice Lists = Choice(3, {Dir.Path("p.lst"), Dir.Path("q.lst")});
  // Only the first chosen list file is read: q.lst's "/other.log" does not appear.
  Add(List, &Lists);
  EXPECT_EQ(List.SourceFormat, sfProjectList);
  EXPECT_EQ(List.Entries, (std::vector<std::string>{"/out/a.log", "/out/b.log", "/out/a.log"}));
  // Adding a project list again replaces, even in the same format.
  TAddChoice Other = Choice(3, {Dir.Path("q.lst")});
  // q.lst has no final line end, yet its last line is still read as an entry.
  Add(List, &Other);
  EXPECT_EQ(List.Entries, std::vector<std::string>{"/other.log"});
}

TEST(SourceList, EmptyProjectListLeavesButtonsOffAndUnreadableOneFails) {
  TTempDir Dir;
  WriteFile(Dir.Path("empty.lst"), "");
  TSourceList List;
  TAddChoice Empty = Choice(3, {Dir.Path("empty.lst")});
  // An empty project list gives no entries, so no button comes on.
  Add(List, &Empty);
  EXPECT_TRUE(List.Entries.empty());
  EXPECT_EQ(List.Buttons, AllOff);
  TAddChoice Irl = Choice(1, {"/g/a.irl"});
  Add(List, &Irl);
  TAddChoice Missing = Choice(3, {Dir.Path("missing.lst")});
  List.BeginAdd();
  // The failed read has already emptied the image-list entries and switched the format, leaving
  // Process off but ClearAll on.
  EXPECT_THROW(List.FinishAdd(&Missing), EFOpenError);
  EXPECT_TRUE(List.Entries.empty());
  EXPECT_EQ(List.SourceFormat, sfProjectList);
  EXPECT_FALSE(List.Buttons.Process);
  EXPECT_TRUE(List.Buttons.ClearAll);
  // A failed read of a project list keeps a list that already holds project-list entries.
  WriteFile(Dir.Path("good.lst"), "/out/a.log\n");
  TAddChoice Good = Choice(3, {Dir.Path("good.lst")});
  Add(List, &Good);
  List.BeginAdd();
  EXPECT_THROW(List.FinishAdd(&Missing), EFOpenError);
  EXPECT_EQ(List.Entries, std::vector<std::string>{"/out/a.log"});
}

TEST(SourceList, AddAfterAGatheringStartsEmptyEvenWhenCancelled) {
  TSourceList List;
  List.BeginGather();
  std::vector<std::string> Found{"/g/sub/b.irl", "/g/a.irl"};
  List.FinishGather(&Found, sfImageList);
  EXPECT_TRUE(List.ListGathered);
  Add(List, nullptr);
  EXPECT_TRUE(List.Entries.empty());
  EXPECT_FALSE(List.ListGathered);
}

TEST(SourceList, RemoveKeepsOrderAndMovesTheFocusToTheLastEntry) {
  TSourceList List;
  TAddChoice Five = Choice(1, {"1", "2", "3", "4", "5"});
  Add(List, &Five);
  // Indices refer to the list before removal: removing 1, 2 and 4 from "1".."5" leaves "1" and
  // "4", and Current becomes 1, the last index.
  List.Remove({1, 2, 4});
  EXPECT_EQ(List.Entries, (std::vector<std::string>{"1", "4"}));
  EXPECT_EQ(List.Current, 1);
  List.Current = 0;
  // An empty removal still moves the focus from 0 to the last entry, index 1.
  List.Remove({});
  EXPECT_EQ(List.Entries.size(), 2u);
  EXPECT_EQ(List.Current, 1);
  List.Remove({0, 1});
  // Removing every entry leaves no last entry, so Current is -1.
  EXPECT_EQ(List.Current, -1);
  EXPECT_EQ(List.Buttons, AllOff);
}

TEST(SourceList, ClearAllKeepsFormatAndGatheredFlag) {
  TSourceList List;
  std::vector<std::string> Found{"/g/a.itm"};
  List.BeginGather();
  List.FinishGather(&Found, sfItemComparator);
  // ClearAll drops the entries and turns the buttons off, but keeps the format and the gathered
  // flag.
  List.ClearAll();
  EXPECT_TRUE(List.Entries.empty());
  EXPECT_EQ(List.Buttons, AllOff);
  EXPECT_EQ(List.SourceFormat, sfItemComparator);
  EXPECT_TRUE(List.ListGathered);
}
}  // namespace
