// An extraction of an updated game carries the translator's edits of an earlier extraction
// over: run through the command-line tool on a small game that an update changes, then the new
// extraction replayed into the game.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Drops every carriage return, so a replayed file compares with the expected text whatever line
// endings the replay wrote.
std::string WithoutCr(std::string Text) {
  Text.erase(std::remove(Text.begin(), Text.end(), '\r'), Text.end());
  return Text;
}

// Replaces the one occurrence of From in the file at Path by To.
void ReplaceOnce(const std::string& Path, const std::string& From, const std::string& To) {
  std::string Bytes = ReadFile(Path);
  const std::size_t At = Bytes.find(From);
  // From must be found, and must not occur again from the next byte on, so overlapping occurrences
  // also count. A failed ASSERT returns from this helper only: the calling test goes on with the
  // failure recorded and the file left unwritten.
  ASSERT_NE(At, std::string::npos) << From << " not in " << Path << ":\n" << Bytes;
  ASSERT_EQ(Bytes.find(From, At + 1), std::string::npos) << From << " twice in " << Path;
  WriteFile(Path, Bytes.replace(At, From.size(), To));
}

// The game before its update: a first ";notes" line, then five references, each on the same line
// as its translation below.
const std::string OldReference = ";notes\nOne\nTwo\nThree\nFour\nFive\n";
const std::string OldTranslation = ";notes\nEins\nZwei\nDrei\nVier\nFuenf\n";

// One translator edit, applied by Edit as a unique find-and-replace in the earlier extraction's
// file.
struct TEdit {
  std::string Reference, Was, Now;  // the translation of Reference goes from Was to Now
};

// One update scenario. Every expectation except Replayed and Status is a substring to look for,
// not the whole text.
struct TCase {
  const char* Name;
  std::vector<TEdit> Edits;
  std::string NewReference, NewTranslation;  // the game after its update
  bool InPlace;                              // --carry-from names the output directory
  // What the new extraction's file holds (pair file, PO file), what the review lists, the
  // counts, and the translation file after a replay of the new extraction.
  std::string Pairs, Po, Review, Counts, Replayed;
  // The carrying extraction's exit status: 1 in each case whose review file lists something, 0 in
  // those whose review file says nothing needs a look.
  int Status;
};

// Each test runs once per text format, named by the parameter: "txt" or "po".
class CarryTexts : public ::testing::TestWithParam<const char*> {
 protected:
  TTempDir Dir;
  // Any parameter other than "po" means the pair file complete.txt, with the reference and its
  // translation on consecutive CRLF lines.
  bool Po() const { return std::string(GetParam()) == "po"; }
  std::string Format() const { return Po() ? " --text-format po" : ""; }
  std::string Entry(const std::string& Out) const {
    return Out + (Po() ? "/complete.po" : "/complete.txt");
  }

  // The user's edit of one translation, in the file's own layout.
  void Edit(const std::string& File, const TEdit& E) const {
    // The PO form matches the msgid line directly followed by its msgstr. The pair form matches
    // the reference line and its translation line, both with CRLF endings. Either way, only the
    // entry belonging to that reference changes.
    if (Po())
      ReplaceOnce(File, "msgid \"" + E.Reference + "\"\nmsgstr \"" + E.Was + "\"",
                  "msgid \"" + E.Reference + "\"\nmsgstr \"" + E.Now + "\"");
    else
      ReplaceOnce(File, E.Reference + "\r\n" + E.Was + "\r\n",
                  E.Reference + "\r\n" + E.Now + "\r\n");
  }
};

