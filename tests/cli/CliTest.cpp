// The command-line tool, run as a user would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>

#include "platform/Bitmap.h"
#include "tests/support/CliRun.h"
#include "tests/support/TestSupport.h"

namespace {
TEST(Cli, UsageErrorsExitWithTwo) {
  struct TCase {
    const char* Arguments;
    const char* Says;
  };
  for (const TCase& Case : std::initializer_list<TCase>{
           {"", "no command"},
           {"frobnicate", "unknown command"},
           {"extract", "no source"},
           {"extract a.irl b.itm", "mixed formats"},
           {"extract a.txt", "neither"},
           {"extract -o", "needs a value"},
           {"gather --type bmp /tmp", ""},
           {"extract --text-format xml a.itm", "--text-format is txt or po"},
           {"extract a.itm --encoding", "needs a value"},
           {"extract --bogus a.irl", "unknown option --bogus"},
           {"tga frob x.tga", "unknown command frob"},
           {"tga info", "tga info takes one FILE"},
           {"gather --type log a b", "more than one directory"},
           {"-q -v gather --type log /tmp", "-q and -v exclude each other"},
           {"extract -o out --", "no source"},
           {"undo -- ", "no log given"},
       }) {
    TCliResult Result = RunCli(Case.Arguments);
    EXPECT_EQ(Result.Status, 2) << Case.Arguments << "\n" << Result.Output;
    EXPECT_NE(Result.Output.find(Case.Says), std::string::npos) << Case.Arguments << "\n"
                                                                << Result.Output;
  }
  TCliResult Help = RunCli("--help");
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Output.find("brindlecast-cli gather"), std::string::npos);
  TCliResult Version = RunCli("--version");
  EXPECT_EQ(Version.Status, 0);
  EXPECT_EQ(Version.Output, std::string("brindlecast-cli ") + BRINDLECAST_VERSION + "\n");
}

// Every option and command a help text shows is described in the manual page.
TEST(Cli, TheManualPageDescribesEveryOptionOfTheHelp) {
  std::string Page = ReadFile(std::string(BRINDLECAST_SOURCE_DIR) + "/data/brindlecast-cli.1");
  for (std::size_t At; (At = Page.find("\\-")) != std::string::npos;) Page.erase(At, 1);
  for (const char* Command :
       {"", "extract", "replay", "undo", "gather", "example", "tga", "tga info", "tga swap-rb"}) {
    TCliResult Help = RunCli(std::string(Command) + " --help");
    ASSERT_EQ(Help.Status, 0) << Command;
    EXPECT_NE(Page.find(Command), std::string::npos) << Command;
    // Options appear after a blank, "[" or "|": "  -o, --output DIR", "[--scan DIR".
    const std::string& Text = Help.Output;
    for (std::size_t At = 0; (At = Text.find('-', At)) != std::string::npos;) {
      const bool Starts = At == 0 || Text[At - 1] == ' ' || Text[At - 1] == '[' ||
                          Text[At - 1] == '|' || Text[At - 1] == '\n';
      std::size_t End = At;
      while (End < Text.size() && (Text[End] == '-' || std::isalpha(Text[End]))) ++End;
      const std::string Option = Text.substr(At, End - At);
      if (Starts && Option.size() > 1 && std::isalpha(Option.back())) {
        EXPECT_NE(Page.find(Option), std::string::npos)
            << "\"" << Option << "\" of \"" << Command << " --help\" is not in the manual page";
      }
      At = End + 1;
    }
  }
}

// Every command the help lists has its synopsis in the manual page and is offered by the bash
// completion.
TEST(Cli, TheManualPageAndTheCompletionNameEveryCommand) {
  const std::string Page =
      ReadFile(std::string(BRINDLECAST_SOURCE_DIR) + "/data/brindlecast-cli.1");
  const std::string Completion =
      ReadFile(std::string(BRINDLECAST_SOURCE_DIR) + "/data/completion/brindlecast-cli");
  // The words offered for the command: "compgen -W 'extract replay ...' -- ...".
  const std::size_t Offered = Completion.find("'extract ");
  ASSERT_NE(Offered, std::string::npos) << "the completion's list of commands moved";
  const std::string Commands =
      " " + Completion.substr(Offered + 1, Completion.find('\'', Offered + 1) - Offered - 1) + " ";
  const TCliResult Help = RunCli("--help");
  ASSERT_EQ(Help.Status, 0);
  const std::string Prefix = "\n  brindlecast-cli ";
  int Found = 0;
  for (std::size_t At = 0; (At = Help.Output.find(Prefix, At)) != std::string::npos;) {
    At += Prefix.size();
    const std::string Command = Help.Output.substr(At, Help.Output.find_first_of(" \n", At) - At);
    ++Found;
    EXPECT_NE(Page.find("\n.B " + Command), std::string::npos)
        << Command << " has no synopsis in the manual page";
    EXPECT_NE(Commands.find(" " + Command + " "), std::string::npos)
        << Command << " is not offered by the completion: " << Commands;
  }
  EXPECT_GT(Found, 0) << Help.Output;
}

