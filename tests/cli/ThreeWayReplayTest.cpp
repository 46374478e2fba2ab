// A replay weighs each picture and translation line three ways: as extracted, as the user's
// file has it, as the game has it now. Run through the command-line tool, as a user would,
// on a small game that an "update" changes after extraction.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int Images = 4;
constexpr std::size_t RecordSize = 128 * 256;  // depth 4
constexpr std::size_t FirstRecord = 32 + 64;   // header, one 16-colour palette

class ThreeWay : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::string G(const std::string& Name) const { return Dir.Path("game/" + Name); }
  std::string O(const std::string& Name) const { return Dir.Path("out/" + Name); }
  std::string T(const std::string& Name) const { return Dir.Path("texts/" + Name); }

  void SetUp() override {
    fs::create_directories(G(""));
    std::string Pack(32, '\0');
    Pack[0] = 1;  // one 16-colour palette
    Pack[8] = Images;
    Pack[16] = 32;
    Pack[24] = static_cast<char>(FirstRecord);
    for (int I = 0; I < 16; ++I) Pack += std::string{char(I * 16), char(255 - I * 16), 0, 0};
    for (int I = 0; I < Images; ++I) Pack += std::string(RecordSize, char(0x11 * (I + 1)));
    WriteFile(G("menu.pak"), Pack);
    WriteFile(G("menu.irl"), G("menu.pak") + "\n4\n4\n4\n4\n");
    WriteFile(G("ref.txt"), ";notes\nOne\nTwo\nThree\nFour\n");
    WriteFile(G("tr.txt"), ";notes\nEins\nZwei\nDrei\nVier\n");
    WriteFile(G("game.itm"), G("ref.txt") + "\n" + G("tr.txt") + "\n");
    ASSERT_EQ(RunCli("extract -q -o " + O("") + " " + G("menu.irl")).Status, 0);
    ASSERT_EQ(RunCli("extract -q -o " + T("") + " " + G("game.itm")).Status, 0);
    Extracted = ReadFile(G("menu.pak"));
  }

  std::string Extracted;  // the pack as extracted
  std::string Record(int I) const {
    return ReadFile(G("menu.pak")).substr(FirstRecord + I * RecordSize, RecordSize);
  }
  std::string ExtractedRecord(int I) const {
    return Extracted.substr(FirstRecord + I * RecordSize, RecordSize);
  }
  // The artist paints the first rows of picture I with colour Colour.
  void Paint(const std::string& Picture, char Colour) {
    std::string Bytes = ReadFile(Picture);
    const std::size_t Pixels =
        static_cast<unsigned char>(Bytes[10]) | static_cast<unsigned char>(Bytes[11]) << 8;
    for (std::size_t At = Pixels; At < Pixels + 512; ++At) Bytes[At] = Colour;
    WriteFile(Picture, Bytes);
  }
  // The game's updater changes record I.
  void GameChangesRecord(int I) {
    std::string Pack = ReadFile(G("menu.pak"));
    for (std::size_t At = 0; At < 100; ++At) Pack[FirstRecord + I * RecordSize + 5000 + At] = 0x77;
    WriteFile(G("menu.pak"), Pack);
  }
  std::string Picture(int I) const { return O("menu_000" + std::to_string(I) + ".bmp"); }
  // Line Pair (1-based) of the pair file becomes Text.
  void EditPair(int Pair, const std::string& Text) {
    std::string Bytes = ReadFile(T("complete.txt"));
    std::vector<std::string> Lines;
    for (std::size_t Start = 0, End; (End = Bytes.find("\r\n", Start)) != std::string::npos;
         Start = End + 2)
      Lines.push_back(Bytes.substr(Start, End - Start));
    Lines[static_cast<std::size_t>(2 * Pair - 1)] = Text;
    std::string Out;
    for (const std::string& L : Lines) Out += L + "\r\n";
    WriteFile(T("complete.txt"), Out);
  }
};

