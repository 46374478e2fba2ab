// The command-line tool's answers where it used to claim success or print the wrong thing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "tests/support/TestSupport.h"

namespace {
// Result of Cli. Status is -1 when the tool could not be started or did not exit normally.
struct TRun {
  int Status;
  std::string Out;  // standard output alone
  std::string All;  // standard output and standard error
};

// Runs the tool through the shell, with standard error redirected into ErrFile (overwritten on
// each run), and reads standard output from the pipe until end of file. All is the output followed
// by the error file's contents, not the two interleaved.
TRun Cli(const std::string& Arguments, const std::string& ErrFile) {
  std::string Command = std::string(BRINDLECAST_CLI) + " " + Arguments + " 2>" + ErrFile;
  TRun Result{-1, {}, {}};
  FILE* Pipe = ::popen(Command.c_str(), "r");
  if (!Pipe) return Result;
  char Buffer[4096];
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
    Result.Out.append(Buffer, N);
  int Status = ::pclose(Pipe);
  Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  Result.All = Result.Out + ReadFile(ErrFile);
  return Result;
}

// Both help spellings of every subcommand must exit 0, name the subcommand in the usage on
// standard output, and leave the error file empty.
TEST(CliRobustness, EverySubcommandHelpGoesToStandardOutput) {
  TTempDir Dir;
  for (const char* Command : {"extract", "replay", "gather", "tga"}) {
    for (const char* Flag : {"--help", "-h"}) {
      TRun Run = Cli(std::string(Command) + " " + Flag, Dir.Path("err"));
      EXPECT_EQ(Run.Status, 0) << Command << " " << Flag << "\n" << Run.All;
      EXPECT_NE(Run.Out.find(std::string("brindlecast-cli ") + Command), std::string::npos)
          << Command << " " << Flag << "\n"
          << Run.All;
      EXPECT_EQ(ReadFile(Dir.Path("err")), "") << Command << " " << Flag;
    }
  }
}

TEST(CliRobustness, RunsThatDidNothingExitWithOne) {
  TTempDir Dir;
  WriteFile(Dir.Path("file"), "x");
  // menu.irl names a pack of only 32 zero bytes, and irls.lst names menu.irl. Both are given to
  // replay, which must report that the file holds no block.
  WriteFile(Dir.Path("menu.irl"), Dir.Path("menu.pak") + "\r\n");
  WriteFile(Dir.Path("menu.pak"), std::string(32, '\0'));
  WriteFile(Dir.Path("irls.lst"), Dir.Path("menu.irl") + "\r\n");
  struct TCase {
    std::string Arguments;
    std::string Says;
  };
  // An output path that is an existing file, or that lies under one, cannot become a directory.
  // Each case must exit 1, with its message somewhere in the output or the errors.
  for (const TCase& Case : std::vector<TCase>{
           {"extract -o " + Dir.Path("file") + " " + Dir.Path("menu.irl"),
            "cannot create the output directory"},
           {"extract -o " + Dir.Path("file/sub") + " " + Dir.Path("menu.irl"),
            "cannot create the output directory"},
           {"replay " + Dir.Path("irls.lst"), "holds no block"},
           {"replay " + Dir.Path("menu.irl"), "holds no block"},
       }) {
    TRun Run = Cli(Case.Arguments, Dir.Path("err"));
    EXPECT_EQ(Run.Status, 1) << Case.Arguments << "\n" << Run.All;
    EXPECT_NE(Run.All.find(Case.Says), std::string::npos) << Case.Arguments << "\n" << Run.All;
  }
}

TEST(CliRobustness, TgaInfoSaysWhenTheHeaderCannotBeATga) {
  TTempDir Dir;
  struct TCase {
    const char* What;
    std::string Header;  // 18 bytes
    std::string Tail;
    const char* Says;
  };
  // Builds an 18-byte header: colour map type at byte 1, image type at byte 2, width and height
  // little-endian at bytes 12 and 14, and pixel depth at byte 16.
  auto Make = [](std::uint8_t Type, std::uint16_t W, std::uint16_t H, std::uint8_t Depth,
                 std::uint8_t MapType = 0) {
    std::string B(18, '\0');
    B[1] = static_cast<char>(MapType);
    B[2] = static_cast<char>(Type);
    B[12] = static_cast<char>(W & 255), B[13] = static_cast<char>(W >> 8);
    B[14] = static_cast<char>(H & 255), B[15] = static_cast<char>(H >> 8);
    B[16] = static_cast<char>(Depth);
    return B;
  };
  for (const TCase& Case : std::vector<TCase>{
           {"text file", "This is plain text, not a picture at all.", "", "image type 105"},
           {"map type", Make(2, 1, 1, 24, 7), "abc", "colour map type 7"},
           {"depth", Make(2, 1, 1, 13), "abc", "pixel depth 13"},
           {"pixels missing", Make(2, 640, 480, 24), "abc",
            "a 640 x 480 picture of 24 bits with its ID field and colour map needs 921618 "
            "bytes, the file holds 21"},
       }) {
    WriteFile(Dir.Path("x.tga"), Case.Header + Case.Tail);
    TRun Run = Cli("tga info " + Dir.Path("x.tga"), Dir.Path("err"));
    EXPECT_EQ(Run.Status, 1) << Case.What << "\n" << Run.All;
    EXPECT_NE(Run.All.find(Dir.Path("x.tga") + ": the header cannot be a TGA: " + Case.Says),
              std::string::npos)
        << Case.What << "\n"
        << Run.All;
    // A refused header prints no Width line on standard output.
    EXPECT_EQ(Run.Out.find("Width:"), std::string::npos) << Case.What;
  }
  // A run-length picture may well be shorter than its pixels.
  WriteFile(Dir.Path("rle.tga"), Make(10, 640, 480, 24) + "abc");
  EXPECT_EQ(Cli("tga info " + Dir.Path("rle.tga"), Dir.Path("err")).Status, 0);
}

}  // namespace

namespace {
// Three image lists of 150 images each, over one pack: a run that takes a while.
std::vector<std::string> SlowSources(const TTempDir& Dir) {
  // The 32-byte header gets 150 at byte 8 and 32 at byte 24, and 150 records of 65536 bytes
  // follow. Since the count sits in byte 8 alone, it must stay below 256. Each of the three lists
  // names this one pack with 150 depth-8 images.
  std::string Pack(32, '\0');
  Pack[8] = static_cast<char>(150);
  Pack[24] = 32;
  Pack += std::string(150 * 65536, '\x05');
  WriteFile(Dir.Path("big.pak"), Pack);
  std::string Depths;
  for (int I = 0; I < 150; ++I) Depths += "8\r\n";
  std::vector<std::string> Lists;
  for (const char* Name : {"a.irl", "b.irl", "c.irl"}) {
    WriteFile(Dir.Path(Name), Dir.Path("big.pak") + "\r\n" + Depths);
    Lists.push_back(Dir.Path(Name));
  }
  return Lists;
}

// Starts the tool, waits until its first bitmap exists, sends Signals, and returns its status.
int SignalledRun(const std::vector<std::string>& Args, const std::string& FirstFile,
                 const std::vector<int>& Signals) {
  // The child replaces itself with the tool, with its output and errors sent to /dev/null. An exit
  // status of 127 means execv failed.
  pid_t Child = ::fork();
  if (Child == 0) {
    std::vector<char*> Argv;
    static std::string Cli = BRINDLECAST_CLI;
    Argv.push_back(Cli.data());
    // execv needs writable char pointers, so the arguments are copied into strings the child owns
    // until it execs.
    std::vector<std::string> Copy = Args;
    for (std::string& A : Copy) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    ::freopen("/dev/null", "w", stdout);
    ::freopen("/dev/null", "w", stderr);
    ::execv(Argv[0], Argv.data());
    ::_exit(127);
  }
  // Polls every 500 microseconds for at most 20000 rounds, about 10 seconds. The signals are sent
  // even if the file never appears.
  for (int Wait = 0; Wait < 20000 && !FileExists(FirstFile); ++Wait) ::usleep(500);
  for (int Signal : Signals) ::kill(Child, Signal);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  return Status;
}

TEST(CliRobustness, TermAndHangUpStopLikeCtrlC) {
  for (int Signal : {SIGTERM, SIGHUP}) {
    TTempDir Dir;
    std::vector<std::string> Args = {"extract", "-o", Dir.Path("out")};
    for (const std::string& List : SlowSources(Dir)) Args.push_back(List);
    // Sent during b.irl, which the stop ends after its file in progress.
    int Status = SignalledRun(Args, Dir.Path("out/b_0000.bmp"), {Signal});
    ASSERT_TRUE(WIFEXITED(Status)) << "signal " << Signal;
    // Each signal must end the run with exit status 1 rather than kill it.
    EXPECT_EQ(WEXITSTATUS(Status), 1) << "signal " << Signal;
    // Stopped inside the source in progress: a log of fewer than the three sources.
    const std::string Log = ReadFile(Dir.Path("out/result.log"));
    EXPECT_NE(Log.find("#Source: " + Dir.Path("a.irl")), std::string::npos);
    EXPECT_EQ(Log.find("#Source: " + Dir.Path("c.irl")), std::string::npos);
  }
}

// Ctrl-C once inside a source of 1,000 pictures: the source ends after the picture in
// progress, its pictures so far stay but no log names them, and the exit status says the run
// was stopped. (Large enough that a loaded machine's late signal still lands inside it.)
TEST(CliRobustness, CtrlCStopsInsideTheSourceInProgress) {
  TTempDir Dir;
  constexpr int Images = 1000;
  std::string Pack(32, '\0');
  // 1000 is 0x03E8, so the count spans two bytes, low byte first: 0xE8 at byte 8 and 0x03 at byte
  // 9. Each depth-4 record is 32768 bytes.
  Pack[8] = static_cast<char>(Images & 0xFF);
  Pack[9] = static_cast<char>(Images >> 8);
  Pack[24] = 32;
  Pack += std::string(static_cast<std::size_t>(Images) * 32768, '\x05');
  WriteFile(Dir.Path("long.pak"), Pack);
  std::string List = Dir.Path("long.pak") + "\r\n";
  for (int I = 0; I < Images; ++I) List += "4\r\n";
  WriteFile(Dir.Path("a.irl"), List);
  int Status = SignalledRun({"extract", "-o", Dir.Path("out"), Dir.Path("a.irl")},
                            Dir.Path("out/a_0000.bmp"), {SIGINT});
  ASSERT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 1);
  int Pictures = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path("out")))
    Pictures += Entry.path().extension() == ".bmp";
  // At least one picture was written, and the stop came before all 1000. With no result.log, the
  // unfinished source is not logged.
  EXPECT_GE(Pictures, 1);
  EXPECT_LT(Pictures, Images) << "the stop waited for the source's end";
  EXPECT_FALSE(FileExists(Dir.Path("out/result.log")));
}

TEST(CliRobustness, ASecondSignalEndsAtOnceWithoutTemporaryFiles) {
  TTempDir Dir;
  std::vector<std::string> Args = {"extract", "-o", Dir.Path("out")};
  for (const std::string& List : SlowSources(Dir)) Args.push_back(List);
  // Two SIGTERMs are sent back to back once the first bitmap exists.
  int Status = SignalledRun(Args, Dir.Path("out/a_0000.bmp"), {SIGTERM, SIGTERM});
  // Ended by the signal, unless the first had already let the run end.
  EXPECT_TRUE(WIFSIGNALED(Status) ? WTERMSIG(Status) == SIGTERM : WEXITSTATUS(Status) == 1);
  // No entry left in the output directory may contain ".brindle-" in its name.
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path("out")))
    EXPECT_EQ(Entry.path().filename().string().find(".brindle-"), std::string::npos)
        << Entry.path();
}
}  // namespace

namespace {
// What the tool shows when standard error is a terminal (through script(1)'s pseudo-terminal).
std::string OnATerminal(const std::string& Arguments) {
  // script -qec runs the command on a pseudo-terminal, discards its typescript to /dev/null, and
  // passes on what the tool prints; 2>&1 merges script's own errors in. The tool's arguments are
  // placed inside single quotes.
  std::string Command =
      "script -qec '" + std::string(BRINDLECAST_CLI) + " " + Arguments + "' /dev/null 2>&1";
  std::string Out;
  if (FILE* Pipe = ::popen(Command.c_str(), "r")) {
    char Buffer[4096];
    for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
      Out.append(Buffer, N);
    ::pclose(Pipe);
  }
  return Out;
}

TEST(CliRobustness, EveryKindOfRunShowsAProgressLineOnATerminal) {
  if (::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
  TTempDir Dir;
  std::string Pack(32, '\0');
  Pack[8] = 2;
  Pack[24] = 32;
  // The pack holds two records of 65536 bytes. Both lists name this pack with two depth-8 images
  // each, four images in all.
  Pack += std::string(2 * 65536, '\x05');
  WriteFile(Dir.Path("menu.pak"), Pack);
  WriteFile(Dir.Path("menu.irl"), Dir.Path("menu.pak") + "\r\n8\r\n8\r\n");
  WriteFile(Dir.Path("font.irl"), Dir.Path("menu.pak") + "\r\n8\r\n8\r\n");
  const std::string Extract = OnATerminal("extract -o " + Dir.Path("out") + " " +
                                          Dir.Path("menu.irl") + " " + Dir.Path("font.irl"));
  EXPECT_NE(Extract.find("[  0%] 1/2 menu.irl: 0%"), std::string::npos) << Extract;
  // Three of the four images done gives the overall 75%, and one of font.irl's two images gives
  // its 50%.
  EXPECT_NE(Extract.find("[ 75%] 2/2 font.irl: 50% Extracted: 3"), std::string::npos) << Extract;
  const std::string Replay = OnATerminal("replay " + Dir.Path("out/result.log"));
  // A replay shows its own progress form: one log, the source being processed, and no extracted
  // count.
  EXPECT_NE(Replay.find("1/1 result.log: Processing menu.irl..."), std::string::npos) << Replay;
  EXPECT_EQ(Replay.find("Extracted"), std::string::npos) << Replay;
}
}  // namespace
