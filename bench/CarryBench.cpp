// Extracting an updated 512-image pack (mixed depths, 64 palettes of each kind) while carrying
// the edited pictures of an earlier extraction over, next to a plain extraction of the same
// pack through the same batch run, measured in the same run. The update changed 5% of the
// records (26, spread over the pack); the earlier extraction holds 26 edited pictures, half of
// them of records the update changed. Measured twice: the update kept the records' numbers, or
// it also inserted an image at the front, so that every picture is weighed against the record
// that now holds its content. Both runs write into an empty directory each time.
//
// Target: the carrying extraction within 3 x of the plain one (the counter "x_extract", also
// printed as a line).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "app/core/BatchRun.h"
#include "app/core/RunContext.h"
#include "app/core/SourceList.h"
#include "formats/ImagePack.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr int Images = 512;
constexpr int Palettes = 64;
constexpr int Changed = Images * 5 / 100;  // records the update changes
constexpr int Edited = 26;                 // pictures edited in the earlier extraction

double Seconds(const std::function<void()>& Work) {
  auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// A view that takes the preset output directory and answers no to every question.
class TPresetView : public TNullRunView {
 public:
  std::string Dir;
  bool ChooseOutputDir(std::string& Chosen) override {
    Chosen = Dir;
    return true;
  }
};

// Extracts List into Out (emptied first, not timed), carrying from From when it is not empty;
// returns the seconds the run took.
double Extract(const std::string& List, const fs::path& Out, const std::string& From) {
  std::error_code Ignored;
  fs::remove_all(Out, Ignored);
  fs::create_directories(Out);
  TPresetView View;
  View.Dir = Out.string();
  TRunContext Run(View);
  Run.Options.CarryFrom = From;
  TSourceList Sources;
  Sources.SourceFormat = sfImageList;
  Sources.Entries = {List};
  TBatchRun Batch(Run);
  const std::string Here = GetCurrentDir();
  const double Spent = Seconds([&] { Batch.Execute(Sources); });
  SetCurrentDir(Here);
  return Spent;
}

// The pack as the update leaves it: Depths' records at their starts, then written with one
// more 8-bit record at the front when Insert.
std::string PackOf(std::string Depths, std::string Records, std::mt19937& Random, bool Insert) {
  if (Insert) {
    Depths.insert(Depths.begin(), '8');
    std::string Front(65536, '\0');
    for (char& C : Front) C = static_cast<char>(Random());
    Records.insert(0, Front);
  }
  const std::size_t ImageOffset =
      PackHeaderSize + Palettes * (Palette16RecordSize + Palette256RecordSize);
  std::string Pack(ImageOffset, '\0');
  for (std::size_t I = PackHeaderSize; I < Pack.size(); ++I) Pack[I] = static_cast<char>(Random());
  auto Put = [&](int Word, std::uint32_t V) {
    for (int B = 0; B < 4; ++B) Pack[4 * Word + B] = static_cast<char>(V >> (8 * B));
  };
  Put(0, Palettes);
  Put(1, Palettes);
  Put(2, static_cast<std::uint32_t>(Depths.size()));
  Put(4, PackHeaderSize);
  Put(5, PackHeaderSize + Palettes * Palette16RecordSize);
  Put(6, static_cast<std::uint32_t>(ImageOffset));
  return Pack + Records;
}

// A game of 512 images extracted into Dir/<Name>-old, the artist's edits made there, then
// updated: every 20th picture from 0 and every 20th from 10 edited, every 20th record from 10
// changed by the update, and with Insert an image inserted before all of them (every edit
// then goes to another number).
struct TBenchGame {
  std::string List;
  std::string Old;

  TBenchGame(const fs::path& Dir, const std::string& Name, bool Insert) {
    std::mt19937 Random(7);
    std::string Depths;
    std::vector<std::size_t> RecordStart;
    std::size_t ImageBytes = 0;
    for (int K = 0; K < Images; ++K) {
      Depths += (Random() & 1) ? '8' : '4';
      RecordStart.push_back(ImageBytes);
      ImageBytes += Depths.back() == '8' ? 65536 : 32768;
    }
    std::string Records(ImageBytes, '\0');
    for (char& C : Records) C = static_cast<char>(Random());
    const std::string PackPath = (Dir / (Name + ".pak")).string();
    List = (Dir / (Name + ".irl")).string();
    auto Write = [&](bool Inserted) {
      WriteWholeFile(PackPath, PackOf(Depths, Records, Random, Inserted));
      std::string ListText = PackPath + "\r\n";
      if (Inserted) ListText += "8\r\n";
      for (char D : Depths) ListText += std::string(1, D) + "\r\n";
      WriteWholeFile(List, ListText);
    };
    Write(false);

    Old = (Dir / (Name + "-old")).string();
    Extract(List, Old, {});
    for (int N = 0; N < Edited; ++N) {
      const int K = (N % 2 == 0 ? 0 : 10) + 20 * (N / 2);
      const std::string Picture = JoinPath(Old, Name + "_" + IntToHex(K, 4) + ".bmp");
      TBitmap B;
      B.LoadFromFile(Picture);
      for (int R = 0; R < 256; R += 4) B.ScanLine(R)[R / 2] ^= 0x11;
      B.SaveToFile(Picture);
    }
    for (int N = 0; N < Changed; ++N) {
      const std::size_t At = RecordStart[static_cast<std::size_t>(10 + 20 * N)];
      for (std::size_t I = 0; I < 4096; ++I) Records[At + I] = static_cast<char>(Random());
    }
    Write(Insert);
  }
};

struct TCarryFixture {
  fs::path Dir;
  std::unique_ptr<TBenchGame> InPlace, Moved;

  TCarryFixture() {
    Dir = fs::temp_directory_path() / ("brindle-carry-bench-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    InPlace = std::make_unique<TBenchGame>(Dir, "kept", false);
    Moved = std::make_unique<TBenchGame>(Dir, "moved", true);
  }
  ~TCarryFixture() {
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
  }
};

TCarryFixture& Fixture() {
  static TCarryFixture F;
  return F;
}

// Argument 0: the update kept the records' numbers; 1: it inserted an image before them all.
void BM_CarryPicturesIntoUpdatedPack(benchmark::State& State) {
  TCarryFixture& F = Fixture();
  const TBenchGame& Game = State.range(0) == 0 ? *F.InPlace : *F.Moved;
  double Plain = 0, Carrying = 0;
  for (auto _ : State) {
    Plain += Extract(Game.List, F.Dir / "plain", {});
    const double Once = Extract(Game.List, F.Dir / "new", Game.Old);
    Carrying += Once;
    State.SetIterationTime(Once);
  }
  // What was carried, to see that the run carried what the fixture edited.
  const std::string Review = ReadWholeFile((F.Dir / "new/carry-review.txt").string());
  const std::size_t Counts = Review.find("Pictures:");
  if (Counts != std::string::npos)
    std::printf("%s\n", Review.substr(Counts, Review.find('\r', Counts) - Counts).c_str());
  const double Iterations = static_cast<double>(State.iterations());
  State.counters["x_extract"] = Carrying / Plain;
  std::printf("carrying extraction (%s): %.2f ms, plain extraction %.2f ms, ratio %.2f\n",
              State.range(0) == 0 ? "numbers kept" : "image inserted at the front",
              Carrying / Iterations * 1e3, Plain / Iterations * 1e3, Carrying / Plain);
}
BENCHMARK(BM_CarryPicturesIntoUpdatedPack)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
