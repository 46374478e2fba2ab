// Extraction and insertion of a generated image resource pack (512 images of mixed depth, 64
// palettes of each kind), next to the floor any tool pays: `split` writing the same number of
// bytes into the same number of files in the same directory.
//
// Targets: extraction within 1.5 x of that floor, insertion within 2 x. PNG extraction within
// 3 x of BMP extraction and faster than Pillow writing the same PNGs; insertion of 24-bit
// bitmaps mapped through colours within 2 x of indexed insertion. Each benchmark reports
// its throughput and its ratio to the floor as the counter "x_split". Extraction also reports
// "x_floor": its time over that of writing the same files with one write each (target: within
// 1.2 x, into an empty directory and over existing files).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "app/core/InsertHandlers.h"
#include "formats/FormatHandlers.h"
#include "formats/ImagePack.h"
#include "platform/Bitmap.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr int Images = 512;
constexpr int Palettes = 64;

struct TBenchPack {
  fs::path Dir;
  std::string List;
  std::vector<std::string> Bitmaps;  // extraction's result lines
  std::int64_t OutputBytes = 0;      // bytes one extraction writes
  std::int64_t OutputFiles = 0;
  std::vector<std::string> Pngs;        // a PNG extraction's result lines
  std::vector<std::string> TrueColour;  // the same pictures as 24-bit bitmaps
  double PillowSeconds = 0;             // Pillow writing the same indexed PNGs
  // The floor: split over the same bytes and file count, into an empty directory and over
  // the files of an earlier split (replacing files costs the file system more).
  double SplitSeconds = 0;
  double SplitOverSeconds = 0;
  // The floor of the safe writer: the files one extraction writes, each with one open, one
  // write and one close, into an empty directory and over the files of the previous try.
  double FloorSeconds = 0;
  double FloorOverSeconds = 0;