// -q keeps standard output empty, -v names each source on standard error, "--" ends the
// options, and a failure is "brindlecast-cli: FILE: what is wrong".
TEST(Cli, QuietVerboseAndTheEndOfOptions) {
  TTempDir Dir;
  WriteFile(Dir.Path("-x.itm"), Dir.Path("ref.txt") + "\n" + Dir.Path("tr.txt") + "\n");
  WriteFile(Dir.Path("ref.txt"), "Hello\n");
  WriteFile(Dir.Path("tr.txt"), "Hallo\n");
  SetCurrentDir(Dir.Path());
  const std::string Err = Dir.Path("err");
  TCliResult Normal = RunCli("extract -o " + Dir.Path("out") + " -- -x.itm", Err);
  ASSERT_EQ(Normal.Status, 0) << Normal.Output << ReadFile(Dir.Path("err"));
  EXPECT_NE(Normal.Output, "");
  EXPECT_EQ(ReadFile(Dir.Path("out/complete.txt")), "Hello\r\nHallo\r\n");

  TCliResult Quiet = RunCli("-q extract -o " + Dir.Path("out") + " -- -x.itm", Err);
  EXPECT_EQ(Quiet.Status, 0);
  EXPECT_EQ(Quiet.Output, "");
  EXPECT_EQ(ReadFile(Dir.Path("err")), "");

  TCliResult Verbose = RunCli("extract --verbose -o " + Dir.Path("out") + " -- -x.itm", Err);
  EXPECT_EQ(Verbose.Status, 0);
  EXPECT_EQ(Verbose.Output, Normal.Output);
  EXPECT_NE(ReadFile(Dir.Path("err")).find("[1/1] " + Dir.Path("-x.itm")), std::string::npos)
      << ReadFile(Dir.Path("err"));

  TCliResult Missing = RunCli("extract -q -o " + Dir.Path("out") + " missing.itm", Err);
  EXPECT_EQ(Missing.Status, 1);
  EXPECT_EQ(ReadFile(Dir.Path("err")), "brindlecast-cli: " + Dir.Path("missing.itm") +
                                           ": Cannot open file " + Dir.Path("missing.itm") + "\n");
  TCliResult Tga = RunCli("tga info " + Dir.Path("ref.txt"), Err);
  EXPECT_EQ(Tga.Status, 1);
  EXPECT_EQ(ReadFile(Dir.Path("err")).rfind("brindlecast-cli: " + Dir.Path("ref.txt") + ": ", 0),
            0u)
      << ReadFile(Dir.Path("err"));
}