TEST_F(ThreeWay, PicturesTellEditsFromGameChanges) {
  struct TCase {
    const char* Name;
    std::vector<int> Edited, GameChanged;
    bool OldLog;  // extracted before bases were kept
    int Status;
    // Per record: 'e' the edit, 'g' the game's change, 'x' as extracted.
    const char* Records;
    const char* Says;
  };
  const std::vector<TCase> Cases = {
      {"nothing edited, nothing changed", {}, {}, false, 0, "xxxx", "Nothing was put back"},
      {"an update of pictures nobody edited stays",
       {1},
       {2, 3},
       false,
       0,
       "xegg",
       "kept the game's own change of 2 pictures not edited since extraction (menu_0002.bmp, "
       "menu_0003.bmp)"},
      {"an edit of a picture the game changed too is a conflict",
       {1, 3},
       {3},
       false,
       1,
       "xexg",
       "menu_0003.bmp: the game changed image record 3 of"},
      {"a log without a base replays as before",
       {1},
       {2},
       true,
       0,
       "xexx",
       "changes the game made since extraction cannot be told from edits"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(G("menu.pak"), Extracted);
    ASSERT_EQ(RunCli("extract -q -o " + O("") + " " + G("menu.irl")).Status, 0);
    if (Case.OldLog) fs::remove(O(".brindlecast/result.log.base"));
    for (int I : Case.Edited) Paint(Picture(I), 0x00);
    for (int I : Case.GameChanged) GameChangesRecord(I);
    std::vector<std::string> Game(Images);
    for (int I = 0; I < Images; ++I) Game[I] = Record(I);

    const TCliResult Check = RunCli("replay --dry-run " + O("result.log"));
    const TCliResult Replay = RunCli("replay " + O("result.log"));
    EXPECT_EQ(Check.Status, Case.Status) << Check.Output;
    EXPECT_EQ(Replay.Status, Case.Status) << Replay.Output;
    EXPECT_NE(Replay.Output.find(Case.Says), std::string::npos) << Replay.Output;
    for (int I = 0; I < Images; ++I) {
      SCOPED_TRACE("record " + std::to_string(I));
      switch (Case.Records[I]) {
        case 'x':
          EXPECT_EQ(Record(I), ExtractedRecord(I));
          break;
        case 'g':
          EXPECT_EQ(Record(I), Game[I]);
          EXPECT_NE(Record(I), ExtractedRecord(I));
          break;
        case 'e':
          EXPECT_NE(Record(I), Game[I]);
          EXPECT_NE(Record(I), ExtractedRecord(I));
          break;
      }
    }
  }
}

TEST_F(ThreeWay, AnEditTakenBackAfterAReplayGoesBack) {
  const std::string Unedited = ReadFile(Picture(1));
  Paint(Picture(1), 0x00);
  ASSERT_EQ(RunCli("replay " + O("result.log")).Status, 0);
  ASSERT_NE(Record(1), ExtractedRecord(1));
  // A second replay of the same edit writes nothing; taking the edit back puts back the
  // record as extracted, though the game no longer holds it.
  EXPECT_NE(RunCli("replay " + O("result.log")).Output.find("Nothing was put back"),
            std::string::npos);
  WriteFile(Picture(1), Unedited);
  const TCliResult Back = RunCli("replay " + O("result.log"));
  EXPECT_EQ(Back.Status, 0) << Back.Output;
  EXPECT_EQ(Record(1), ExtractedRecord(1)) << Back.Output;
}

TEST_F(ThreeWay, AnUndoForgetsWhatTheUndoneReplayWrote) {
  const std::string Unedited = ReadFile(Picture(1));
  Paint(Picture(1), 0x33);
  ASSERT_EQ(RunCli("replay " + O("result.log")).Status, 0);
  const std::string First = Record(1);
  Paint(Picture(1), 0x55);
  ASSERT_EQ(RunCli("replay " + O("result.log")).Status, 0);
  const std::string Second = Record(1);
  ASSERT_EQ(RunCli("undo " + O("result.log")).Status, 0);
  ASSERT_EQ(Record(1), First);
  // The game holds the first replay's edit again: the second edit goes in anew, no conflict.
  const TCliResult Again = RunCli("replay " + O("result.log"));
  EXPECT_EQ(Again.Status, 0) << Again.Output;
  EXPECT_EQ(Record(1), Second);
  // Undone once more, then taken back: the record as extracted goes back.
  ASSERT_EQ(RunCli("undo " + O("result.log")).Status, 0);
  WriteFile(Picture(1), Unedited);
  const TCliResult Back = RunCli("replay " + O("result.log"));
  EXPECT_EQ(Back.Status, 0) << Back.Output;
  EXPECT_EQ(Record(1), ExtractedRecord(1)) << Back.Output;
}

TEST_F(ThreeWay, AnEntryOfAPoFileFollowsItsTextAfterTheGameInsertedLines) {
  ASSERT_EQ(RunCli("extract -q --text-format po -o " + Dir.Path("po") + " " + G("game.itm")).Status,
            0);
  std::string Po = ReadFile(Dir.Path("po/complete.po"));
  Po.replace(Po.find("msgstr \"Zwei\""), 13, "msgstr \"ZWEI\"");
  WriteFile(Dir.Path("po/complete.po"), Po);
  // The update inserts a line at the top; nothing the translator edited changed.
  WriteFile(G("ref.txt"), ";notes\nZero\nOne\nTwo\nThree\nFour\n");
  WriteFile(G("tr.txt"), ";notes\nNull\nEins\nZwei\nDrei\nVier\n");
  const TCliResult Replay = RunCli("replay " + Dir.Path("po/result.log"));
  EXPECT_EQ(Replay.Status, 0) << Replay.Output;
  EXPECT_EQ(ReadFile(G("tr.txt")), ";notes\r\nNull\r\nEins\r\nZWEI\r\nDrei\r\nVier\r\n")
      << Replay.Output;
}

TEST_F(ThreeWay, AnEmptiedPoEntryIsNoEditToCarry) {
  ASSERT_EQ(RunCli("extract -q --text-format po -o " + Dir.Path("po") + " " + G("game.itm")).Status,
            0);
  std::string Po = ReadFile(Dir.Path("po/complete.po"));
  Po.replace(Po.find("msgstr \"Drei\""), 13, "msgstr \"\"");
  WriteFile(Dir.Path("po/complete.po"), Po);
  WriteFile(G("ref.txt"), ";notes\nZero\nOne\nTwo\nThree\nFour\n");
  WriteFile(G("tr.txt"), ";notes\nNull\nEins\nZwei\nDrei\nVier\n");
  const TCliResult Carry = RunCli("extract -o " + Dir.Path("v2") + " --carry-from " +
                                  Dir.Path("po") + " " + G("game.itm"));
  EXPECT_NE(Carry.Output.find("0 edited translations carried"), std::string::npos) << Carry.Output;
  EXPECT_NE(ReadFile(Dir.Path("v2/complete.txt")).find("Three\r\nDrei\r\n"), std::string::npos);
}

TEST_F(ThreeWay, ACarriedTranslationIsCarriedAgainAtTheNextUpdate) {
  EditPair(2, "ZWEI");
  WriteFile(G("ref.txt"), ";notes\nZero\nOne\nTwo\nThree\nFour\n");
  WriteFile(G("tr.txt"), ";notes\nNull\nEins\nZwei\nDrei\nVier\n");
  ASSERT_EQ(
      RunCli("extract -q -o " + Dir.Path("v2") + " --carry-from " + T("") + " " + G("game.itm"))
          .Status,
      0);
  WriteFile(G("ref.txt"), ";notes\nZero\nOne\nTwo\nThree\nFour!\n");
  const TCliResult Again = RunCli("extract -o " + Dir.Path("v3") + " --carry-from " +
                                  Dir.Path("v2") + " " + G("game.itm"));
  EXPECT_NE(Again.Output.find("1 edited translation carried"), std::string::npos) << Again.Output;
  EXPECT_NE(ReadFile(Dir.Path("v3/complete.txt")).find("Two\r\nZWEI\r\n"), std::string::npos);
}

TEST_F(ThreeWay, TranslationLinesTellEditsFromGameChanges) {
  EditPair(1, "Uno");   // edited; the game keeps it
  EditPair(3, "Tres");  // edited; the game corrects it too: a conflict
  // The game's update corrects lines 3 and 4 (text lines 2 and 3) of its translation file.
  WriteFile(G("tr.txt"), ";notes\nEins\nZwei!\nDrei!\nVier\n");
  const TCliResult Replay = RunCli("replay " + T("result.log"));
  EXPECT_EQ(Replay.Status, 1) << Replay.Output;
  // (A replay writes the translation file's lines with CR LF.)
  EXPECT_EQ(ReadFile(G("tr.txt")), ";notes\r\nUno\r\nZwei!\r\nDrei!\r\nVier\r\n");
  EXPECT_NE(Replay.Output.find("complete.txt: the game changed line 4 of " + G("tr.txt")),
            std::string::npos)
      << Replay.Output;
  EXPECT_NE(Replay.Output.find("kept the game's own change of 1 translation line not edited "
                               "since extraction (line 3)"),
            std::string::npos)
      << Replay.Output;

  // Taken back after the replay: the extracted text goes back.
  EditPair(1, "One");
  EditPair(1, "Eins");
  EditPair(3, "Drei");
  const TCliResult Back = RunCli("replay " + T("result.log"));
  EXPECT_EQ(ReadFile(G("tr.txt")), ";notes\r\nEins\r\nZwei!\r\nDrei!\r\nVier\r\n") << Back.Output;
}

TEST_F(ThreeWay, ALogGoesWithItsFolder) {
  Paint(Picture(2), 0x00);
  // Moved: the log still names the old place, which no longer exists.
  fs::rename(O(""), Dir.Path("moved"));
  TCliResult Moved = RunCli("replay " + Dir.Path("moved/result.log"));
  EXPECT_EQ(Moved.Status, 0) << Moved.Output;
  EXPECT_NE(Moved.Output.find("result.log was written in " + Dir.Path("out") +
                              "; its files are read from " + Dir.Path("moved")),
            std::string::npos)
      << Moved.Output;
  EXPECT_NE(Record(2), ExtractedRecord(2));
  const std::string Edit = Record(2);
  // The progress of a moved text folder is counted from its own pair file.
  fs::rename(T(""), Dir.Path("texts-moved"));
  const TCliResult Stats = RunCli("stats " + Dir.Path("texts-moved/result.log"));
  EXPECT_EQ(Stats.Status, 0) << Stats.Output;
  fs::rename(Dir.Path("texts-moved"), T(""));
  ASSERT_EQ(RunCli("undo " + Dir.Path("moved/result.log")).Status, 0);
  EXPECT_EQ(ReadFile(G("menu.pak")), Extracted);

  // Copied: the copy's own pictures are read, not the original's.
  fs::rename(Dir.Path("moved"), O(""));
  fs::copy(O(""), Dir.Path("copy"), fs::copy_options::recursive);
  Paint(Picture(2), 0x33);  // the original changes; the copy holds the first edit
  Paint(Dir.Path("copy/menu_0001.bmp"), 0x00);
  ASSERT_EQ(RunCli("replay " + Dir.Path("copy/result.log")).Status, 0);
  EXPECT_NE(Record(1), ExtractedRecord(1));
  EXPECT_EQ(Record(2), Edit);
  // A picture the copy lacks is missing there, never taken from the original folder.
  fs::remove(Dir.Path("copy/menu_0002.bmp"));
  const TCliResult Without = RunCli("replay --dry-run " + Dir.Path("copy/result.log"));
  EXPECT_NE(Without.Output.find("menu_0002.bmp: missing"), std::string::npos) << Without.Output;
  ASSERT_EQ(RunCli("undo " + Dir.Path("copy/result.log")).Status, 0);

  // Nothing where the log is, nor where it was written: an error naming both.
  fs::create_directories(Dir.Path("lonely"));
  fs::copy_file(O("result.log"), Dir.Path("lonely/result.log"));
  fs::rename(O(""), Dir.Path("away"));
  const TCliResult Lonely = RunCli("replay " + Dir.Path("lonely/result.log"));
  EXPECT_EQ(Lonely.Status, 1) << Lonely.Output;
  EXPECT_NE(Lonely.Output.find("none of the 4 pictures of " + G("menu.irl") + " was found in " +
                               Dir.Path("lonely") + " nor in " + Dir.Path("out")),
            std::string::npos)
      << Lonely.Output;
  EXPECT_EQ(ReadFile(G("menu.pak")), Extracted);
}

TEST_F(ThreeWay, DamagedOrPlantedRecordsAreIgnoredAndSaid) {
  Paint(Picture(1), 0x00);
  GameChangesRecord(2);
  const std::string Base = O(".brindlecast/result.log.base");
  const std::string Saved = ReadFile(Base);
  struct TCase {
    const char* Name;
    std::function<void()> Plant;
    const char* Says;
  };
  const std::vector<TCase> Cases = {
      {"cut short", [&] { WriteFile(Base, Saved.substr(0, Saved.size() - 3)); }, "is damaged"},
      {"a count larger than the file",
       [&] {
         std::string B = Saved;
         B.replace(B.find("images 4"), 8, "images 9");
         WriteFile(Base, B);
       },
       "is damaged"},
      {"more blocks than any log has",
       [&] {
         std::string B = Saved.substr(0, Saved.find("blocks "));
         B += "blocks 200000\n";
         for (int I = 0; I < 200000; ++I) B += "none\n";
         WriteFile(Base, B);
       },
       "is damaged"},
      {"a link",
       [&] {
         fs::remove(Base);
         fs::create_symlink(G("menu.pak"), Base);
       },
       "symbolic link"},
      {"a directory",
       [&] {
         fs::remove(Base);
         fs::create_directory(Base);
       },
       Base.c_str()},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(G("menu.pak"), Extracted);
    GameChangesRecord(2);
    Case.Plant();
    const TCliResult Check = RunCli("replay --dry-run " + O("result.log"));
    EXPECT_NE(Check.Output.find(Case.Says), std::string::npos) << Check.Output;
    // Without the base the replay works as before: the game's change of picture 2 is not seen.
    EXPECT_NE(Check.Output.find("2 changed"), std::string::npos) << Check.Output;
    fs::remove_all(Base);
  }
}

TEST_F(ThreeWay, AnUndoNeedsNotTheReferenceFile) {
  // Paths in an item comparator are relative to the output directory.
  WriteFile(G("rel.itm"), "../game/ref.txt\n../game/tr.txt\n");
  const std::string Out = Dir.Path("rel");
  ASSERT_EQ(RunCli("extract -q -o " + Out + " " + G("rel.itm")).Status, 0);
  const std::string Before = ReadFile(G("tr.txt"));
  std::string Pairs = ReadFile(Out + "/complete.txt");
  Pairs.replace(Pairs.find("Eins"), 4, "Uno");
  WriteFile(Out + "/complete.txt", Pairs);
  ASSERT_EQ(RunCli("replay -o " + Out + " " + Out + "/result.log").Status, 0);
  ASSERT_NE(ReadFile(G("tr.txt")), Before);
  // The game's update removed the reference file: the replay's undo still puts back the
  // translation file it changed.
  fs::remove(G("ref.txt"));
  const TCliResult Undo = RunShell("cd " + Out + " && " + BRINDLECAST_CLI + " undo result.log");
  EXPECT_EQ(Undo.Status, 0) << Undo.Output;
  EXPECT_EQ(ReadFile(G("tr.txt")), Before);
}

}  // namespace
