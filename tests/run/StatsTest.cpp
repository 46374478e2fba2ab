// Progress figures (app/core/Stats.h) against small games counted by hand, and the
// command-line tool's "stats" command.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <random>

#include "app/core/BatchRun.h"
#include "app/core/Stats.h"
#include "formats/TranslationEdits.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"

namespace {

// A game extracted by the batch run as a user runs it, so that the extraction's records
// (.brindlecast/result.log.files) are there.
class Stats : public ::testing::Test {
 protected:
  std::string G(const std::string& Name) const { return Dir.Path("game/" + Name); }
  std::string O(const std::string& Name) const { return Dir.Path("out/" + Name); }

  void SetUp() override {
    ForceDirectories(Dir.Path("game"));
    ForceDirectories(Dir.Path("out"));
  }

  // Extracts one source into "out" (texts in Encoding, when given); returns the log's path.
  std::string Extract(TSourceFormat Format, const std::string& Source,
                      const std::string& Encoding = "") {
    TRecordingView View;
    View.ChosenDir = Dir.Path("out");
    TRunContext Run(View);
    Run.Options.Encoding = Encoding;
    TBatchRun Batch(Run);
    TSourceList List;
    List.SourceFormat = Format;
    List.Entries = {Source};
    Batch.Execute(List);
    return O("result.log");
  }

  // The texts of the hand count below: a comment, trailing blanks, an empty reference line; the
  // game ships its untranslated texts as copies of the reference.
  std::string ExtractTexts() {
    const std::string Texts =
        "; chapter 1\r\nHello there\r\nOpen the door  \r\n\r\nGold: %d\r\nBye\r\n";
    WriteFile(G("ref.txt"), Texts);
    WriteFile(G("trans.txt"), Texts);
    WriteFile(G("game.itm"), G("ref.txt") + "\r\n" + G("trans.txt") + "\r\n");
    return Extract(sfItemComparator, G("game.itm"));
  }

  static void EditPair(const std::string& Path, int Pair, const std::string& Text) {
    TStringList Lines;
    Lines.LoadFromFile(Path);
    Lines.Put(2 * Pair + 1, Text);
    Lines.SaveToFile(Path);
  }

  static TSourceStats Only(const std::string& Log) {
    const std::vector<TSourceStats> All = CollectStats(Log);
    EXPECT_EQ(All.size(), 1u);
    return All.empty() ? TSourceStats() : All[0];
  }

  TTempDir Dir;
};

}  // namespace

TEST(StatsWords, CountsWordsAndCharactersInBytesOrUtf8) {
  struct TCase {
    const char* Text;
    TTextUnits Units;
    std::int64_t Words, Chars;
  };
  for (const TCase& C : std::initializer_list<TCase>{
           {"", tuBytes, 0, 0},
           {"  ", tuBytes, 0, 2},
           {"a  b\tc", tuBytes, 3, 6},
           {" Gold: %d ", tuBytes, 2, 10},
           {"Caf\xC3\xA9", tuBytes, 1, 5},  // bytes: the UTF-8 sequence is two
           {"Caf\xC3\xA9", tuUtf8, 1, 4},   // one code point
           {"a\xC2\xA0"
            "b",
            tuBytes, 1, 4},  // no-break space: no blank in bytes
           {"a\xC2\xA0"
            "b",
            tuUtf8, 2, 3},                                          // U+00A0 splits words in UTF-8
           {"\xE6\x97\xA5\xE3\x80\x80\xE6\x9C\xAC", tuUtf8, 2, 3},  // ideographic space
           {"\xF0\x9F\x98\x80!", tuUtf8, 1, 2},                     // four-byte sequence
           {"\xC3", tuUtf8, 1, 1},                                  // cut short: counted as a byte
           {"\xC3(", tuUtf8, 1, 2},                                 // broken continuation
       }) {
    std::int64_t Words = 0, Chars = 0;
    CountWords(C.Text, C.Units, Words, Chars);
    EXPECT_EQ(Words, C.Words) << Quoted(C.Text) << (C.Units == tuUtf8 ? " utf8" : " bytes");
    EXPECT_EQ(Chars, C.Chars) << Quoted(C.Text) << (C.Units == tuUtf8 ? " utf8" : " bytes");
  }
}

