// Replays of 512 images through the undo journal, next to the floor any tool pays:
//   check:     a check of 512 changed bitmaps writes nothing; target within 1.2 x of reading
//              the bitmaps and the pack's records once;
//   unchanged: a replay of unedited bitmaps writes nothing; target within 1.2 x of reading
//              the bitmaps and the pack's records once;
//   changed:   a replay that changes every record (journal and flushes included); target
//              within 2 x of reading the bitmaps plus copying the pack with a flush.
//   three-way: the check and the replay of changed records when the extraction recorded what it
//              took, so each record is weighed against it too; target within 1.2 x of the same
//              without the record ("x_two_way").
// Each benchmark reports its ratio to its floor as the counter "x_floor".

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "app/core/ExtractionBase.h"
#include "app/core/Replay.h"
#include "formats/FormatHandlers.h"
#include "formats/ImagePack.h"
#include "platform/Bitmap.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

namespace fs = std::filesystem;

namespace {

constexpr int Images = 512;

double Seconds(const std::function<void()>& Work) {
  auto Start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

struct TReplayFixture {
  fs::path Dir;
  std::string PackPath, Unedited, Edited;  // two logs: the extracted bitmaps and edited copies
  std::vector<std::string> Bitmaps;

  TReplayFixture() {
    Dir = fs::temp_directory_path() / ("brindle-replay-bench-" + std::to_string(::getpid()));
    fs::create_directories(Dir / "out");
    fs::create_directories(Dir / "edited");
    std::mt19937 Random(3);
    std::string Pack(PackHeaderSize + static_cast<std::size_t>(Images) * 65536, '\0');
    for (std::size_t I = PackHeaderSize; I < Pack.size(); ++I)
      Pack[I] = static_cast<char>(Random());
    for (int B = 0; B < 4; ++B) {
      Pack[8 + B] = static_cast<char>(Images >> (8 * B));
      Pack[24 + B] = static_cast<char>(PackHeaderSize >> (8 * B));
    }
    PackPath = (Dir / "bench.pak").string();
    WriteWholeFile(PackPath, Pack);
    std::string ListText = PackPath + "\r\n";
    for (int K = 0; K < Images; ++K) ListText += "8\r\n";
    const std::string List = (Dir / "bench.irl").string();
    WriteWholeFile(List, ListText);

    TNullRunView View;
    TRunContext Run(View);
    Run.OutputDir = (Dir / "out").string();
    Run.ResultList.Add("#Format: IRL");
    Run.ResultList.Add("#Source: " + List);
    ExtractImageList(Run, List);
    Unedited = (Dir / "out/result.log").string();
    Run.ResultList.SaveToFile(Unedited);
    for (int K = 0; K < Run.ResultList.Count(); ++K) {
      const std::string& Line = Run.ResultList.Get(K);
      if (Line[0] == '#') continue;
      Bitmaps.push_back(Line);
      TBitmap B;
      B.LoadFromFile(Line);
      for (int R = 0; R < 256; R += 2) B.ScanLine(R)[R] ^= 0x55;
      const std::string Copy = (Dir / "edited" / ExtractFileName(Line)).string();
      B.SaveToFile(Copy);
      Run.ResultList.Put(K, Copy);
    }
    Edited = (Dir / "edited/result.log").string();
    Run.ResultList.SaveToFile(Edited);
  }
  ~TReplayFixture() {
    std::error_code Ignored;
    fs::remove_all(Dir, Ignored);
  }

  // Records what the extraction took beside both logs, or removes the records.
  void KeepBase(bool Keep) const {
    for (const std::string& Log : {Unedited, Edited}) {
      if (!Keep) {
        fs::remove(MetadataPathFor(Log, ".base"));
        fs::remove(MetadataPathFor(Log, ".written"));
        continue;
      }
      TExtractionBase Base;
      Base.WrittenIn = ExtractFileDir(Log);
      Base.Blocks.push_back(ReadBlockBase(sfImageList, (Dir / "bench.irl").string()));
      SaveExtractionBase(Log, Base);
    }
  }

  double ReadBitmaps() const {
    return Seconds([&] {
      TBitmap B;
      for (const std::string& Path : Bitmaps) B.LoadFromFile(Path);
    });
  }
  // Every image record of the pack, read once as a replay reads them.
  double ReadRecords() const {
    return Seconds([&] {
      TFileStream Pack(PackPath, fmOpenRead);
      std::vector<std::uint8_t> Record(65536);
      for (int K = 0; K < Images; ++K) {
        Pack.Seek(PackHeaderSize + static_cast<std::int64_t>(K) * 65536);
        Pack.ReadBuffer(Record.data(), Record.size());
      }
    });
  }
  double CopyPack() const {
    return Seconds([&] {
      const std::string Bytes = ReadWholeFile(PackPath);
      TFileWriter Copy((Dir / "copy.pak").string());
      Copy.Write(Bytes.data(), Bytes.size());
      Copy.Sync();
      Copy.Commit();
    });
  }
};

TReplayFixture& Fixture() {
  static TReplayFixture F;
  return F;
}

void Replay(const std::string& Log, bool Check = false) {
  TNullRunView View;
  TRunContext Run(View);
  Run.Options.DryRun = Check;
  Run.BeginRun();
  ReplayLog(Run, Log);
}

void BM_CheckChangedImages(benchmark::State& State) {
  TReplayFixture& F = Fixture();
  double Floor = 0, Spent = 0;
  for (auto _ : State) {
    Floor += F.ReadBitmaps() + F.ReadRecords();
    const double Once = Seconds([&] { Replay(F.Edited, true); });
    Spent += Once;
    State.SetIterationTime(Once);
  }
  State.counters["x_floor"] = Spent / Floor;
}
BENCHMARK(BM_CheckChangedImages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReplayUnchangedImages(benchmark::State& State) {
  TReplayFixture& F = Fixture();
  double Floor = 0, Spent = 0;
  for (auto _ : State) {
    Floor += F.ReadBitmaps() + F.ReadRecords();
    const double Once = Seconds([&] { Replay(F.Unedited); });
    Spent += Once;
    State.SetIterationTime(Once);
  }
  State.counters["x_floor"] = Spent / Floor;
}
BENCHMARK(BM_ReplayUnchangedImages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReplayChangedImagesWithJournal(benchmark::State& State) {
  TReplayFixture& F = Fixture();
  double Floor = 0, Spent = 0;
  bool Forth = true;
  for (auto _ : State) {
    Floor += F.ReadBitmaps() + F.CopyPack();
    // Back and forth, so every replay changes all 512 records.
    const double Once = Seconds([&] { Replay(Forth ? F.Edited : F.Unedited); });
    Spent += Once;
    Forth = !Forth;
    State.SetIterationTime(Once);
  }
  State.counters["x_floor"] = Spent / Floor;
}
BENCHMARK(BM_ReplayChangedImagesWithJournal)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

// The same work without, then with the record of what was extracted (the median of each); a
// replay starts each time from the pack as extracted, so it writes all 512 records.
void ThreeWay(benchmark::State& State, bool Check) {
  TReplayFixture& F = Fixture();
  const std::string Extracted = ReadWholeFile(F.PackPath);
  std::vector<double> Times[2];
  for (auto _ : State) {
    for (bool Base : {false, true}) {
      WriteWholeFile(F.PackPath, Extracted);
      F.KeepBase(Base);  // of the pack as extracted
      for (int Run = 0; Run < 3; ++Run) {
        if (!Check) WriteWholeFile(F.PackPath, Extracted);
        const double Once = Seconds([&] { Replay(F.Edited, Check); });
        Times[Base].push_back(Once);
        if (Base && Run == 2) State.SetIterationTime(Once);
      }
    }
  }
  F.KeepBase(false);
  WriteWholeFile(F.PackPath, Extracted);
  for (std::vector<double>& T : Times) std::sort(T.begin(), T.end());
  State.counters["x_two_way"] = Times[1][Times[1].size() / 2] / Times[0][Times[0].size() / 2];
}
void BM_ThreeWayCheckChangedImages(benchmark::State& State) { ThreeWay(State, true); }
BENCHMARK(BM_ThreeWayCheckChangedImages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
void BM_ThreeWayReplayChangedImages(benchmark::State& State) { ThreeWay(State, false); }
BENCHMARK(BM_ThreeWayReplayChangedImages)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace
