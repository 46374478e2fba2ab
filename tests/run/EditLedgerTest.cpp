// The rule that decides an edit of one place of a game file, against what earlier blocks of
// the same replay did to it.
#include <gtest/gtest.h>

#include "app/core/EditLedger.h"

TEST(EditLedger, DecidesEachEditFromItsVersions) {
  struct TCase {
    const char* Name;
    bool Earlier;  // an earlier block changed the place from 1 to 2
    std::uint64_t Current, New;
    TEditDecision Expected;
  };
  for (const TCase& C : std::initializer_list<TCase>{
           {"unedited", false, 1, 1, edSame},
           {"edited", false, 1, 5, edWrite},
           {"the same edit again", true, 2, 2, edSame},
           {"an unedited copy of a changed place", true, 2, 1, edSame},
           {"a second, different edit", true, 2, 7, edConflict},
           {"a check, where the earlier edit is not on disk", true, 1, 2, edSame},
           {"a check's different edit", true, 1, 7, edConflict},
       }) {
    const TEarlierEdit Earlier{1, 2, "a.bmp"};
    EXPECT_EQ(DecideEdit(C.Earlier ? &Earlier : nullptr, C.Current, C.New), C.Expected) << C.Name;
  }
}

TEST(EditLedger, RemembersWrittenEditsPerFileAndPlace) {
  TEditLedger Ledger;
  std::string By;
  EXPECT_EQ(Ledger.Weigh("/p", 32, 1, 2, "a.bmp", &By), edWrite);
  EXPECT_EQ(Ledger.Weigh("/p", 32, 2, 3, "b.bmp", &By), edConflict);
  EXPECT_EQ(By, "a.bmp");
  EXPECT_EQ(Ledger.Weigh("/p", 32, 2, 1, "c.bmp", &By), edSame) << "back to the base";
  EXPECT_EQ(Ledger.Weigh("/p", 64, 1, 3, "b.bmp", &By), edWrite) << "another place";
  EXPECT_EQ(Ledger.Weigh("/q", 32, 1, 3, "b.bmp", &By), edWrite) << "another file";
}

TEST(EditLedger, WeighsThreeVersionsOfAPlace) {
  // Versions by fingerprint: 1 as extracted, 2 and 3 other contents; Written is what a replay of
  // the same log last put there.
  struct TCase {
    const char* Name;
    std::uint64_t Base, Ours, Theirs;
    std::uint64_t Written;  // 0: no replay wrote there
    TThreeWay Expected;
  };
  for (const TCase& C : std::initializer_list<TCase>{
           {"nothing changed", 1, 1, 1, 0, twNoEdit},
           {"an edit", 1, 2, 1, 0, twEdit},
           {"an edit already in", 1, 2, 2, 2, twNoEdit},
           {"the game changed what nobody edited", 1, 1, 3, 0, twGameChanged},
           {"the game changed what was edited", 1, 2, 3, 0, twConflict},
           {"the game made the same change as the edit", 1, 2, 2, 0, twNoEdit},
           {"an edit taken back after a replay", 1, 1, 2, 2, twEdit},
           {"an edit changed after a replay", 1, 3, 2, 2, twEdit},
           {"the game changed a place after a replay", 1, 1, 3, 2, twGameChanged},
           {"the game changed a replayed place, edited again", 1, 4, 3, 2, twConflict},
       }) {
    const std::uint64_t* Written = C.Written != 0 ? &C.Written : nullptr;
    EXPECT_EQ(DecideThreeWay(C.Base, C.Ours, C.Theirs, Written), C.Expected) << C.Name;
  }
}
