// What one source may make a run write: an extraction weighed against the free space of its
// output directory before its first file, and a stop that ends a source after the file in
// progress, leaving the source out of the result log.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/BatchRun.h"
#include "formats/FormatHandlers.h"
#include "formats/OutputSpace.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Writes an image resource list at Dir/Name.irl over a pack Dir/Name.pak whose header declares
// Pal16 16-colour palettes and one image a character of Depths. The pack is sparse: its
// records are holes, so a header may declare millions of them in a few kilobytes of disk.
std::string MakeList(const std::string& Dir, const std::string& Name, std::uint32_t Pal16,
                     const std::string& Depths) {
  const std::string Pack = Dir + "/" + Name + ".pak";
  std::string Header(32, '\0');
  auto Put = [&](std::size_t At, std::uint64_t V) {
    for (int I = 0; I < 4; ++I) Header[At + I] = static_cast<char>(V >> (8 * I));
  };
  std::uint64_t ImageBytes = 0;
  for (char D : Depths) ImageBytes += D == '8' ? 65536 : 32768;
  Put(0, Pal16);
  Put(8, Depths.size());
  Put(16, 32);
  Put(24, 32 + std::uint64_t{Pal16} * 64);
  WriteFile(Pack, Header);
  fs::resize_file(Pack, 32 + std::uint64_t{Pal16} * 64 + ImageBytes);
  std::string List = Pack + "\r\n";
  for (char D : Depths) List += std::string(1, D) + "\r\n";
  const std::string ListPath = Dir + "/" + Name + ".irl";
  WriteFile(ListPath, List);
  return ListPath;
}

// An item comparator Dir/Name.itm over Lines lines of reference and translation.
std::string MakeComparator(const std::string& Dir, const std::string& Name, int Lines) {
  std::string Ref, Trans;
  for (int I = 0; I < Lines; ++I) {
    Ref += "ref " + std::to_string(I) + "\r\n";
    Trans += "tr " + std::to_string(I) + "\r\n";
  }
  WriteFile(Dir + "/" + Name + ".ref", Ref);
  WriteFile(Dir + "/" + Name + ".tr", Trans);
  WriteFile(Dir + "/" + Name + ".itm",
            Dir + "/" + Name + ".ref\r\n" + Dir + "/" + Name + ".tr\r\n");
  return Dir + "/" + Name + ".itm";
}

std::vector<std::string> Listing(const std::string& Dir) {
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(Dir))
    Names.push_back(Entry.path().filename().string());
  std::sort(Names.begin(), Names.end());
  return Names;
}

struct TFreeSpaceScope {
  explicit TFreeSpaceScope(TFreeSpace Space) {
    SetFreeSpaceOverride([Space](const std::string&, TFreeSpace& Out) {
      Out = Space;
      return true;
    });
  }
  ~TFreeSpaceScope() { SetFreeSpaceOverride(nullptr); }
};

constexpr std::uint64_t GB = 1000ULL * 1000 * 1000;

TEST(BoundedOutput, SizesAndCountsAreShownInDecimalUnits) {
  const std::vector<std::pair<std::uint64_t, std::string>> Cases = {
      {0, "0 bytes"},       {1, "1 byte"},      {999, "999 bytes"},       {1000, "1.0 KB"},
      {999949, "999.9 KB"}, {999950, "1.0 MB"}, {25769803776, "25.8 GB"}, {UINT64_MAX, "18.4 EB"},
  };
  for (const auto& [Bytes, Shown] : Cases) EXPECT_EQ(ShownSize(Bytes), Shown) << Bytes;
  EXPECT_EQ(ShownCount(0), "0");
  EXPECT_EQ(ShownCount(999), "999");
  EXPECT_EQ(ShownCount(1000), "1,000");
  EXPECT_EQ(ShownCount(33554432), "33,554,432");
}

