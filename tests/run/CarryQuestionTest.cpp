// Extracting into a folder that holds an earlier extraction of the same sources asks whether
// to carry its edits over, and does what the answer says.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/BatchRun.h"
#include "app/core/Carry.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FirstRecord = 32 + 64;  // header, one 16-colour palette

struct TGame {
  TTempDir Dir;
  TRecordingView View;
  TRunContext Run{View};
  TSourceList List;

  TGame() {
    std::string Pack(32, '\0');
    Pack[0] = 1;
    Pack[8] = 2;
    Pack[16] = 32;
    Pack[24] = static_cast<char>(FirstRecord);
    for (int I = 0; I < 16; ++I) Pack += std::string{char(I * 16), char(I * 16), 0, 0};
    Pack += std::string(128 * 256, '\x11') + std::string(128 * 256, '\x22');
    WriteFile(Dir.Path("menu.pak"), Pack);
    WriteFile(Dir.Path("menu.irl"), Dir.Path("menu.pak") + "\n4\n4\n");
    List.SourceFormat = sfImageList;
    List.Entries = {Dir.Path("menu.irl")};
    fs::create_directories(Dir.Path("out"));
    View.ChosenDir = Dir.Path("out");
  }
  void Extract() {
    View.Results.clear();
    TBatchRun(Run).Execute(List);
  }
  std::string Picture() const { return Dir.Path("out/menu_0000.bmp"); }
};

TEST(CarryQuestion, AskedOnlyOverAnEarlierExtractionAndAnsweredAsSaid) {
  for (bool Yes : {false, true}) {
    SCOPED_TRACE(Yes ? "yes" : "no");
    TGame G;
    G.Extract();
    EXPECT_TRUE(G.View.Asked.empty()) << "nothing earlier to carry";
    std::string Edited = ReadFile(G.Picture());
    Edited[Edited.size() - 1] = '\x55';  // the artist's edit
    WriteFile(G.Picture(), Edited);

    G.View.Answer = Yes;
    G.Extract();
    ASSERT_EQ(G.View.Asked.size(), 1u);
    EXPECT_NE(G.View.Asked[0].find(G.Dir.Path("out") + " holds an earlier extraction"),
              std::string::npos);
    EXPECT_EQ(fs::exists(G.Dir.Path(std::string("out/") + CarryReviewName)), Yes);
    if (Yes) {
      EXPECT_EQ(ReadFile(G.Picture()), Edited) << "the edit was carried into the new picture";
      // The carried picture counts as edited: a plain extraction over it keeps it.
      G.View.Answer = false;
      G.Extract();
      EXPECT_EQ(ReadFile(G.Dir.Path("out/menu_0000.edited-2.bmp")), Edited);
    } else {
      EXPECT_NE(ReadFile(G.Picture()), Edited) << "the game's picture";
      EXPECT_EQ(ReadFile(G.Dir.Path("out/menu_0000.edited-1.bmp")), Edited);
    }
  }
}

}  // namespace