// Five text lines: "Hello there" translated, "Open the door  " left as it is (its trailing
// blanks shown as "$$"), the empty line empty, "Gold: %d" emptied by the translator, "Bye" left.
// The checks find "Gold: %d" without its code (an error), and "Open the door  " and "Bye" not
// translated yet (warnings).
TEST_F(Stats, PairFileCountedByHand) {
  const std::string Log = ExtractTexts();
  TSourceStats Fresh = Only(Log);
  ASSERT_EQ(Fresh.Error, "");
  EXPECT_EQ(Fresh.Texts.Lines, 5);
  EXPECT_EQ(Fresh.Texts.Edited, 0);
  EXPECT_EQ(Fresh.Texts.Identical, 4);
  EXPECT_EQ(Fresh.Texts.Empty, 1);
  EXPECT_EQ(Fresh.Texts.UntranslatedWords, 2 + 3 + 0 + 2 + 1);
  EXPECT_EQ(Fresh.Texts.UntranslatedChars, 11 + 15 + 0 + 8 + 3);

  EditPair(O("complete.txt"), 0, "Bonjour");
  EditPair(O("complete.txt"), 3, "");
  const TSourceStats S = Only(Log);
  ASSERT_EQ(S.Error, "");
  EXPECT_EQ(S.Format, sfItemComparator);
  EXPECT_EQ(S.Source, G("game.itm"));
  EXPECT_EQ(S.Edits, O("complete.txt"));
  EXPECT_EQ(S.Texts.Lines, 5);
  EXPECT_EQ(S.Texts.Edited, 2) << "\"Open the door$$\" is no edit of \"Open the door  \"";
  EXPECT_EQ(S.Texts.Identical, 2);
  EXPECT_EQ(S.Texts.Empty, 2);
  EXPECT_EQ(S.Texts.Fuzzy, 0);
  EXPECT_EQ(S.Texts.UntranslatedWords, 3 + 0 + 2 + 1);
  EXPECT_EQ(S.Texts.UntranslatedChars, 15 + 0 + 8 + 3);
  EXPECT_EQ(DescribeStats(S),
            "Progress of " + G("game.itm") +
                " (complete.txt): 5 text lines; 2 edited since extraction, 2 equal to their "
                "reference, 2 empty, 0 fuzzy; 1 error, 2 warnings; untranslated: 6 words, 26 "
                "characters");
}

