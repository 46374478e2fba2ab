// The command-line tool, run as a user would run it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>

#include "tests/core/TestSupport.h"

namespace {
// Status holds the tool's exit code, or -1 when popen failed or the process did not exit normally.
// Output holds stdout and stderr together.
struct TCliResult {
  int Status;
  std::string Output;
};

// Arguments reach the shell as written. The trailing "2>&1" sends error messages into the same
// pipe, so the tests can search Output for them.
TCliResult RunCli(const std::string& Arguments) {
  std::string Command = std::string(BRINDLECAST_CLI) + " " + Arguments + " 2>&1";
  TCliResult Result{-1, {}};
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe) return Result;
  char Buffer[4096];
  // Reads in 4096-byte chunks until fread returns 0, which happens at end of file or on a read
  // error.
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
    Result.Output.append(Buffer, N);
  int Status = ::pclose(Pipe);
  // A process killed by a signal is not WIFEXITED and gets -1, which no test's expected status
  // matches.
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  return Result;
}

// Every case must exit with 2 and print its text. An empty text, as for "gather --type bmp",
// checks only the status, because find("") returns 0.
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
       }) {
    TCliResult Result = RunCli(Case.Arguments);
    EXPECT_EQ(Result.Status, 2) << Case.Arguments << "\n" << Result.Output;
    EXPECT_NE(Result.Output.find(Case.Says), std::string::npos) << Case.Arguments << "\n"
                                                                << Result.Output;
  }
  // Help is not a usage error: it exits 0 and shows the gather usage.
  TCliResult Help = RunCli("--help");
  EXPECT_EQ(Help.Status, 0);
  EXPECT_NE(Help.Output.find("brindlecast-cli gather"), std::string::npos);
}

// The scan finds text.ITM in a subdirectory despite its upper-case extension. The comparator names
// the reference file, then the translation file.
TEST(Cli, ExtractAndReplayItemComparatorsFoundByAScan) {
  TTempDir Dir;
  ForceDirectories(Dir.Path("game/sub"));
  WriteFile(Dir.Path("game/sub/text.ITM"),
            Dir.Path("game/ref.txt") + "\n" + Dir.Path("game/tr.txt") + "\n");
  WriteFile(Dir.Path("game/ref.txt"), ";comment\nHello  \n");
  WriteFile(Dir.Path("game/tr.txt"), "x\nHallo\n");
  TCliResult Extract = RunCli("extract -o " + Dir.Path("out") + " --scan " + Dir.Path("game"));
  ASSERT_EQ(Extract.Status, 0) << Extract.Output;
  // The ";comment" line and the "x" line beside it are left out. The two trailing spaces of "Hello
  // " come out as "$$", and the lines end in CRLF.
  EXPECT_EQ(ReadFile(Dir.Path("out/complete.txt")), "Hello$$\r\nHallo\r\n");
  EXPECT_EQ(ReadFile(Dir.Path("out/result.log")),
            "#Format: ITM\r\n#Source: " + Dir.Path("game/sub/text.ITM") + "\r\n" +
                Dir.Path("out/complete.txt") + "\r\n");
  WriteFile(Dir.Path("out/complete.txt"), "Hello$$\r\nBonjour$\r\n");
  TCliResult Replay = RunCli("replay " + Dir.Path("out/result.log"));
  ASSERT_EQ(Replay.Status, 0) << Replay.Output;
  // Replay turns the "$" back into a space and rewrites the whole file in CRLF, keeping the
  // untouched "x" line.
  EXPECT_EQ(ReadFile(Dir.Path("game/tr.txt")), "x\r\nBonjour \r\n");
  // gather lists each log under the directory, one path per line.
  TCliResult Gather = RunCli("gather --type log " + Dir.Path());
  EXPECT_EQ(Gather.Output, Dir.Path("out/result.log") + "\n");
}

// --text-format po with --encoding: the PO file in UTF-8, the translation back in CP1252.
TEST(Cli, ExtractAsPoInTheGameEncodingAndReplay) {
  TTempDir Dir;
  WriteFile(Dir.Path("game.itm"), Dir.Path("ref.txt") + "\n" + Dir.Path("tr.txt") + "\n");
  WriteFile(Dir.Path("ref.txt"), "Coffee\n");
  WriteFile(Dir.Path("tr.txt"), "Caf\xe9\n");
  TCliResult Plain =
      RunCli("extract -o " + Dir.Path("out") + " --text-format po " + Dir.Path("game.itm"));
  // PO output without --encoding fails with 1 and names the missing option.
  EXPECT_EQ(Plain.Status, 1);
  EXPECT_NE(Plain.Output.find("--encoding"), std::string::npos) << Plain.Output;
  TCliResult Extract = RunCli("extract -o " + Dir.Path("out") +
                              " --text-format po --encoding CP1252 " + Dir.Path("game.itm"));
  ASSERT_EQ(Extract.Status, 0) << Extract.Output;
  std::string Po = ReadFile(Dir.Path("out/complete.po"));
  // The CP1252 byte E9 of tr.txt appears in the PO file as the UTF-8 pair C3 A9.
  std::size_t At = Po.find("msgstr \"Caf\xc3\xa9\"");
  ASSERT_NE(At, std::string::npos) << Po;
  // 14 bytes: "msgstr", a space, a quote, "Caf", the two-byte character and the closing quote.
  Po.replace(At, 14, "msgstr \"Th\xc3\xa9\"");
  WriteFile(Dir.Path("out/complete.po"), Po);
  TCliResult Replay = RunCli("replay " + Dir.Path("out/result.log"));
  ASSERT_EQ(Replay.Status, 0) << Replay.Output;
  // The UTF-8 text goes back as the single CP1252 byte, with a CRLF ending.
  EXPECT_EQ(ReadFile(Dir.Path("tr.txt")), "Th\xe9\r\n");
}

TEST(Cli, FailuresNameTheFileAndExitWithOne) {
  TTempDir Dir;
  // A missing source gives 1, not the usage error 2, and the message names the file.
  TCliResult Result = RunCli("extract -o " + Dir.Path() + " " + Dir.Path("missing.irl"));
  EXPECT_EQ(Result.Status, 1);
  EXPECT_NE(Result.Output.find("Cannot open file " + Dir.Path("missing.irl")), std::string::npos)
      << Result.Output;
}
}  // namespace