TEST(Cli, ExtractAndReplayItemComparatorsFoundByAScan) {
  TTempDir Dir;
  ForceDirectories(Dir.Path("game/sub"));
  WriteFile(Dir.Path("game/sub/text.ITM"),
            Dir.Path("game/ref.txt") + "\n" + Dir.Path("game/tr.txt") + "\n");
  WriteFile(Dir.Path("game/ref.txt"), ";comment\nHello  \n");
  WriteFile(Dir.Path("game/tr.txt"), "x\nHallo\n");
  TCliResult Extract = RunCli("extract -o " + Dir.Path("out") + " --scan " + Dir.Path("game"));
  ASSERT_EQ(Extract.Status, 0) << Extract.Output;
  EXPECT_EQ(ReadFile(Dir.Path("out/complete.txt")), "Hello$$\r\nHallo\r\n");
  EXPECT_EQ(ReadFile(Dir.Path("out/result.log")),
            "#Format: ITM\r\n#Source: " + Dir.Path("game/sub/text.ITM") + "\r\n" +
                Dir.Path("out/complete.txt") + "\r\n");
  WriteFile(Dir.Path("out/complete.txt"), "Hello$$\r\nBonjour$\r\n");
  TCliResult Replay = RunCli("replay " + Dir.Path("out/result.log"));
  ASSERT_EQ(Replay.Status, 0) << Replay.Output;
  EXPECT_EQ(ReadFile(Dir.Path("game/tr.txt")), "x\r\nBonjour \r\n");
  TCliResult Gather = RunCli("gather --type log " + Dir.Path());
  EXPECT_EQ(Gather.Output, Dir.Path("out/result.log") + "\n");
  // A directory that is not there is an error, not an empty list.
  for (const std::string& Missing : {Dir.Path("nowhere"), Dir.Path("out/result.log")}) {
    TCliResult None = RunCli("gather --type log " + Missing);
    EXPECT_EQ(None.Status, 1) << Missing;
    EXPECT_NE(None.Output.find("brindlecast-cli: " + Missing + ": "), std::string::npos)
        << None.Output;
  }
}

// --text-format po with --encoding: the PO file in UTF-8, the translation back in CP1252.
TEST(Cli, ExtractAsPoInTheGameEncodingAndReplay) {
  TTempDir Dir;
  WriteFile(Dir.Path("game.itm"), Dir.Path("ref.txt") + "\n" + Dir.Path("tr.txt") + "\n");
  WriteFile(Dir.Path("ref.txt"), "Coffee\n");
  WriteFile(Dir.Path("tr.txt"), "Caf\xe9\n");
  TCliResult Plain =
      RunCli("extract -o " + Dir.Path("out") + " --text-format po " + Dir.Path("game.itm"));
  EXPECT_EQ(Plain.Status, 1);
  EXPECT_NE(Plain.Output.find("--encoding"), std::string::npos) << Plain.Output;
  TCliResult Extract = RunCli("extract -o " + Dir.Path("out") +
                              " --text-format po --encoding CP1252 " + Dir.Path("game.itm"));
  ASSERT_EQ(Extract.Status, 0) << Extract.Output;
  std::string Po = ReadFile(Dir.Path("out/complete.po"));
  std::size_t At = Po.find("msgstr \"Caf\xc3\xa9\"");
  ASSERT_NE(At, std::string::npos) << Po;
  Po.replace(At, 14, "msgstr \"Th\xc3\xa9\"");
  WriteFile(Dir.Path("out/complete.po"), Po);
  // The check shows the lines in UTF-8, as the PO file has them, not in the game's bytes.
  TCliResult Check = RunCli("replay --dry-run " + Dir.Path("out/result.log"));
  EXPECT_NE(Check.Output.find("line 1: \"Caf\xc3\xa9\" -> \"Th\xc3\xa9\""), std::string::npos)
      << Check.Output;
  TCliResult Replay = RunCli("replay " + Dir.Path("out/result.log"));
  ASSERT_EQ(Replay.Status, 0) << Replay.Output;
  EXPECT_EQ(ReadFile(Dir.Path("tr.txt")), "Th\xe9\r\n");
}

