// A run never says "done" for what it did not do: damaged packs are refused before anything
// is written, a failed source leaves the log of the sources done, files without a block are
// reported, and paths a log cannot hold are refused.
#include <gtest/gtest.h>

#include <cstring>

#include "app/core/BatchRun.h"
#include "app/core/Replay.h"
#include "formats/FormatHandlers.h"
#include "formats/ImagePack.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {

// Lays out the 32-byte pack header as eight 32-bit words: the three record counts, a zero, the
// three section offsets, and a closing zero.
std::string Header(std::uint32_t P16, std::uint32_t P256, std::uint32_t Images, std::uint32_t O16,
                   std::uint32_t O256, std::uint32_t OImages) {
  const std::uint32_t Words[8] = {P16, P256, Images, 0, O16, O256, OImages, 0};
  std::string Bytes(32, '\0');
  std::memcpy(Bytes.data(), Words, 32);  // little-endian host
  return Bytes;
}

// Counts only regular files, so subdirectories of the output directory do not count as written
// output.
std::size_t FilesIn(const std::string& Dir) {
  std::size_t N = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) N += Entry.is_regular_file();
  return N;
}

TEST(RunHonesty, ADamagedPackWritesNothingAndNamesItsSection) {
  struct TCase {
    const char* What;
    std::string Pack;
    std::string Says;  // after "<pack>: Stream read error: "
  };
  // One 16-colour palette record of 64 bytes, placed right after the header at offset 32.
  const std::string Palette16(64, '\x11');
  // The palette count of 0xFFFFFFFF times 64 does not fit in 32 bits, and offset 0x7FFFFFF0 plus
  // 64 passes 2^31. Both must still be reported as running past the 96-byte pack. The 256-colour
  // case needs 96+1024=1120 bytes but has 1096.
  const std::vector<TCase> Cases = {
      {"short header", std::string(31, '\0'),
       "the pack is 31 bytes, shorter than its 32-byte header"},
      {"endless palette count", Header(0xFFFFFFFFu, 0, 0, 32, 0, 0) + Palette16,
       "the 16-colour palette section (4294967295 records of 64 bytes at offset 32) runs past "
       "the end; the pack is 96 bytes"},
      {"offset near the 2 GB edge", Header(1, 0, 0, 0x7FFFFFF0u, 0, 0) + Palette16,
       "the 16-colour palette section (1 records of 64 bytes at offset 2147483632) runs past "
       "the end; the pack is 96 bytes"},
      {"256-colour section cut", Header(1, 1, 0, 32, 96, 0) + Palette16 + std::string(1000, 'q'),
       "the 256-colour palette section (1 records of 1024 bytes at offset 96) runs past the "
       "end; the pack is 1096 bytes"},
      {"images past the end", Header(1, 0, 1, 32, 0, 5000) + Palette16,
       "the image section (1 records at offset 5000) starts past the end; the pack is 96 bytes"},
  };
  for (const TCase& Case : Cases) {
    TTempDir Dir;
    ForceDirectories(Dir.Path("out"));
    WriteFile(Dir.Path("menu.pak"), Case.Pack);
    // The image list names the pack on its first line, then gives one depth per line.
    WriteFile(Dir.Path("menu.irl"), Dir.Path("menu.pak") + "\r\n8\r\n");
    TNullRunView View;
    TRunContext Run(View);
    Run.OutputDir = Dir.Path("out");
    try {
      ExtractImageList(Run, Dir.Path("menu.irl"));
      ADD_FAILURE() << Case.What << ": no error";
    } catch (const EReadError& Error) {
      EXPECT_EQ(std::string(Error.what()),
                Dir.Path("menu.pak") + ": Stream read error: " + Case.Says)
          << Case.What;
    }
    // Every damaged pack must be refused before any output file is created.
    EXPECT_EQ(FilesIn(Dir.Path("out")), 0u) << Case.What;
  }
}

TEST(RunHonesty, AnOddDepthLineAtExtractionIsReported) {
  TTempDir Dir;
  ForceDirectories(Dir.Path("out"));
  WriteFile(Dir.Path("menu.pak"),
            Header(0, 0, 3, 0, 0, 32) + std::string(65536 + 2 * 32768, '\x21'));
  WriteFile(Dir.Path("menu.irl"), Dir.Path("menu.pak") + "\r\n4\r\n16\r\n 8\r\n");
  TRecordingView View;
  TRunContext Run(View);
  Run.OutputDir = Dir.Path("out");
  ExtractImageList(Run, Dir.Path("menu.irl"));
  const std::string List = Dir.Path("menu.irl");
  EXPECT_EQ(View.Results,
            (std::vector<std::string>{
                List + ", line 3: the depth of image 1 is \"16\", neither \"8\" nor \"4\"; read "
                       "at depth 4 like the image before it",
                List + ", line 4: the depth of image 2 is \" 8\", neither \"8\" nor \"4\"; read "
                       "at depth 4 like the image before it"}));
  // Reported images are still extracted, so all three results remain.
  EXPECT_EQ(Run.ResultList.Count(), 3);
}