// The findings of the checks, with the rules a check would use. Two translated lines: "Or"
// lost the "%d" of "Gold: %d" (codes, an error), "Au revoir " gained a trailing blank
// (whitespace, a warning).
TEST_F(Stats, FindingsOfTheChecksCountedByHand) {
  WriteFile(G("ref.txt"), "Gold: %d\r\nBye\r\n");
  WriteFile(G("trans.txt"), "Gold: %d\r\nBye\r\n");
  WriteFile(G("game.itm"), G("ref.txt") + "\r\n" + G("trans.txt") + "\r\n");
  const std::string Log = Extract(sfItemComparator, G("game.itm"));
  EditPair(O("complete.txt"), 0, "Or");
  EditPair(O("complete.txt"), 1, "Au revoir ");
  WriteFile(Dir.Path("skip-codes.checks"), "skip codes\n");
  struct TCase {
    const char* Beside;  // "<item comparator>.checks", none when empty
    std::string Checks;  // --checks
    std::int64_t Errors, Warnings;
  };
  for (const TCase& C : std::vector<TCase>{
           {"", "", 1, 1},                                              // the built-in rules
           {"skip whitespace\n", "", 1, 0},                             // the item comparator's own
           {"skip whitespace\n", Dir.Path("skip-codes.checks"), 0, 1},  // --checks wins
       }) {
    if (*C.Beside)
      WriteFile(G("game.itm.checks"), C.Beside);
    else
      DeleteFile(G("game.itm.checks"));
    TStatsOptions Options;
    Options.ChecksFile = C.Checks;
    const std::vector<TSourceStats> All = CollectStats(Log, Options);
    ASSERT_EQ(All.size(), 1u);
    ASSERT_EQ(All[0].Error, "");
    EXPECT_EQ(All[0].Texts.Errors, C.Errors) << C.Beside << " " << C.Checks;
    EXPECT_EQ(All[0].Texts.Warnings, C.Warnings) << C.Beside << " " << C.Checks;
    EXPECT_EQ(All[0].Texts.Edited, 2);
  }
  DeleteFile(G("game.itm.checks"));
  const std::string Counted = DescribeStats(Only(Log));
  EXPECT_NE(Counted.find("; 1 error, 1 warning;"), std::string::npos) << Counted;

  TCliResult Json = RunCli("stats --json --checks " + Dir.Path("skip-codes.checks") + " " + Log);
  EXPECT_EQ(Json.Status, 0) << Json.Output;
  EXPECT_NE(Json.Output.find("\"errors\":0,\"warnings\":1,"), std::string::npos) << Json.Output;
  EXPECT_EQ(RunCli("stats --checks " + Dir.Path("none.checks") + " " + Log).Status, 2);
  WriteFile(G("game.itm.checks"), "no-such-rule 3\n");
  const TSourceStats Broken = Only(Log);
  EXPECT_NE(Broken.Error.find("Checks file " + G("game.itm.checks") + ", line 1"),
            std::string::npos)
      << Broken.Error;
}

// A pair file written in UTF-8 from the game's CP1252: compared, as the replay does, after
// converting it back; words and characters counted in UTF-8.
TEST_F(Stats, PairFileInUtf8ComparedInTheGamesEncoding) {
  WriteFile(G("ref.txt"), "Caf\xE9 cr\xE8me\r\nTh\xE9\r\n");
  WriteFile(G("trans.txt"), "Caf\xE9 cr\xE8me\r\nTh\xE9 vert\r\n");
  WriteFile(G("game.itm"), G("ref.txt") + "\r\n" + G("trans.txt") + "\r\n");
  const std::string Log = Extract(sfItemComparator, G("game.itm"), "CP1252");
  ASSERT_EQ(ReadFile(O("complete.txt")),
            "Caf\xC3\xA9 cr\xC3\xA8me\r\nCaf\xC3\xA9 cr\xC3\xA8me\r\nTh\xC3\xA9\r\n"
            "Th\xC3\xA9 vert\r\n");
  TSourceStats S = Only(Log);
  ASSERT_EQ(S.Error, "");
  EXPECT_EQ(S.Texts.Lines, 2);
  EXPECT_EQ(S.Texts.Identical, 1);
  EXPECT_EQ(S.Texts.UntranslatedWords, 2);
  EXPECT_EQ(S.Texts.UntranslatedChars, 10) << "code points of the UTF-8 text";

  EditPair(O("complete.txt"), 0, "Kaffee");
  S = Only(Log);
  ASSERT_EQ(S.Error, "");
  EXPECT_EQ(S.Texts.Edited, 1) << "\"Th\xC3\xA9 vert\" is the translation file's line";
  EXPECT_EQ(S.Texts.UntranslatedWords, 0);
  EXPECT_EQ(S.Texts.Errors, 0);

  EditPair(O("complete.txt"), 1, "\xE7\xB7\x91\xE8\x8C\xB6");  // no CP1252 for it
  S = Only(Log);
  ASSERT_EQ(S.Error, "");
  EXPECT_EQ(S.Texts.Edited, 2);
  EXPECT_EQ(S.Texts.Errors, 1) << "the replay refuses a translation its encoding cannot hold";
}