  TBenchPack() {
    Dir = fs::temp_directory_path() / ("brindle-bench-" + std::to_string(::getpid()));
    fs::create_directories(Dir / "out");
    fs::create_directories(Dir / "split");
    std::mt19937 Random(42);
    std::string Depths;
    std::int64_t ImageBytes = 0;
    for (int K = 0; K < Images; ++K) {
      Depths += (Random() & 1) ? '8' : '4';
      ImageBytes += Depths.back() == '8' ? 65536 : 32768;
    }
    std::string Pack(
        PackHeaderSize + Palettes * (Palette16RecordSize + Palette256RecordSize) + ImageBytes,
        '\0');
    for (std::size_t I = PackHeaderSize; I < Pack.size(); ++I)
      Pack[I] = static_cast<char>(Random());
    auto Put = [&](int Word, std::uint32_t V) {
      for (int B = 0; B < 4; ++B) Pack[4 * Word + B] = static_cast<char>(V >> (8 * B));
    };
    Put(0, Palettes);
    Put(1, Palettes);
    Put(2, Images);
    Put(4, PackHeaderSize);
    Put(5, PackHeaderSize + Palettes * Palette16RecordSize);
    Put(6, PackHeaderSize + Palettes * (Palette16RecordSize + Palette256RecordSize));
    const std::string PackPath = (Dir / "bench.pak").string();
    WriteWholeFile(PackPath, Pack);
    std::string ListText = PackPath + "\r\n";
    for (char D : Depths) ListText += std::string(1, D) + "\r\n";
    List = (Dir / "bench.irl").string();
    WriteWholeFile(List, ListText);

    // One extraction gives the bitmaps insertion reads and the figures the floor needs.
    TNullRunView View;
    TRunContext Run(View);
    Run.OutputDir = (Dir / "out").string();
    ExtractImageList(Run, List);
    Bitmaps = Run.ResultList.Items();
    OutputBytes = Run.BytesExtracted;
    OutputFiles = Run.FilesExtracted;

    // The same pictures as PNG, and as 24-bit bitmaps in their grey colours (mapped back).
    fs::create_directories(Dir / "png");
    fs::create_directories(Dir / "rgb");
    TRunContext PngRun(View);
    PngRun.Options.ImageFormat = ifPng;
    PngRun.OutputDir = (Dir / "png").string();
    ExtractImageList(PngRun, List);
    Pngs = PngRun.ResultList.Items();
    for (std::size_t K = 0; K < Bitmaps.size(); ++K) {
      const TPicture Picture = LoadPicture(Bitmaps[K]);
      TBitmap Rgb;
      Rgb.SetPixelFormat(pf24bit);
      Rgb.SetSize(256, 256);
      for (int Y = 0; Y < 256; ++Y) {
        std::uint8_t* Row = Rgb.ScanLine(Y);
        for (int X = 0; X < 256; ++X) {
          const TRGB& C = Picture.Colours[Picture.Row(Y)[X]];
          Row[3 * X] = C.Blue, Row[3 * X + 1] = C.Green, Row[3 * X + 2] = C.Red;
        }
      }
      TrueColour.push_back((Dir / "rgb" / ("bench_" + IntToHex(K, 4) + ".bmp")).string());
      Rgb.SaveToFile(TrueColour.back());
    }
    // Pillow writing the same indexed PNGs from the bitmaps (read outside the timing).
    const std::string Script = (Dir / "pillow.py").string();
    WriteWholeFile(Script,
                   "import sys, time, PIL.Image as I\n"
                   "ps = [I.open(p) for p in sys.argv[2:]]\n"
                   "[p.load() for p in ps]\n"
                   "t = time.perf_counter()\n"
                   "for k, p in enumerate(ps): p.save('%s/%04X.png' % (sys.argv[1], k))\n"
                   "print(time.perf_counter() - t)\n");
    fs::create_directories(Dir / "pillow");
    std::string PillowCommand =
        "/usr/bin/python3 '" + Script + "' '" + (Dir / "pillow").string() + "'";
    for (const std::string& B : Bitmaps) PillowCommand += " '" + B + "'";
    PillowSeconds = 0;
    if (FILE* Pipe = ::popen((PillowCommand + " 2>/dev/null").c_str(), "r")) {
      char Line[64] = {};
      if (std::fgets(Line, sizeof Line, Pipe)) PillowSeconds = std::atof(Line);
      ::pclose(Pipe);
    }
    if (PillowSeconds > 0)
      std::printf("Pillow writes the %zu indexed PNGs in %.2f ms\n", Bitmaps.size(),
                  PillowSeconds * 1e3);
    else
      std::printf("Pillow: not available\n");

    // The floor: split writes the same bytes into the same number of files.
    const std::string Input = (Dir / "split.in").string();
    WriteWholeFile(Input, std::string(static_cast<std::size_t>(OutputBytes), 'x'));
    const std::int64_t Chunk = (OutputBytes + OutputFiles - 1) / OutputFiles;
    const std::string Command = "cd '" + (Dir / "split").string() + "' && split -a 4 -b " +
                                std::to_string(Chunk) + " '" + Input + "' part";
    SplitSeconds = SplitOverSeconds = 1e9;
    const std::string Clear =
        "rm -rf '" + (Dir / "split").string() + "' && mkdir '" + (Dir / "split").string() + "'";
    for (int Try = 0; Try < 5; ++Try) {
      if (std::system(Clear.c_str()) != 0) std::abort();
      for (double* Best : {&SplitSeconds, &SplitOverSeconds}) {
        auto Start = std::chrono::steady_clock::now();
        if (std::system(Command.c_str()) != 0) std::abort();
        *Best = std::min(
            *Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
      }
    }
    std::printf(
        "pack: %d images, %d + %d palettes; one extraction writes %lld bytes in %lld files; "
        "split -b %lld into as many files: %.2f ms (over existing files: %.2f ms)\n",
        Images, Palettes, Palettes, static_cast<long long>(OutputBytes),
        static_cast<long long>(OutputFiles), static_cast<long long>(Chunk), SplitSeconds * 1e3,
        SplitOverSeconds * 1e3);
    MeasureFloor();
  }

  // Writes the files of the extraction in Dir/out again, one write each, into Dir/floor.
  void MeasureFloor() {
    std::vector<std::pair<std::string, std::string>> Files;
    for (const auto& Entry : fs::directory_iterator(Dir / "out"))
      if (Entry.is_regular_file())
        Files.emplace_back(Entry.path().filename().string(), ReadWholeFile(Entry.path().string()));
    std::sort(Files.begin(), Files.end());
    const fs::path Floor = Dir / "floor";
    auto WriteAll = [&] {
      for (const auto& [Name, Bytes] : Files) {
        const int Fd =
            ::open((Floor / Name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (Fd < 0 || ::write(Fd, Bytes.data(), Bytes.size()) != static_cast<ssize_t>(Bytes.size()))
          std::abort();
        ::close(Fd);
      }
    };
    FloorSeconds = FloorOverSeconds = 1e9;
    for (int Try = 0; Try < 5; ++Try) {
      fs::remove_all(Floor);
      fs::create_directories(Floor);
      for (double* Best : {&FloorSeconds, &FloorOverSeconds}) {
        auto Start = std::chrono::steady_clock::now();
        WriteAll();
        *Best = std::min(
            *Best, std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count());
      }
    }
    std::printf(
        "floor: the %zu files of one extraction, one write each: %.2f ms into an empty "
        "directory, %.2f ms over existing files\n",
        Files.size(), FloorSeconds * 1e3, FloorOverSeconds * 1e3);
  }
  ~TBenchPack() {
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
  }
};

TBenchPack& Pack() {
  static TBenchPack Instance;
  return Instance;
}

void ReportAgainstSplit(benchmark::State& State, double Seconds, std::int64_t BytesPerIteration,
                        bool OverExisting = false) {
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations()) * BytesPerIteration);
  State.counters["MB/s"] = benchmark::Counter(static_cast<double>(BytesPerIteration) / 1e6 *
                                              static_cast<double>(State.iterations()) / Seconds);
  State.counters["x_split"] = Seconds / static_cast<double>(State.iterations()) /
                              (OverExisting ? Pack().SplitOverSeconds : Pack().SplitSeconds);
}

// Extraction's time next to its floor, the same files written one write each (measured in
// this run): the counter "x_floor" (target: within 1.2 x), also printed as a line.
void ReportAgainstFloor(benchmark::State& State, double Seconds, bool OverExisting) {
  const double Floor = OverExisting ? Pack().FloorOverSeconds : Pack().FloorSeconds;
  const double PerRun = Seconds / static_cast<double>(State.iterations());
  State.counters["x_floor"] = PerRun / Floor;
  std::printf("extraction %s: %.2f ms, floor %.2f ms, ratio %.2f\n",
              OverExisting ? "over existing files" : "into an empty directory", PerRun * 1e3,
              Floor * 1e3, PerRun / Floor);
}

void BM_ExtractImageList(benchmark::State& State) {
  TBenchPack& P = Pack();
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = (P.Dir / "out").string();
  double Seconds = 0;
  for (auto _ : State) {
    auto Start = std::chrono::steady_clock::now();
    Run.BeginRun();
    Run.ResultList.Clear();
    ExtractImageList(Run, P.List);
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }
  ReportAgainstSplit(State, Seconds, P.OutputBytes, true);
  ReportAgainstFloor(State, Seconds, true);
}

// The same into an empty directory each time: no earlier file to replace.
void BM_ExtractImageListFresh(benchmark::State& State) {
  TBenchPack& P = Pack();
  TNullRunView View;
  TRunContext Run(View);
  double Seconds = 0;
  for (auto _ : State) {
    State.PauseTiming();
    std::error_code Ignored;
    fs::remove_all(P.Dir / "fresh", Ignored);
    fs::create_directories(P.Dir / "fresh");
    Run.OutputDir = (P.Dir / "fresh").string();
    State.ResumeTiming();
    auto Start = std::chrono::steady_clock::now();
    Run.BeginRun();
    Run.ResultList.Clear();
    ExtractImageList(Run, P.List);
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }
  ReportAgainstSplit(State, Seconds, P.OutputBytes);
  ReportAgainstFloor(State, Seconds, false);
}

void BM_InsertImageList(benchmark::State& State) {
  TBenchPack& P = Pack();
  TNullRunView View;
  TRunContext Run(View);
  Run.ReplayList.Items() = P.Bitmaps;
  double Seconds = 0;
  for (auto _ : State) {
    auto Start = std::chrono::steady_clock::now();
    Run.TargetPath = P.List;
    benchmark::DoNotOptimize(InsertImageList(Run, 0));
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }
  // Insertion reads the bitmaps extraction wrote (not the colour tables) and writes their
  // records back.
  ReportAgainstSplit(State, Seconds, P.OutputBytes - 2 * Palettes * 768);
}

// PNG extraction over the files of an earlier one; "x_pillow" is its time over Pillow's for
// the same pictures (target: below 1), to be read next to BM_ExtractImageList (target:
// within 3 x).
void BM_ExtractImageListPng(benchmark::State& State) {
  TBenchPack& P = Pack();
  TNullRunView View;
  TRunContext Run(View);
  Run.Options.ImageFormat = ifPng;
  Run.OutputDir = (P.Dir / "png").string();
  double Seconds = 0;
  for (auto _ : State) {
    auto Start = std::chrono::steady_clock::now();
    Run.BeginRun();
    Run.ResultList.Clear();
    ExtractImageList(Run, P.List);
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }
  ReportAgainstSplit(State, Seconds, P.OutputBytes, true);
  if (P.PillowSeconds > 0)
    State.counters["x_pillow"] =
        Seconds / static_cast<double>(State.iterations()) / P.PillowSeconds;
}

// Insertion from the PNG files and from 24-bit bitmaps mapped through their colour tables,
// next to BM_InsertImageList (target for the mapped one: within 2 x).
void InsertFrom(benchmark::State& State, const std::vector<std::string>& Entries) {
  TBenchPack& P = Pack();
  TNullRunView View;
  TRunContext Run(View);
  Run.ReplayList.Items() = Entries;
  double Seconds = 0;
  for (auto _ : State) {
    auto Start = std::chrono::steady_clock::now();
    Run.TargetPath = P.List;
    benchmark::DoNotOptimize(InsertImageList(Run, 0));
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  }
  ReportAgainstSplit(State, Seconds, P.OutputBytes - 2 * Palettes * 768);
}
void BM_InsertImageListPng(benchmark::State& State) { InsertFrom(State, Pack().Pngs); }
void BM_InsertImageListMapped24(benchmark::State& State) { InsertFrom(State, Pack().TrueColour); }

}  // namespace

BENCHMARK(BM_ExtractImageList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractImageListFresh)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertImageList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExtractImageListPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertImageListPng)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InsertImageListMapped24)->Unit(benchmark::kMillisecond)->UseRealTime();