TEST_P(CarryTexts, EditsFollowTheirLinesIntoTheUpdatedGame) {
  // In the first case, two lines inserted before "Two" move its pair from the second reference to
  // the fourth, so its edit is carried and counted as 1 moved. In the fourth case "One" keeps its
  // place, hence 0 moved, while the unedited "Two" takes the game's corrected translation.
  const std::vector<TCase> Cases = {
      {"lines inserted before an edited line: carried to its new place",
       {{"Two", "Zwei", "ZWEI"}},
       ";notes\nZero\nHalf\nOne\nTwo\nThree\nFour\nFive\n",
       ";notes\nNull\nHalb\nEins\nZwei\nDrei\nVier\nFuenf\n",
       false,
       "Two\r\nZWEI\r\n",
       "msgid \"Two\"\nmsgstr \"ZWEI\"",
       "Nothing needs a look.",
       "1 edited translation carried (1 moved), 0 carried for review, 0 of lines the game removed",
       ";notes\nNull\nHalb\nEins\nZWEI\nDrei\nVier\nFuenf\n",
       0},
      {"an edited line whose reference changed: for review, the game's translation stays",
       {{"Three", "Drei", "DREI"}},
       ";notes\nOne\nTwo\nThree!\nFour\nFive\n",
       ";notes\nEins\nZwei\nDrei!\nVier\nFuenf\n",
       false,
       "Three!\r\nDrei!\r\n",
       "#, fuzzy\n#| msgid \"Three\"\nmsgid \"Three!\"\nmsgstr \"DREI\"",
       "line 4: the game changed \"Three\" to \"Three!\"; the translation \"DREI\" was ",
       "0 edited translations carried (0 moved), 1 carried for review, 0 of lines the game removed",
       ";notes\nEins\nZwei\nDrei!\nVier\nFuenf\n",
       1},
      {"an edited line the game removed: listed with its translation",
       {{"Four", "Vier", "VIER"}, {"Five", "Fuenf", "FUENF"}},
       ";notes\nOne\nTwo\nThree\nFive\n",
       ";notes\nEins\nZwei\nDrei\nFuenf\n",
       false,
       "Five\r\nFUENF\r\n",
       "msgid \"Five\"\nmsgstr \"FUENF\"",
       "line 5 before the update: the game removed \"Four\"; its translation was \"VIER\"",
       "1 edited translation carried (1 moved), 0 carried for review, 1 of lines the game removed",
       ";notes\nEins\nZwei\nDrei\nFUENF\n",
       1},
      {"an unedited line the game corrected: the game's new translation",
       {{"One", "Eins", "EINS"}},
       ";notes\nOne\nTwo\nThree\nFour\nFive\n",
       ";notes\nEins\nZwei!\nDrei\nVier\nFuenf\n",
       false,
       "Two\r\nZwei!\r\n",
       "msgid \"Two\"\nmsgstr \"Zwei!\"",
       "Nothing needs a look.",
       "1 edited translation carried (0 moved)",
       ";notes\nEINS\nZwei!\nDrei\nVier\nFuenf\n",
       0},
      {"carried in place: the earlier extraction is the output directory",
       {{"Two", "Zwei", "ZWEI"}, {"Four", "Vier", "VIER"}},
       ";notes\nZero\nOne\nTwo\nThree\nFour\nFive\n",
       ";notes\nNull\nEins\nZwei\nDrei\nVier\nFuenf\n",
       true,
       "Four\r\nVIER\r\n",
       "msgid \"Four\"\nmsgstr \"VIER\"",
       "Nothing needs a look.",
       "2 edited translations carried (2 moved)",
       ";notes\nNull\nEins\nZWEI\nDrei\nVIER\nFuenf\n",
       0},
  };
  // Each case gets its own directory (case1, case2 and so on), so one case's game and extractions
  // never meet the next case's.
  int Row = 0;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Game = Dir.Path("case" + std::to_string(++Row));
    const std::string Old = Game + "/old", New = Case.InPlace ? Old : Game + "/new";
    fs::create_directories(Game);
    WriteFile(Game + "/ref.txt", OldReference);
    WriteFile(Game + "/tr.txt", OldTranslation);
    // The item list names the reference file and then the translation file, each on its own line.
    WriteFile(Game + "/game.itm", Game + "/ref.txt\n" + Game + "/tr.txt\n");
    // This extraction is the base the carry later compares with. A failure here ends the whole
    // test, not just this case.
    ASSERT_EQ(RunCli("extract -q" + Format() + " -o " + Old + " " + Game + "/game.itm").Status, 0);
    for (const TEdit& E : Case.Edits) Edit(Entry(Old), E);
    // A snapshot of the edited file, used later to show that a carry into another directory leaves
    // it untouched.
    const std::string OldFile = ReadFile(Entry(Old));
    WriteFile(Game + "/ref.txt", Case.NewReference);
    WriteFile(Game + "/tr.txt", Case.NewTranslation);

    const TCliResult Carry = RunCli("extract" + Format() + " -o " + New + " --carry-from " + Old +
                                    " " + Game + "/game.itm");
    EXPECT_EQ(Carry.Status, Case.Status) << Carry.Output;
    EXPECT_NE(Carry.Output.find(Case.Counts), std::string::npos) << Carry.Output;
    const std::string Written = ReadFile(Entry(New));
    EXPECT_NE(Written.find(Po() ? Case.Po : Case.Pairs), std::string::npos) << Written;
    const std::string Review = ReadFile(New + "/carry-review.txt");
    EXPECT_NE(Review.find(Case.Review), std::string::npos) << Review;
    // In place, the earlier file is the one being rewritten, so this check applies only to a
    // separate output directory.
    if (!Case.InPlace) {
      EXPECT_EQ(ReadFile(Entry(Old)), OldFile) << "the earlier file was touched";
    }
    if (Po()) {
      // msgfmt --check validates the syntax of the written PO file, including fuzzy flags and
      // previous-msgid comments, and its -o /dev/null discards the compiled output.
      const TCliResult Msgfmt = RunShell("msgfmt --check -o /dev/null " + Entry(New));
      EXPECT_EQ(Msgfmt.Status, 0) << Msgfmt.Output;
    }

    // Replaying the new log writes into the game's tr.txt, which must then match Replayed exactly
    // apart from carriage returns.
    const TCliResult Replay = RunCli("replay " + New + "/result.log");
    EXPECT_EQ(Replay.Status, 0) << Replay.Output;
    EXPECT_EQ(WithoutCr(ReadFile(Game + "/tr.txt")), Case.Replayed) << Replay.Output;
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, CarryTexts, ::testing::Values("txt", "po"));