// "Edited since extraction" is the pair file's doing: a pair file as extracted has no edit
// even when the game's translation file changed since; after a replay, the lines it put back
// are what the translation file holds.
TEST_F(Stats, EditsAreThoseOfThePairFile) {
  const std::string Log = ExtractTexts();
  WriteFile(G("trans.txt"), "; x\r\nHallo\r\nOpen\r\n\r\nGeld\r\nTschuess\r\n");
  EXPECT_EQ(Only(Log).Texts.Edited, 0);
  EditPair(O("complete.txt"), 4, "Au revoir");
  EXPECT_EQ(Only(Log).Texts.Edited, 4) << "now every line is compared with the game's";
}

TEST_F(Stats, PairFileThatNoLongerMatchesItsReferenceIsNotCounted) {
  const std::string Log = ExtractTexts();
  WriteFile(G("ref.txt"),
            "; chapter 1\r\nHello here\r\nOpen the door  \r\n\r\nGold: %d\r\nBye\r\n");
  const TSourceStats S = Only(Log);
  EXPECT_NE(S.Error.find("no longer equals line 2 of reference file"), std::string::npos)
      << S.Error;
  EXPECT_EQ(S.Texts.Lines, 0);
  EXPECT_EQ(DescribeStats(S).rfind("Progress of " + G("game.itm") + ": not counted: ", 0), 0u);
}

// A PO file by hand: every state once, reference texts in UTF-8.
TEST_F(Stats, PoFileCountedByHand) {
  WriteFile(G("ref.txt"), "Hello there\nOpen the door\nGold: %d\nCaf\xC3\xA9 au lait\nBye\n");
  WriteFile(G("trans.txt"), "Hello there\nOpen the door\nGold: %d\nCaf\xC3\xA9 au lait\nSalut\n");
  WriteFile(G("game.itm"), G("ref.txt") + "\n" + G("trans.txt") + "\n");
  WriteFile(O("complete.po"),
            "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
            "msgctxt \"1\"\nmsgid \"Hello there\"\nmsgstr \"Bonjour\"\n\n"
            "msgctxt \"2\"\nmsgid \"Open the door\"\nmsgstr \"\"\n\n"
            "#, fuzzy\nmsgctxt \"3\"\nmsgid \"Gold: %d\"\nmsgstr \"Or : %d\"\n\n"
            "msgctxt \"4\"\nmsgid \"Caf\xC3\xA9 au lait\"\nmsgstr \"Caf\xC3\xA9 au lait\"\n\n"
            "msgctxt \"5\"\nmsgid \"Bye\"\nmsgstr \"Salut\"\n");
  WriteFile(O("result.log"),
            "#Format: ITM\r\n#Source: " + G("game.itm") + "\r\n" + O("complete.po") + "\r\n");
  const TSourceStats S = Only(O("result.log"));
  ASSERT_EQ(S.Error, "");
  EXPECT_EQ(S.Texts.Lines, 5);
  EXPECT_EQ(S.Texts.Edited, 1) << "Bye -> Salut is what the translation file holds already";
  EXPECT_EQ(S.Texts.Identical, 1);
  EXPECT_EQ(S.Texts.Empty, 1);
  EXPECT_EQ(S.Texts.Fuzzy, 1);
  EXPECT_EQ(S.Texts.UntranslatedWords, 3 + 2 + 3);
  EXPECT_EQ(S.Texts.UntranslatedChars, 13 + 8 + 12) << "code points, not bytes";
}