// Members are declared in construction order: Run needs View and Batch needs Run. The output
// directory is created before any Execute call.
struct TBatchFixture {
  TTempDir Dir;
  TRecordingView View;
  TRunContext Run{View};
  TBatchRun Batch{Run};
  TSourceList List;
  TBatchFixture() {
    View.ChosenDir = Dir.Path("out");
    ForceDirectories(View.ChosenDir);
  }
};

TEST(RunHonesty, AFailedSourceLeavesTheLogOfTheSourcesDone) {
  TBatchFixture F;
  F.List.SourceFormat = sfImageList;
  F.List.Entries = {"/a.irl", "/b.irl", "/c.irl", "/d.irl"};
  // Each source records a result before /c.irl throws. The log must hold only the blocks of the
  // sources that completed, so /c.irl.bmp is absent.
  F.Batch.ProcessSource = [&F](TSourceFormat, const std::string& Path) {
    F.Run.ResultList.Add(Path + ".bmp");
    if (Path == "/c.irl") throw EFOpenError(Path);
  };
  EXPECT_THROW(F.Batch.Execute(F.List), EFOpenError);
  const std::string Log = F.Dir.Path("out/result.log");
  EXPECT_EQ(ReadFile(Log),
            "#Format: IRL\r\n#Source: /a.irl\r\n/a.irl.bmp\r\n"
            "#Format: IRL\r\n#Source: /b.irl\r\n/b.irl.bmp\r\n");
  // The message counts the completed sources, here 2, and names the log so their files can be
  // restored.
  EXPECT_EQ(F.View.Results,
            std::vector<std::string>{"An error ended the run; " + Log +
                                     " holds the 2 sources done before it, so their files can "
                                     "be put back."});
  EXPECT_TRUE(F.View.Shown.empty());  // no "Operation complete!"

  // The first source failing leaves no log at all; a replay run never writes one.
  for (TSourceFormat Format : {sfImageList, sfLog}) {
    TBatchFixture G;
    G.List.SourceFormat = Format;
    G.List.Entries = {"/c.irl", "/d.irl"};
    G.Batch.ProcessSource = [](TSourceFormat, const std::string& Path) { throw EFOpenError(Path); };
    EXPECT_THROW(G.Batch.Execute(G.List), EFOpenError);
    EXPECT_FALSE(FileExists(G.Dir.Path("out/result.log"))) << int(Format);
  }
}

TEST(RunHonesty, PathsWithLineBreaksAreRefusedAtExtraction) {
  struct TCase {
    const char* OutDir;  // under the test's directory
    const char* Source;
    const char* Says;
  };
  // A newline or carriage return in the source path, or in the chosen output directory, must raise
  // EFormatError. The message shows the character escaped as \n or \r.
  for (const TCase& Case : std::initializer_list<TCase>{
           {"out", "/game/menu\n.irl", "The source \"/game/menu\\n.irl\" holds a line break"},
           {"out", "/game/menu\r.irl", "The source \"/game/menu\\r.irl\" holds a line break"},
           {"o\nut", "/game/menu.irl", "holds a line break, which a result log cannot record"},
       }) {
    TBatchFixture F;
    F.View.ChosenDir = F.Dir.Path(Case.OutDir);
    ForceDirectories(F.View.ChosenDir);
    F.List.SourceFormat = sfImageList;
    F.List.Entries = {Case.Source};
    int Calls = 0;
    F.Batch.ProcessSource = [&Calls](TSourceFormat, const std::string&) { ++Calls; };
    try {
      F.Batch.Execute(F.List);
      ADD_FAILURE() << Case.Source << ": no error";
    } catch (const EFormatError& Error) {
      EXPECT_NE(std::string(Error.what()).find(Case.Says), std::string::npos) << Error.what();
    }
    // The paths are checked before any source is processed, so ProcessSource is never called.
    EXPECT_EQ(Calls, 0);
  }
}

TEST(RunHonesty, AFileWithoutABlockIsReported) {
  TTempDir Dir;
  struct TCase {
    const char* Name;
    const char* Text;
    bool Block;
  };
  // Only a "#Format:" or "#Source:" line counts as a block. A plain list of paths and a lone
  // "#Target" line do not, while a source that no longer exists still does.
  for (const TCase& Case : std::initializer_list<TCase>{
           {"empty.log", "", false},
           {"irls.lst", "/game/menu.irl\r\n/game/font.irl\r\n", false},
           {"target.log", "#Target x\r\n", false},
           {"missing.log", "#Format: IRL\r\n#Source: /nowhere/menu.irl\r\n", true},
           {"format.log", "#Format: ITM\r\n", true},
       }) {
    WriteFile(Dir.Path(Case.Name), Case.Text);
    TRecordingView View;
    TRunContext Run(View);
    ReplayLog(Run, Dir.Path(Case.Name));
    // LogsWithoutBlock counts the file once, and the view gets one result naming it; files with a
    // block add no result.
    EXPECT_EQ(Run.LogsWithoutBlock, Case.Block ? 0 : 1) << Case.Name;
    EXPECT_EQ(View.Results,
              Case.Block
                  ? std::vector<std::string>{}
                  : std::vector<std::string>{Dir.Path(Case.Name) +
                                             " holds no block: no \"#Format:\" or \"#Source:\" "
                                             "line, nothing replayed"})
        << Case.Name;
  }
}

}  // namespace
