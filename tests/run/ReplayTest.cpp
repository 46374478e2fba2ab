/*
 * Tests for FirstWord and ReplayLog, each building a TRunContext over a TRecordingView and
 * replaying a log written into a temporary directory. Each replay test checks what the run leaves
 * behind: the replay list entries, format, target path and stream, the progress totals reported to
 * the view and the final progress position.
 */
#include <gtest/gtest.h>

#include "app/core/Replay.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {
// View is declared before Run because Run is constructed from it, and members are initialised in
// declaration order.
struct TReplayFixture {
  TTempDir Dir;
  TRecordingView View;
  TRunContext Run{View};

  // Every call writes to the same test.log, so a second call within one test replaces the earlier
  // log.
  std::string Log(const std::string& Text) {
    WriteFile(Dir.Path("test.log"), Text);
    return Dir.Path("test.log");
  }
};

TEST(FirstWord, SkipsLeadingBlanksAndStopsAtWhiteSpace) {
  // Start is preset to 99 so the check shows FirstWord overwrites it with the offset of the word:
  // a space and a tab give 2.
  std::size_t Start = 99;
  EXPECT_EQ(FirstWord(" \t#Source: x", &Start), "#Source:");
  EXPECT_EQ(Start, 2u);
  EXPECT_EQ(FirstWord("#Source:x y"), "#Source:x");
  EXPECT_EQ(FirstWord("   "), "");
}

TEST(Replay, EmptyLogOpensNothingAndShowsZero) {
  TReplayFixture F;
  ReplayLog(F.Run, F.Log(""));
  EXPECT_EQ(F.View.Totals, std::vector<int>{0});
  EXPECT_EQ(F.View.Messages, std::vector<std::string>{"Processing test.log..."});
}

TEST(Replay, KeywordLinesAreShortenedAndUnknownFormatsInsertNothing) {
  TReplayFixture F;
  WriteFile(F.Dir.Path("menu.irl"), "pack\r\n");
  std::string Text = "#Source: " + F.Dir.Path("menu.irl") + "\r\n" +  // before any format
                     "entry\r\n"
                     "#Format: irl\r\n"  // wrong case: unknown
                     "#Source: " +
                     F.Dir.Path("menu.irl") + "\r\n" +
                     "#Target somewhere\r\n"
                     "#Format:IRL\r\n"            // keyword run together: entry line
                     "  #Format: ITM extra\r\n";  // leading blanks are allowed
  ReplayLog(F.Run, F.Log(Text));
  EXPECT_EQ(F.Run.ReplayList.Get(0), F.Dir.Path("menu.irl"));
  EXPECT_EQ(F.Run.ReplayList.Get(1), "entry");
  EXPECT_EQ(F.Run.ReplayList.Get(2), "irl");
  EXPECT_EQ(F.Run.ReplayList.Get(4), "somewhere");
  EXPECT_EQ(F.Run.ReplayList.Get(5), "#Format:IRL");
  EXPECT_EQ(F.Run.ReplayList.Get(6), "ITM extra");
  // The last recognised format wins, and the unknown "irl" inserts nothing, so the source file
  // keeps its original bytes and no stream stays open.
  EXPECT_EQ(F.Run.ReplayFormat, sfItemComparator);
  EXPECT_EQ(F.Run.TargetPath, F.Dir.Path("menu.irl"));
  EXPECT_EQ(F.Run.TargetStream, nullptr);
  EXPECT_EQ(ReadFile(F.Dir.Path("menu.irl")), "pack\r\n");
  EXPECT_EQ(F.View.Totals, (std::vector<int>{0, 0, 16, 33, 50, 66, 83, 100}));
  EXPECT_EQ(F.Run.ProgressPosition, 7);
}

TEST(Replay, MissingSourcesArePassedOverSilently) {
  TReplayFixture F;
  ReplayLog(F.Run, F.Log("#Format: IRL\r\n#Source: " + F.Dir.Path("gone.irl") +
                         "\r\n/out/gone_0000.bmp\r\n"));
  EXPECT_TRUE(F.View.Results.empty());
  EXPECT_TRUE(F.Run.TargetPath.empty());
}

// With one line the divisor lines-minus-one is zero, yet only 0 is reported. Starting at 99, three
// more lines leave the position at 100, not 102.
TEST(Replay, OneLineLogDividesByNothingAndProgressStopsAtAHundred) {
  TReplayFixture F;
  F.Run.ProgressPosition = 99;
  ReplayLog(F.Run, F.Log("#Target\r\n"));
  EXPECT_EQ(F.View.Totals, (std::vector<int>{0, 0}));
  ReplayLog(F.Run, F.Log("a\r\nb\r\nc\r\n"));
  EXPECT_EQ(F.Run.ProgressPosition, 100);
}

TEST(Replay, LongSourcePathsAreUsedWhole) {
  TReplayFixture F;
  // A 200-character directory plus a 150-character file name gives a source path over 350
  // characters, which must come back unshortened as TargetPath.
  std::string Deep = F.Dir.Path(std::string(200, 'd'));
  ASSERT_TRUE(ForceDirectories(Deep));
  std::string Source = Deep + "/" + std::string(150, 's') + ".irl";
  WriteFile(Source, "x");
  ReplayLog(F.Run, F.Log("#Source: " + Source + "\r\n"));
  EXPECT_EQ(F.Run.TargetPath, Source);
}

TEST(Replay, ErrorsNameTheFile) {
  TReplayFixture F;
  EXPECT_THROW(ReplayLog(F.Run, F.Dir.Path("none.log")), EFOpenError);
  // A directory where a source should be cannot be opened for writing.
  try {
    // The temporary directory itself is named as the source, so opening it fails with a message
    // that names the path.
    ReplayLog(F.Run, F.Log("#Format: IRL\r\n#Source: " + F.Dir.Path() + "\r\n"));
    FAIL();
  } catch (const EFOpenError& Error) {
    EXPECT_EQ(std::string(Error.what()),
              "Cannot open file " + F.Dir.Path() + ": it is not a regular file");
  }
}

TEST(Replay, StopEndsAfterTheLineInProgress) {
  TReplayFixture F;
  // The first time the view processes messages, a stop is requested; the run still finishes that
  // line, so the position ends at 1.
  F.View.OnProcessMessages = [&F] { F.Run.StopRequested = true; };
  ReplayLog(F.Run, F.Log("a\r\nb\r\nc\r\n"));
  EXPECT_EQ(F.Run.ProgressPosition, 1);
}
}  // namespace