// The header's promise is weighed against the disk before any file: the refusal gives both
// figures, and the output directory is left as it was.
TEST(BoundedOutput, AnExtractionThatWouldNotFitIsRefusedBeforeItsFirstFile) {
  TTempDir Dir;
  const std::string Out = Dir.Path("out");
  ForceDirectories(Out);
  struct TCase {
    std::string What;
    std::uint32_t Pal16;
    std::string Depths;
    TFreeSpace Free;   // bytes, files, total bytes, total files
    std::string Says;  // after "LIST: extraction would write "; empty: it fits
  };
  const std::string Images40k(40000, '8');
  const std::vector<TCase> Cases = {
      {"33 million palettes",
       1u << 25,
       "",
       {41'200'000'000, 2'100'000, 100 * GB, 10'000'000},
       "33,554,432 files (25.8 GB) into " + Out +
           ", which has 41.2 GB and 2,100,000 files free; nothing was written"},
      {"40,000 images on a small disk",
       0,
       Images40k,
       {GB, 10'000'000, 100 * GB, 10'000'000},
       "40,000 files (2.7 GB) into " + Out +
           ", which has 1.0 GB and 10,000,000 files free; nothing was written"},
      {"more files than inodes",
       3,
       "84",
       {GB, 4, 100 * GB, 1000},
       "5 files (101.8 KB) into " + Out +
           ", which has 1.0 GB and 4 files free; nothing was written"},
      {"fits, but not beside the margin",
       0,
       "88",
       {64'100'000, 1'000'000, 100 * GB, 10'000'000},
       "2 files (133.2 KB) into " + Out +
           ", which has 64.1 MB and 1,000,000 files free, of which 64.0 MB and 65,536 files are "
           "kept free; nothing was written"},
      {"a file system without an inode count", 0, "8", {GB, UINT64_MAX, 100 * GB, 0}, ""},
      {"fits", 3, "84", {GB, 1000, 100 * GB, 1000}, ""},
  };
  for (const TCase& Case : Cases) {
    const std::string List = MakeList(Dir.Path(), "menu", Case.Pal16, Case.Depths);
    TFreeSpaceScope Scope(Case.Free);
    TNullRunView View;
    TRunContext Run(View);
    Run.OutputDir = Out;
    if (Case.Says.empty()) {
      EXPECT_NO_THROW(ExtractImageList(Run, List)) << Case.What;
      EXPECT_EQ(Run.FilesExtracted, Case.Pal16 + static_cast<std::int64_t>(Case.Depths.size()))
          << Case.What;
    } else {
      try {
        ExtractImageList(Run, List);
        ADD_FAILURE() << Case.What << ": extracted";
      } catch (const EFormatError& Error) {
        EXPECT_EQ(std::string(Error.what()), List + ": extraction would write " + Case.Says)
            << Case.What;
      }
      EXPECT_EQ(Listing(Out), std::vector<std::string>{}) << Case.What;
    }
    fs::remove_all(Out);
    ForceDirectories(Out);
  }
}

TEST(BoundedOutput, AnItemComparatorIsWeighedAtTwiceItsTexts) {
  TTempDir Dir;
  const std::string Itm = MakeComparator(Dir.Path(), "game", 100);  // 1,480 bytes of texts
  for (TTextFormat Format : {tfPairText, tfPo}) {
    TFreeSpaceScope Scope({2000, 100, 100 * GB, 1000});
    TNullRunView View;
    TRunContext Run(View);
    Run.OutputDir = Dir.Path();
    Run.Options.TextFormat = Format;
    try {
      ExtractItemComparator(Run, Itm);
      ADD_FAILURE() << "extracted into 2,000 bytes";
    } catch (const EFormatError& Error) {
      EXPECT_EQ(std::string(Error.what()), Itm + ": extraction would write 1 file (3.0 KB) into " +
                                               Dir.Path() +
                                               ", which has 2.0 KB and 100 files free; nothing "
                                               "was written");
    }
    EXPECT_FALSE(FileExists(Dir.Path("complete.txt")) || FileExists(Dir.Path("complete.po")));
  }
}

// The real disk: a 1 MB file system and a 4 KB pack that declares 6.6 MB of pictures.
TEST(BoundedOutput, ASparsePackIsRefusedOnASmallDisk) {
  TTempDir Dir;
  const std::string Out = Dir.Path("out");
  ForceDirectories(Out);
  if (::geteuid() != 0 || ::mount("tmpfs", Out.c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here";
  struct TUnmount {
    std::string Dir;
    ~TUnmount() { ::umount2(Dir.c_str(), MNT_DETACH); }
  } Unmount{Out};
  const std::string List = MakeList(Dir.Path(), "menu", 0, std::string(100, '8'));
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = Out;
  try {
    ExtractImageList(Run, List);
    ADD_FAILURE() << "extracted 6.6 MB into 1 MB";
  } catch (const EFormatError& Error) {
    EXPECT_NE(std::string(Error.what())
                  .find(": extraction would write 100 files (6.7 MB) into " + Out + ", which has "),
              std::string::npos)
        << Error.what();
  }
  EXPECT_EQ(Listing(Out), std::vector<std::string>{});
}

// Three sources through the batch run, with Stop pressed once the run has written StopAt files.
struct TStoppedRun {
  TTempDir Dir;
  TRecordingView View;
  TRunContext Run{View};
  TBatchRun Batch{Run};
  TSourceList List;

  explicit TStoppedRun(TSourceFormat Format) {
    View.ChosenDir = Dir.Path("out");
    ForceDirectories(View.ChosenDir);
    List.SourceFormat = Format;
  }
  void StopAfterFiles(std::int64_t StopAt) {
    View.OnProcessMessages = [this, StopAt] {
      if (Run.FilesExtracted == StopAt && !Run.StopRequested) Batch.Stop();
    };
  }
  std::string O(const std::string& Name) const { return Dir.Path("out/" + Name); }
};

// A stop inside a source ends it after the file in progress, whether a palette or a picture;
// the files written stay, its block stays out of the log, and the results say so.
TEST(StopInsideASource, EndsAfterTheFileInProgressAndLeavesTheSourceOutOfTheLog) {
  struct TCase {
    std::int64_t StopAt;  // files of the run written when Stop is pressed (a.irl writes 7)
    std::vector<std::string> Written, NotWritten;  // of b.irl
    int Of;                                        // files of b.irl written
  };
  const std::vector<TCase> Cases = {
      {8, {"b16_0000.act"}, {"b16_0001.act", "b_0000.bmp"}, 1},
      {9, {"b16_0001.act"}, {"b_0000.bmp"}, 2},
      {11, {"b_0001.bmp"}, {"b_0002.bmp", "b_0004.bmp"}, 4},
  };
  for (const TCase& Case : Cases) {
    TStoppedRun F(sfImageList);
    for (const char* Name : {"a", "b", "c"})
      F.List.Entries.push_back(MakeList(F.Dir.Path(), Name, 2, "84848"));
    F.StopAfterFiles(Case.StopAt);
    F.Batch.Execute(F.List);

    EXPECT_EQ(F.Run.FilesExtracted, Case.StopAt) << "stopped at " << Case.StopAt;
    for (const std::string& Name : Case.Written)
      EXPECT_TRUE(FileExists(F.O(Name))) << Name << ", stopped at " << Case.StopAt;
    for (const std::string& Name : Case.NotWritten)
      EXPECT_FALSE(FileExists(F.O(Name))) << Name << ", stopped at " << Case.StopAt;
    EXPECT_FALSE(FileExists(F.O("c16_0000.act")));
    // The log holds a.irl's block alone.
    TStringList Log;
    Log.LoadFromFile(F.O("result.log"));
    std::vector<std::string> Expected = {"#Format: IRL", "#Source: " + F.List.Entries[0]};
    for (int K = 0; K < 5; ++K) Expected.push_back(F.O("a_000" + std::to_string(K) + ".bmp"));
    EXPECT_EQ(Log.Items(), Expected) << "stopped at " << Case.StopAt;
    ASSERT_FALSE(F.View.Results.empty());
    EXPECT_EQ(F.View.Results.back(),
              "Stopped: 1 of 3 sources done; left out b.irl, stopped after " +
                  std::to_string(Case.Of) + " of its 7 files (those stay in " + F.Dir.Path("out") +
                  " but are not in the result log). Wrote " + std::to_string(Case.StopAt) +
                  " files to " + F.Dir.Path("out") + "; the result log is " + F.O("result.log") +
                  ".");
  }
}

// A stop pressed as a source's last file is written is a stop after that source, as before.
TEST(StopInsideASource, AStopAfterTheLastFileKeepsTheSource) {
  TStoppedRun F(sfImageList);
  for (const char* Name : {"a", "b"})
    F.List.Entries.push_back(MakeList(F.Dir.Path(), Name, 1, "8"));
  F.StopAfterFiles(2);
  F.Batch.Execute(F.List);
  EXPECT_EQ(F.Run.FilesExtracted, 2);
  EXPECT_EQ(ReadFile(F.O("result.log")),
            "#Format: IRL\r\n#Source: " + F.List.Entries[0] + "\r\n" + F.O("a_0000.bmp") + "\r\n");
  EXPECT_EQ(F.View.Results.back().rfind("Stopped: 1 of 2 sources done. Wrote 2 files", 0), 0u)
      << F.View.Results.back();
}

// An item comparator is one file: a stop among its lines writes nothing of it, no temporary
// file included.
TEST(StopInsideASource, AnItemComparatorStoppedAmongItsLinesWritesNothing) {
  for (TTextFormat Format : {tfPairText, tfPo}) {
    TStoppedRun F(sfItemComparator);
    F.Run.Options.TextFormat = Format;
    F.List.Entries = {MakeComparator(F.Dir.Path(), "a", 3),
                      MakeComparator(F.Dir.Path(), "b", 5000)};
    F.View.OnProcessMessages = [&F] {
      if (F.Run.CurrentSource == "b.itm" && !F.Run.StopRequested) F.Batch.Stop();
    };
    F.Batch.Execute(F.List);
    const std::string Ext = Format == tfPo ? ".po" : ".txt";
    EXPECT_TRUE(FileExists(F.O("complete" + Ext)));
    EXPECT_EQ(Listing(F.Dir.Path("out")),
              (std::vector<std::string>{".brindlecast", "complete" + Ext, "result.log"}));
    EXPECT_EQ(SplitLines(ReadFile(F.O("result.log"))).size(), 3u);
    EXPECT_EQ(F.View.Results.back().rfind("Stopped: 1 of 2 sources done; left out b.itm, stopped "
                                          "at line 1,024 of its reference file (nothing of it was "
                                          "written). Wrote 1 file",
                                          0),
              0u)
        << F.View.Results.back();
  }
}

}  // namespace