// A fuzzy entry as gettext's own tools read it: polib sees the flag and the previous msgid.
TEST(CarryTextsPo, FuzzyEntriesReadAsGettextToolsReadThem) {
  TTempDir Dir;
  fs::create_directories(Dir.Path("game"));
  WriteFile(Dir.Path("game/ref.txt"), OldReference);
  WriteFile(Dir.Path("game/tr.txt"), OldTranslation);
  WriteFile(Dir.Path("game/game.itm"), Dir.Path("game/ref.txt\n") + Dir.Path("game/tr.txt\n"));
  ASSERT_EQ(
      RunCli("extract -q --text-format po -o " + Dir.Path("old") + " " + Dir.Path("game/game.itm"))
          .Status,
      0);
  // Sets the translation of "Three" to a text containing quotes, written with PO escapes, so the
  // check below covers unescaping in both msgid and msgstr.
  ReplaceOnce(Dir.Path("old/complete.po"), "msgstr \"Drei\"", "msgstr \"DREI \\\"3\\\"\"");
  // Only the reference changes, so the entry comes back fuzzy, with the old reference as its
  // previous msgid.
  WriteFile(Dir.Path("game/ref.txt"), ";notes\nOne\nTwo\nThree \"3\"\nFour\nFive\n");
  // Its exit status is not checked; the test reads only the PO file this extraction writes.
  RunCli("extract -q --text-format po -o " + Dir.Path("new") + " --carry-from " + Dir.Path("old") +
         " " + Dir.Path("game/game.itm"));
  const std::string Script =
      "import polib\n"
      "for e in polib.pofile('" +
      Dir.Path("new/complete.po") +
      "'):\n"
      "    if e.fuzzy: print(repr((e.previous_msgid, e.msgid, e.msgstr)))\n";
  WriteFile(Dir.Path("read.py"), Script);
  // Needs /usr/bin/python3 with polib. The script prints, one tuple per line, the repr of each
  // fuzzy entry's previous msgid, msgid and msgstr.
  const TCliResult Read = RunShell("/usr/bin/python3 " + Dir.Path("read.py"));
  EXPECT_EQ(Read.Status, 0) << Read.Output;
  // Exactly one fuzzy entry, with its quotes unescaped as polib reads them.
  EXPECT_EQ(Read.Output, "('Three', 'Three \"3\"', 'DREI \"3\"')\n");
}

