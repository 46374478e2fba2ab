// Extracting an updated game while carrying the edited pictures of an earlier extraction over,
// run through the command-line tool on a small game whose records are each one colour, so that
// a record tells which image it is and whether a picture's edit is in it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "platform/Png.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t RecordSize = 128 * 256;  // depth 4
constexpr std::size_t FirstRecord = 32 + 64;   // header, one 16-colour palette
constexpr std::size_t PaintedBytes = 512;      // four rows of a 4-bit record

// A record filled with colour Fill (1 to 9) in both nibbles; Fill 11 to 19: an 8-bit record
// filled with FillByte(Fill - 10).
char FillByte(int Fill) { return static_cast<char>(0x11 * Fill); }
std::size_t SizeOf(int Fill) { return Fill >= 10 ? 2 * RecordSize : RecordSize; }
std::string RecordOf(int Fill) { return std::string(SizeOf(Fill), FillByte(Fill % 10)); }

std::string Hex4(int I) {
  char Text[8];
  std::snprintf(Text, sizeof Text, "%04X", I);
  return Text;
}

class CarryPictures : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::string G(const std::string& Name) const { return Dir.Path("game/" + Name); }

  void SetUp() override { fs::create_directories(G("")); }

  // The game's pack of one record per fill, with a 16-colour palette of distinct colours.
  void MakeGame(const std::vector<int>& Fills) {
    std::string Pack(32, '\0');
    Pack[0] = 1;
    Pack[8] = static_cast<char>(Fills.size());
    Pack[16] = 32;
    Pack[24] = static_cast<char>(FirstRecord);
    for (int I = 0; I < 16; ++I) Pack += std::string{char(I * 16), char(255 - I * 16), 0, 0};
    std::string List = G("menu.pak") + "\n";
    for (int Fill : Fills) {
      Pack += RecordOf(Fill);
      List += Fill >= 10 ? "8\n" : "4\n";
    }
    WriteFile(G("menu.pak"), Pack);
    WriteFile(G("menu.irl"), List);
    Game = Fills;
  }
  std::vector<int> Game;  // the fills of the game's records now
  std::string Record(std::size_t I) const {
    std::size_t At = FirstRecord;
    for (std::size_t K = 0; K < I; ++K) At += SizeOf(Game[K]);
    return ReadFile(G("menu.pak")).substr(At, SizeOf(Game[I]));
  }
};

std::string PictureIn(const std::string& Dir, int I, bool Png) {
  return Dir + "/menu_" + Hex4(I) + (Png ? ".png" : ".bmp");
}

// The artist paints the first four rows of a picture with colour index Colour; Colour -1 saves
// a bitmap a pixel narrower (its rows keep their size), which a replay refuses.
void Paint(const std::string& Picture, int Colour) {
  std::string Bytes = ReadFile(Picture);
  if (Colour < 0) {
    Bytes[18] = static_cast<char>(255);
    Bytes[19] = 0;
    WriteFile(Picture, Bytes);
    return;
  }
  if (Picture.size() > 4 && Picture.substr(Picture.size() - 4) == ".png") {
    const TPicture Decoded =
        DecodePng(reinterpret_cast<const std::uint8_t*>(Bytes.data()), Bytes.size(), Picture);
    ASSERT_TRUE(Decoded.Indexed());
    std::vector<std::uint8_t> Rows(128 * 256);
    for (std::size_t P = 0; P < Decoded.Pixels.size(); P += 2) {
      const bool Painted = P < 4 * 256;
      const int Left = Painted ? Colour : Decoded.Pixels[P];
      const int Right = Painted ? Colour : Decoded.Pixels[P + 1];
      Rows[P / 2] = static_cast<std::uint8_t>(Left << 4 | Right);
    }
    const std::vector<std::uint8_t> Png =
        EncodeIndexedPng(256, 256, 4, Rows.data(), 128, Decoded.Colours);
    WriteFile(Picture, std::string(Png.begin(), Png.end()));
    return;
  }
  const std::size_t Pixels =
      static_cast<unsigned char>(Bytes[10]) | static_cast<unsigned char>(Bytes[11]) << 8;
  for (std::size_t At = Pixels; At < Pixels + PaintedBytes; ++At) Bytes[At] = FillByte(Colour);
  WriteFile(Picture, Bytes);
}

