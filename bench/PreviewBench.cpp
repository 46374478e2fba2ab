// The pack preview on a pack of 2,000 images (mixed depth, 16 palettes of each kind): opening
// it, the first screen of pictures, and decoding every picture through a palette.
//
// Target: opening and the first screen (12 pictures in their palettes) well under 50 ms, so
// the window shows pictures at once; decoding is lazy, so opening reads no image record.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "app/core/PackPreview.h"
#include "formats/ImagePack.h"
#include "platform/Streams.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// The pack holds this many image records, each randomly 4-bit or 8-bit.
constexpr int Images = 2000;
constexpr int Palettes = 16;

// Builds, under the temporary directory, a pack file, a list naming it followed by one depth per
// image, and a palette map for every third image.
struct TPreviewBenchPack {
  fs::path Dir;
  std::string List;
  TPreviewBenchPack() {
    Dir = fs::temp_directory_path() / ("brindle-preview-bench-" + std::to_string(::getpid()));
    fs::create_directories(Dir);
    std::mt19937 Random(7);
    std::string Depths;
    std::size_t ImageBytes = 0;
    for (int K = 0; K < Images; ++K) {
      Depths += (Random() & 1) ? '8' : '4';
      // An 8-bit record takes 65536 bytes and a 4-bit one 32768, so ImageBytes is the sum over the
      // chosen depths.
      ImageBytes += Depths.back() == '8' ? 65536 : 32768;
    }
    // The 16-colour palettes follow the header, the 256-colour palettes follow them, and the image
    // records follow all the palettes.
    const std::size_t P16 = PackHeaderSize, P256 = P16 + Palettes * Palette16RecordSize,
                      Img = P256 + Palettes * Palette256RecordSize;
    std::string Pack(Img + ImageBytes, '\0');
    // Everything after the header is random, so the header is zero except for the fields Put
    // writes.
    for (std::size_t I = PackHeaderSize; I < Pack.size(); ++I)
      Pack[I] = static_cast<char>(Random());
    // Writes V little-endian: V = 0x0102 puts bytes 02 01 00 00 at At.
    auto Put = [&](std::size_t At, std::uint32_t V) {
      for (int I = 0; I < 4; ++I) Pack[At + I] = static_cast<char>(V >> (8 * I));
    };
    Put(0, Palettes);
    Put(4, Palettes);
    Put(8, Images);
    Put(16, static_cast<std::uint32_t>(P16));
    Put(20, static_cast<std::uint32_t>(P256));
    Put(24, static_cast<std::uint32_t>(Img));
    WriteWholeFile((Dir / "big.pak").string(), Pack);
    std::string Text = (Dir / "big.pak").string() + "\r\n";
    for (char D : Depths) Text += std::string(1, D) + "\r\n";
    List = (Dir / "big.irl").string();
    WriteWholeFile(List, Text);
    // A map line for every third image: the index K as four hex digits, "16:" or "256:" by its
    // depth, then K % 16; K = 18 at depth 8 ends "256:2".
    std::string Map;
    for (int K = 0; K < Images; K += 3)
      Map += IntToHex(K, 4) + (Depths[K] == '4' ? " 16:" : " 256:") + std::to_string(K % Palettes) +
             "\n";
    WriteWholeFile(List + ".palettes", Map);
  }
  ~TPreviewBenchPack() {
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
  }
};

// The function-local static builds the files once on first use; its destructor removes them at
// exit.
TPreviewBenchPack& Pack() {
  static TPreviewBenchPack P;
  return P;
}

void BM_PreviewOpen(benchmark::State& State) {
  const std::string& List = Pack().List;
  for (auto _ : State) {
    // A new preview each iteration, so the time covers opening the list and pack.
    TPackPreview Preview(List);
    benchmark::DoNotOptimize(Preview.Images().size());
  }
}

void BM_PreviewFirstScreen(benchmark::State& State) {
  const std::string& List = Pack().List;
  for (auto _ : State) {
    TPackPreview Preview(List);
    for (std::size_t K = 0; K < 12; ++K) benchmark::DoNotOptimize(Preview.DecodeRgb(K).data());
  }
}

void BM_PreviewDecodeAll(benchmark::State& State) {
  // Opened once outside the loop, so only decoding is timed.
  TPackPreview Preview(Pack().List);
  for (auto _ : State)
    for (std::size_t K = 0; K < Images; ++K) benchmark::DoNotOptimize(Preview.DecodeRgb(K).data());
  // Reports 2,000 pictures per iteration as a rate per second.
  State.counters["images_per_s"] = benchmark::Counter(
      static_cast<double>(Images), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_PreviewOpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewFirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreviewDecodeAll)->Unit(benchmark::kMillisecond)->UseRealTime();