// A pair file in UTF-8 of a game in CP1252: the carried translation goes back in CP1252.
TEST(CarryTextsEncoding, PairFilesOfAnotherEncodingCarryTheGameBytes) {
  TTempDir Dir;
  fs::create_directories(Dir.Path("game"));
  // The game files use a single-byte encoding: the reference holds bytes above 127, while the
  // translation holds only ASCII.
  WriteFile(Dir.Path("game/ref.txt"), "Caf\xE9\nTh\xE9\n");
  WriteFile(Dir.Path("game/tr.txt"), "Kaffee\nTee\n");
  WriteFile(Dir.Path("game/game.itm"), Dir.Path("game/ref.txt\n") + Dir.Path("game/tr.txt\n"));
  ASSERT_EQ(
      RunCli("extract -q --encoding CP1252 -o " + Dir.Path("old") + " " + Dir.Path("game/game.itm"))
          .Status,
      0);
  // The pair file holds the reference in UTF-8. This edit makes the second translation the same
  // UTF-8 text as its reference.
  ReplaceOnce(Dir.Path("old/complete.txt"), "Th\xC3\xA9\r\nTee\r\n",
              "Th\xC3\xA9\r\nTh\xC3\xA9\r\n");
  // The update inserts a line at the top, so the edited pair moves from the second line to the
  // third.
  WriteFile(Dir.Path("game/ref.txt"), "Men\xFC\nCaf\xE9\nTh\xE9\n");
  WriteFile(Dir.Path("game/tr.txt"), "Speisekarte\nKaffee\nTee\n");
  const TCliResult Carry =
      RunCli("extract --encoding CP1252 -o " + Dir.Path("new") + " --carry-from " +
             Dir.Path("old") + " " + Dir.Path("game/game.itm"));
  EXPECT_EQ(Carry.Status, 0) << Carry.Output;
  EXPECT_NE(ReadFile(Dir.Path("new/complete.txt")).find("Th\xC3\xA9\r\nTh\xC3\xA9\r\n"),
            std::string::npos);
  const TCliResult Replay = RunCli("replay " + Dir.Path("new/result.log"));
  EXPECT_EQ(Replay.Status, 0) << Replay.Output;
  // The carried translation comes back as the same CP1252 bytes as its reference in the game, not
  // as the UTF-8 bytes of the pair file.
  EXPECT_EQ(WithoutCr(ReadFile(Dir.Path("game/tr.txt"))), "Speisekarte\nKaffee\nTh\xE9\n");
}

// The user's file came back from a translator: what cannot be trusted is said, nothing of it is
// carried, and the extraction itself goes on.
TEST(CarryTextsRefusals, UntrustedOrShiftedFilesCarryNothing) {
  // A way of spoiling the earlier extraction after its edit, and the words the refusal must
  // contain.
  struct TRefusal {
    const char* Name;
    std::function<void(const std::string& Old, const std::string& Game)> Spoil;
    const char* Says;
  };
  const std::vector<TRefusal> Cases = {
      {"the pair file is a link",
       [](const std::string& Old, const std::string& Game) {
         fs::remove(Old + "/complete.txt");
         fs::create_symlink(Game + "/tr.txt", Old + "/complete.txt");
       },
       "it is a symbolic link"},
      {"the log names a file outside its directory",
       [](const std::string& Old, const std::string& Game) {
         // A copy is made so that the log's new path names an existing file whose only problem is
         // that it lies outside the extraction's directory.
         fs::copy_file(Old + "/complete.txt", Game + "/elsewhere.txt");
         ReplaceOnce(Old + "/result.log", Old + "/complete.txt", Game + "/elsewhere.txt");
       },
       "is not in"},
      {"a pair deleted from the pair file",
       [](const std::string& Old, const std::string&) {
         // Removing the first pair moves every later pair one place up.
         ReplaceOnce(Old + "/complete.txt", "One\r\nEins\r\n", "");
       },
       "lines of the pair file were moved, inserted or deleted"},
  };
  int Row = 0;
  for (const TRefusal& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Dir;
    const std::string Game = Dir.Path("game" + std::to_string(++Row)), Old = Game + "/old";
    fs::create_directories(Game);
    WriteFile(Game + "/ref.txt", OldReference);
    WriteFile(Game + "/tr.txt", OldTranslation);
    WriteFile(Game + "/game.itm", Game + "/ref.txt\n" + Game + "/tr.txt\n");
    ASSERT_EQ(RunCli("extract -q -o " + Old + " " + Game + "/game.itm").Status, 0);
    // The one edit that would be carried if the file could be trusted.
    ReplaceOnce(Old + "/complete.txt", "Two\r\nZwei\r\n", "Two\r\nZWEI\r\n");
    Case.Spoil(Old, Game);
    const TCliResult Carry =
        RunCli("extract -o " + Game + "/new --carry-from " + Old + " " + Game + "/game.itm");
    // Each spoilt case must exit 1, name its refusal and say the edits were not carried over. A
    // new complete.txt is still written, without the edit.
    EXPECT_EQ(Carry.Status, 1) << Carry.Output;
    EXPECT_NE(Carry.Output.find(Case.Says), std::string::npos) << Carry.Output;
    EXPECT_NE(Carry.Output.find("were not carried over"), std::string::npos) << Carry.Output;
    EXPECT_EQ(ReadFile(Game + "/new/complete.txt").find("ZWEI"), std::string::npos);
  }
}

}  // namespace