// The README's walk through the example game, as a user types it: copy, extract, edit a picture
// and a translation, check, put back, undo.
TEST(Cli, TheExampleGameWalkThrough) {
  TTempDir Dir;
  const std::string Game = Dir.Path("tiny");
  TCliResult Copy = RunCli("example " + Game);
  ASSERT_EQ(Copy.Status, 0) << Copy.Output;
  EXPECT_NE(
      Copy.Output.find("brindlecast-cli extract -o " + Game + "/images " + Game + "/tiny.irl"),
      std::string::npos)
      << Copy.Output;
  const std::string Pack = ReadFile(Game + "/tiny.pak");
  const std::string Translation = ReadFile(Game + "/text/fr.txt");

  for (const char* Step : {"extract -o images tiny.irl", "extract -o texts tiny.itm"}) {
    SetCurrentDir(Game);
    TCliResult Extract = RunCli(Step);
    ASSERT_EQ(Extract.Status, 0) << Step << "\n" << Extract.Output;
  }
  // A white square in the top left corner of the title picture (index 128 of its palette).
  TBitmap Title;
  Title.LoadFromFile(Game + "/images/tiny_0000.bmp");
  for (int Y = 0; Y < 8; ++Y)
    for (int X = 0; X < 8; ++X) Title.ScanLine(Y)[X] = 128;
  Title.SaveToFile(Game + "/images/tiny_0000.bmp");
  std::string Pairs = ReadFile(Game + "/texts/complete.txt");
  const std::size_t Line = Pairs.find("Nouvelle partie");
  ASSERT_NE(Line, std::string::npos) << Pairs;
  Pairs.replace(Line, 15, "Nouvelle aventure");
  WriteFile(Game + "/texts/complete.txt", Pairs);
  const std::string Logs = Game + "/images/result.log " + Game + "/texts/result.log";

  TCliResult Check = RunCli("replay --dry-run " + Logs);
  EXPECT_EQ(Check.Status, 0) << Check.Output;
  EXPECT_NE(Check.Output.find("tiny_0000.bmp: changed (8 rows differ)"), std::string::npos)
      << Check.Output;
  EXPECT_NE(Check.Output.find("\"Nouvelle partie\" -> \"Nouvelle aventure\""), std::string::npos)
      << Check.Output;
  EXPECT_EQ(ReadFile(Game + "/tiny.pak"), Pack);

  TCliResult Replay = RunCli("replay " + Logs);
  ASSERT_EQ(Replay.Status, 0) << Replay.Output;
  // Image 0 lies after the header, two 16-colour and one 256-colour palette records.
  const std::string Put = ReadFile(Game + "/tiny.pak");
  const std::size_t Image0 = 32 + 2 * 64 + 1024;
  for (int Y = 0; Y < 10; ++Y)
    for (int X = 0; X < 10; ++X)
      EXPECT_EQ(static_cast<unsigned char>(Put[Image0 + Y * 256 + X]) == 128, X < 8 && Y < 8)
          << "x " << X << ", y " << Y;
  EXPECT_EQ(Put.size(), Pack.size());
  EXPECT_NE(ReadFile(Game + "/text/fr.txt").find("Nouvelle aventure\r\nContinuer"),
            std::string::npos)
      << ReadFile(Game + "/text/fr.txt");

  TCliResult Undo = RunCli("undo " + Logs);
  ASSERT_EQ(Undo.Status, 0) << Undo.Output;
  EXPECT_EQ(ReadFile(Game + "/tiny.pak"), Pack);
  EXPECT_EQ(ReadFile(Game + "/text/fr.txt"), Translation);

  // The game's rules file is used: 32 characters a line, and [WAIT] is a control code; the
  // built-in rules know neither.
  Pairs = ReadFile(Game + "/texts/complete.txt");
  const std::size_t Door = Pairs.find("La porte est fermee.[WAIT]");
  ASSERT_NE(Door, std::string::npos) << Pairs;
  Pairs.replace(Door, 26, "La porte du donjon est fermee a cle.");
  WriteFile(Game + "/texts/complete.txt", Pairs);
  Check = RunCli("replay --dry-run " + Game + "/texts/result.log");
  EXPECT_EQ(Check.Status, 1) << Check.Output;
  for (const char* Finding : {": error: length: ", ": error: codes: "})
    EXPECT_NE(Check.Output.find(Finding), std::string::npos) << Finding << "\n" << Check.Output;
}