// Four pictures: one edited, one deleted, one in a colour its table lacks (refused), one left.
TEST_F(Stats, PicturesCountedByHand) {
  std::mt19937 Random(3);
  std::string Pack(32, '\0');
  Pack[8] = 4;
  Pack[24] = 32;
  for (int I = 0; I < 4 * 65536; ++I) Pack.push_back(static_cast<char>(Random()));
  WriteFile(G("menu.pak"), Pack);
  WriteFile(G("menu.irl"), G("menu.pak") + "\r\n8\r\n8\r\n8\r\n8\r\n");
  const std::string Log = Extract(sfImageList, G("menu.irl"));
  EXPECT_EQ(DescribeStats(Only(Log)), "Progress of " + G("menu.irl") +
                                          ": 4 pictures; 0 edited since extraction, 4 unedited, "
                                          "0 missing, 0 refused");

  TBitmap B;
  B.LoadFromFile(O("menu_0000.bmp"));
  B.ScanLine(0)[0] = static_cast<std::uint8_t>(B.ScanLine(0)[0] + 1);
  B.SaveToFile(O("menu_0000.bmp"));
  DeleteFile(O("menu_0001.bmp"));
  TBitmap Red;
  Red.SetPixelFormat(pf24bit);
  Red.SetSize(256, 256);
  Red.ScanLine(0)[2] = 0xFF;
  Red.SaveToFile(O("menu_0002.bmp"));
  const TSourceStats S = Only(Log);
  ASSERT_EQ(S.Error, "");
  EXPECT_EQ(S.Format, sfImageList);
  EXPECT_EQ(S.Images.Pictures, 4);
  EXPECT_EQ(S.Images.Edited, 2);
  EXPECT_EQ(S.Images.Unedited, 1);
  EXPECT_EQ(S.Images.Missing, 1);
  EXPECT_EQ(S.Images.Refused, 1);
}

TEST_F(Stats, CommandLinePrintsLinesOrJsonAndExitsByWhatItCouldRead) {
  const std::string Log = ExtractTexts();
  EditPair(O("complete.txt"), 0, "Bonjour");
  TCliResult Lines = RunCli("stats " + Log);
  EXPECT_EQ(Lines.Status, 0) << Lines.Output;
  EXPECT_EQ(Lines.Output, DescribeStats(Only(Log)) + "\n");

  TCliResult Json = RunCli("stats --json " + Log);
  EXPECT_EQ(Json.Status, 0) << Json.Output;
  EXPECT_EQ(Json.Output, "{\"log\":\"" + Log + "\",\"source\":\"" + G("game.itm") +
                             "\",\"kind\":\"texts\",\"file\":\"" + O("complete.txt") +
                             "\",\"lines\":5,\"edited\":1,\"identical\":3,\"empty\":1,"
                             "\"fuzzy\":0,\"errors\":0,\"warnings\":3,"  // 3 identical
                             "\"untranslated_words\":6,\"untranslated_chars\":26}\n");

  TCliResult Missing = RunCli("stats " + Dir.Path("none.log") + " " + Log);
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_NE(Missing.Output.find("brindlecast-cli: " + Dir.Path("none.log") + ": Cannot open file"),
            std::string::npos)
      << Missing.Output;
  EXPECT_NE(Missing.Output.find(DescribeStats(Only(Log))), std::string::npos)
      << "the logs that can be read are still counted";

  DeleteFile(G("ref.txt"));
  TCliResult Broken = RunCli("stats " + Log);
  EXPECT_EQ(Broken.Status, 1);
  EXPECT_NE(Broken.Output.find(G("ref.txt")), std::string::npos) << Broken.Output;

  for (const char* Wrong : {"stats", "stats --bogus x.log", "-q -v stats x.log"})
    EXPECT_EQ(RunCli(Wrong).Status, 2) << Wrong;
  const std::string Page =
      ReadFile(std::string(BRINDLECAST_SOURCE_DIR) + "/data/brindlecast-cli.1");
  EXPECT_NE(Page.find("stats"), std::string::npos);
  EXPECT_NE(Page.find("\\-\\-json"), std::string::npos);
}