// Where a record differs from one of Fill painted with Colour, or -1 when it is exactly that.
long long EditMismatch(const std::string& Record, int Fill, int Colour) {
  const std::size_t Painted =
      static_cast<std::size_t>(std::count(Record.begin(), Record.end(), FillByte(Colour)));
  if (Painted != PaintedBytes) return -2;
  for (std::size_t At = 0; At < Record.size(); ++At)
    if (Record[At] != FillByte(Colour) && Record[At] != FillByte(Fill))
      return static_cast<long long>(At);
  return -1;
}

TEST_F(CarryPictures, EditsFollowTheirRecordsIntoTheUpdatedGame) {
  struct TCase {
    const char* Name;
    std::vector<int> Before, After;          // the records' fills before and after the update
    std::vector<std::pair<int, int>> Edits;  // picture, colour painted
    bool Png;                                // --image-format png --palette 16:0
    int Status;
    // Per record of the updated game: 'g' the game's record, or the digit of the picture
    // whose edit it holds after a replay of the new extraction.
    const char* Records;
    std::vector<int> Kept;  // pictures kept as .before-update
    const char* Says;       // in the review file
  };
  const std::vector<TCase> Cases = {
      {"the update kept the edited record and changed one nobody edited",
       {1, 2, 3, 4},
       {1, 2, 3, 5},
       {{1, 0}},
       false,
       0,
       "g1gg",
       {},
       "Pictures: 1 edited picture carried (0 to another number), 0 kept"},
      {"images inserted before the edited ones",
       {1, 2, 3, 4},
       {6, 7, 1, 2, 3, 4},
       {{1, 0}, {3, 15}},
       false,
       0,
       "ggg1g3",
       {},
       "menu_0001.bmp: carried to menu_0003.bmp: the game moved the picture"},
      {"an image removed before the edited one",
       {1, 2, 3, 4},
       {2, 3, 4},
       {{2, 0}},
       false,
       0,
       "g2g",
       {},
       "menu_0002.bmp: carried to menu_0001.bmp: the game moved the picture"},
      {"an image of another depth inserted where an unedited picture the game changed was",
       {1, 2, 3},
       {1, 2, 15, 7},
       {{1, 0}},
       false,
       0,
       "g1gg",
       {},
       "Pictures: 1 edited picture carried (0 to another number), 0 kept"},
      {"the game changed the edited record",
       {1, 2, 3, 4},
       {1, 2, 7, 4},
       {{2, 0}, {1, 15}},
       false,
       1,
       "g1gg",
       {2},
       "menu_0002.bmp: the game changed image record 2 of"},
      {"the game removed the edited record",
       {1, 2, 3, 4},
       {1, 2, 3},
       {{3, 0}},
       false,
       1,
       "ggg",
       {3},
       "menu_0003.bmp: the game removed image record 3 of"},
      // Two records held one content: the one the update kept keeps its own edit, the other
      // cannot tell where it went (never onto its twin) and is kept for redoing.
      {"the update changed one of two records of one content",
       {1, 1, 2},
       {3, 1, 2},
       {{0, 0}, {1, 15}},
       false,
       1,
       "g1g",
       {0},
       "menu_0000.bmp: the game changed image record 0 of"},
      {"a picture a replay would refuse",
       {1, 2},
       {1, 2},
       {{1, -1}},
       false,
       1,
       "gg",
       {},
       "narrower than its 256-pixel image record, left unchanged; its edit was not carried over"},
      {"PNG pictures in the colours of a palette",
       {1, 2, 3},
       {5, 1, 2, 3},
       {{1, 0}},
       true,
       0,
       "gg1g",
       {},
       "menu_0001.png: carried to menu_0002.png"},
  };
  for (const TCase& Case : Cases)
    for (const bool InPlace : {false, true}) {
      SCOPED_TRACE(std::string(Case.Name) + (InPlace ? ", in place" : ", into a new folder"));
      fs::remove_all(Dir.Path("old"));
      fs::remove_all(Dir.Path("new"));
      const std::string Old = Dir.Path("old"), New = InPlace ? Old : Dir.Path("new");
      const std::string Format = Case.Png ? " --image-format png --palette 16:0" : "";
      MakeGame(Case.Before);
      ASSERT_EQ(RunCli("extract -q -o " + Old + Format + " " + G("menu.irl")).Status, 0);
      std::vector<std::string> Edited(Case.Before.size());
      for (const auto& [Picture, Colour] : Case.Edits) {
        Paint(PictureIn(Old, Picture, Case.Png), Colour);
        Edited[static_cast<std::size_t>(Picture)] = ReadFile(PictureIn(Old, Picture, Case.Png));
      }
      MakeGame(Case.After);
      const std::string Updated = ReadFile(G("menu.pak"));

      const TCliResult Carry =
          RunCli("extract -o " + New + Format + " --carry-from " + Old + " " + G("menu.irl"));
      EXPECT_EQ(Carry.Status, Case.Status) << Carry.Output;
      EXPECT_EQ(ReadFile(G("menu.pak")), Updated) << "an extraction wrote into the pack";
      const std::string Review = ReadFile(New + "/carry-review.txt");
      EXPECT_NE(Review.find(Case.Says), std::string::npos) << Review;
      for (int Picture : Case.Kept) {
        const std::string Kept =
            New + "/menu_" + Hex4(Picture) + ".before-update" + (Case.Png ? ".png" : ".bmp");
        ASSERT_TRUE(fs::exists(Kept)) << Kept << "\n" << Carry.Output;
        EXPECT_EQ(ReadFile(Kept), Edited[static_cast<std::size_t>(Picture)]) << Kept;
      }

      // The new extraction's log puts the carried edits into the updated pack.
      const TCliResult Replay = RunCli("replay " + New + "/result.log");
      EXPECT_EQ(Replay.Status, 0) << Replay.Output;
      for (std::size_t J = 0; J < Case.After.size(); ++J) {
        SCOPED_TRACE("record " + std::to_string(J));
        const std::string Now = Record(J);
        if (Case.Records[J] == 'g') {
          EXPECT_EQ(Now, RecordOf(Case.After[J])) << Replay.Output;
          continue;
        }
        const int From = Case.Records[J] - '0';
        int Colour = -1;
        for (const auto& [Picture, Painted] : Case.Edits)
          if (Picture == From) Colour = Painted;
        EXPECT_EQ(EditMismatch(Now, Case.After[J], Colour), -1) << Replay.Output;
        EXPECT_EQ(ReadFile(PictureIn(New, static_cast<int>(J), Case.Png)),
                  Edited[static_cast<std::size_t>(From)]);
      }
    }
}

TEST_F(CarryPictures, AnExtractionWithoutABaseCarriesNothingAndSaysSo) {
  MakeGame({1, 2});
  const std::string Old = Dir.Path("old");
  ASSERT_EQ(RunCli("extract -q -o " + Old + " " + G("menu.irl")).Status, 0);
  fs::remove(Old + "/.brindlecast/result.log.base");
  Paint(PictureIn(Old, 1, false), 0);
  MakeGame({1, 2, 3});
  const TCliResult Carry =
      RunCli("extract -o " + Dir.Path("new") + " --carry-from " + Old + " " + G("menu.irl"));
  EXPECT_EQ(Carry.Status, 1) << Carry.Output;
  EXPECT_NE(Carry.Output.find("was extracted before extractions recorded what they took"),
            std::string::npos)
      << Carry.Output;
  EXPECT_NE(Carry.Output.find("0 edited pictures carried"), std::string::npos) << Carry.Output;
  const TCliResult Replay = RunCli("replay " + Dir.Path("new/result.log"));
  EXPECT_EQ(Record(1), RecordOf(2)) << Replay.Output;
}

}  // namespace