// A path a list or item comparator names relative to the output directory, and not found
// there, is reported with where it was looked for; an absolute one as before.
TEST(Cli, AFileNotFoundThroughARelativePathSaysWhereItWasLookedFor) {
  TTempDir Dir;
  const std::string Out = Dir.Path("out");
  const std::string Looked = " (looked for " + Out + "/";
  struct TCase {
    const char* Source;
    std::string Text;
    std::string Says;
  };
  WriteFile(Dir.Path("ref.txt"), "Hello\n");
  for (const TCase& Case : std::vector<TCase>{
           {"menu.irl", "menu.pak\n8\n",
            "Cannot open file menu.pak" + Looked +
                "menu.pak: relative paths in a list start at the output directory)"},
           {"a.itm", "ref.txt\n" + Dir.Path("ref.txt") + "\n",
            "Cannot open file ref.txt" + Looked +
                "ref.txt: relative paths in an item comparator start at the output directory)"},
           {"b.itm", Dir.Path("ref.txt") + "\nsub/tr.txt\n",
            "Cannot open file sub/tr.txt" + Looked + "sub/tr.txt: relative paths in an item"},
           {"c.itm", Dir.Path("ref.txt") + "\n" + Dir.Path("none.txt") + "\n",
            "Cannot open file " + Dir.Path("none.txt") + "\n"},
       }) {
    WriteFile(Dir.Path(Case.Source), Case.Text);
    TCliResult Result = RunCli("extract -q -o " + Out + " " + Dir.Path(Case.Source));
    EXPECT_EQ(Result.Status, 1) << Case.Source;
    EXPECT_NE(Result.Output.find(Case.Says), std::string::npos) << Case.Source << "\n"
                                                                << Result.Output;
  }
  // A replay whose list's pack has gone since extraction.
  TTempDir Game;
  ASSERT_EQ(RunCli("example " + Game.Path("tiny")).Status, 0);
  ForceDirectories(Out);
  WriteFile(Out + "/tiny.pak", ReadFile(Game.Path("tiny/tiny.pak")));
  WriteFile(Game.Path("tiny/tiny.irl"), "tiny.pak\n8\n8\n4\n4\n");
  ASSERT_EQ(RunCli("extract -q -o " + Out + " " + Game.Path("tiny/tiny.irl")).Status, 0);
  DeleteFile(Out + "/tiny.pak");
  TCliResult Replay = RunCli("replay -q -o " + Out + " " + Out + "/result.log");
  EXPECT_EQ(Replay.Status, 1);
  EXPECT_NE(Replay.Output.find("Cannot open file tiny.pak" + Looked + "tiny.pak: relative paths"),
            std::string::npos)
      << Replay.Output;
}

// An extraction over a result log of other sources keeps that log and its files beside it; one
// over a log of the same sources replaces it.
TEST(Cli, AReplacedLogOfOtherSourcesIsKeptWithItsFiles) {
  TTempDir Dir;
  for (const char* Name : {"a", "b"}) {
    const std::string Base = Dir.Path(Name);
    WriteFile(Base + ".itm", Base + ".ref\n" + Base + ".tr\n");
    WriteFile(Base + ".ref", "Hello\n");
    WriteFile(Base + ".tr", "Hallo\n");
  }
  const std::string Out = Dir.Path("out");
  const std::string Meta = Out + "/.brindlecast/";
  ASSERT_EQ(RunCli("extract -o " + Out + " " + Dir.Path("a.itm")).Status, 0);
  // A replay of a's log leaves an undo journal, which must travel with the log.
  WriteFile(Out + "/complete.txt", "Hello\r\nBonjour\r\n");
  ASSERT_EQ(RunCli("replay " + Out + "/result.log").Status, 0);
  const std::string LogA = ReadFile(Out + "/result.log");
  const std::string SourcesA = ReadFile(Meta + "result.log.sources");
  ASSERT_TRUE(FileExists(Meta + "result.log.undo"));

  TCliResult Other = RunCli("extract -o " + Out + " " + Dir.Path("b.itm"));
  ASSERT_EQ(Other.Status, 0) << Other.Output;
  EXPECT_NE(Other.Output.find("kept it as " + Out + "/result.previous-1.log"), std::string::npos)
      << Other.Output;
  EXPECT_EQ(ReadFile(Out + "/result.previous-1.log"), LogA);
  EXPECT_EQ(ReadFile(Meta + "result.previous-1.log.sources"), SourcesA);
  EXPECT_TRUE(FileExists(Meta + "result.previous-1.log.files"));
  EXPECT_FALSE(FileExists(Meta + "result.log.undo"));
  EXPECT_NE(ReadFile(Out + "/result.log"), LogA);
  // The kept log is still a log of its own: its replay can be undone.
  TCliResult Undo = RunCli("undo " + Out + "/result.previous-1.log");
  EXPECT_EQ(Undo.Status, 0) << Undo.Output;
  EXPECT_EQ(ReadFile(Dir.Path("a.tr")), "Hallo\n");

  TCliResult Same = RunCli("extract -o " + Out + " " + Dir.Path("b.itm"));
  EXPECT_EQ(Same.Output.find("kept it as"), std::string::npos) << Same.Output;
  EXPECT_FALSE(FileExists(Out + "/result.previous-2.log"));
  // Two sources where there was one are other sources too; the next free number is taken.
  TCliResult More = RunCli("extract -o " + Out + " " + Dir.Path("b.itm") + " " + Dir.Path("a.itm"));
  EXPECT_NE(More.Output.find("kept it as " + Out + "/result.previous-2.log"), std::string::npos)
      << More.Output;
  EXPECT_EQ(ReadFile(Out + "/result.previous-1.log"), LogA);
}

TEST(Cli, FailuresNameTheFileAndExitWithOne) {
  TTempDir Dir;
  TCliResult Result = RunCli("extract -o " + Dir.Path() + " " + Dir.Path("missing.irl"));
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Output.find("Cannot open file " + Dir.Path("missing.irl")), std::string::npos)
      << Result.Output;
  // The output directory the failed run made is not left behind empty; one that was there
  // before stays.
  Result = RunCli("extract -o " + Dir.Path("new") + " " + Dir.Path("missing.irl"));
  EXPECT_EQ(Result.Status, 1);
  EXPECT_FALSE(DirectoryExists(Dir.Path("new")));
  EXPECT_TRUE(DirectoryExists(Dir.Path()));
}

// A translation line deleted from the pair file and an empty line added at its end, over
// untranslated lines that equal their reference: the replay refuses the pair file at the line
// deleted, exits with 1 and leaves the translation file byte for byte; once the line is back,
// the same edits go in.
TEST(Cli, APairFileWithADeletedLineIsRefusedWhereItWasDeleted) {
  TTempDir Dir;
  std::string Reference = ";texts\n", Translation = "c\n";
  for (int I = 1; I <= 300; ++I) {
    Reference += "Line " + std::to_string(I) + "\n";
    Translation += (I % 25 == 0 ? "Zeile " : "Line ") + std::to_string(I) + "\n";
  }
  WriteFile(Dir.Path("ref.txt"), Reference);
  WriteFile(Dir.Path("tr.txt"), Translation);
  WriteFile(Dir.Path("game.itm"), Dir.Path("ref.txt") + "\n" + Dir.Path("tr.txt") + "\n");
  ASSERT_EQ(RunCli("extract -o " + Dir.Path("out") + " " + Dir.Path("game.itm")).Status, 0);
  const std::string Extracted = ReadFile(Dir.Path("out/complete.txt"));
  std::string Edited = Extracted;
  for (int I = 1; I <= 60; ++I) {
    const std::string Pair = "Line " + std::to_string(I) + "\r\nLine " + std::to_string(I) + "\r\n";
    const std::size_t At = Edited.find(Pair);
    if (At != std::string::npos)
      Edited.replace(At, Pair.size(),
                     "Line " + std::to_string(I) + "\r\nEdit " + std::to_string(I) + "\r\n");
  }
  // Line 202 is the translation of text 101, untranslated.
  const std::string Deleted = "Line 101\r\nLine 101\r\n";
  std::string Shifted = Edited;
  Shifted.replace(Shifted.find(Deleted), Deleted.size(), "Line 101\r\n");
  WriteFile(Dir.Path("out/complete.txt"), Shifted + "\r\n");
  TCliResult Replay = RunCli("replay " + Dir.Path("out/result.log"));
  EXPECT_EQ(Replay.Status, 1) << Replay.Output;
  EXPECT_NE(Replay.Output.find("Pair file " + Dir.Path("out/complete.txt") +
                               ", line 202: line 202 as extracted (the translation of line 102 "
                               "of reference file " +
                               Dir.Path("ref.txt") + ", \"Line 101\") was deleted"),
            std::string::npos)
      << Replay.Output;
  EXPECT_EQ(ReadFile(Dir.Path("tr.txt")), Translation);

  WriteFile(Dir.Path("out/complete.txt"), Edited);
  Replay = RunCli("replay " + Dir.Path("out/result.log"));
  EXPECT_EQ(Replay.Status, 0) << Replay.Output;
  const std::string After = ReadFile(Dir.Path("tr.txt"));
  EXPECT_NE(After.find("\r\nEdit 60\r\nLine 61\r\n"), std::string::npos);
  EXPECT_NE(After.find("\r\nLine 299\r\nZeile 300\r\n"), std::string::npos);
}
}  // namespace
