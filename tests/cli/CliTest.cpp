// The command-line tool, run as a user would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>

#include "tests/support/TestSupport.h"

namespace {
struct TCliResult {
  int Status;
  std::string Output;
};

// Standard error goes to ErrorFile, or with standard output into Output when none is given.
TCliResult RunCli(const std::string& Arguments, const std::string& ErrorFile = "") {
  std::string Command = std::string(BRINDLECAST_CLI) + " " + Arguments +
                        (ErrorFile.empty() ? " 2>&1" : " 2>" + ErrorFile);
  TCliResult Result{-1, {}};
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe) return Result;
  char Buffer[4096];
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
    Result.Output.append(Buffer, N);
  int Status = ::pclose(Pipe);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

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
}  // namespace
