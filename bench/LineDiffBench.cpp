// The line diff and what it costs a replay.
//
// Diff: 1,000,000 fingerprints against 1,000,000 with 1% of the lines changed, inserted or
// removed (a third each), run in a child process whose peak resident size is reported as its
// growth over what it held when it began (target: 64 MB plus the fingerprints, 16 MB).
// Argument 0: every line distinct; 1: every line twice in a row, as the untranslated pairs of a
// fresh pair file are, so that few lines are unique on both sides.
//
// Replay: Check (replay --dry-run) of a pair file of 1,000,000 pairs (2,000,000 lines) with
// every tenth translation edited, without the record of its lines and with it, both timed in
// each iteration; "ratio" is with over without. Also with it and every translation edited,
// the case a translator's finished work makes.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "app/core/InsertHandlers.h"
#include "app/core/RunView.h"
#include "bench/ChildMeasure.h"
#include "formats/FormatHandlers.h"
#include "formats/LineDiff.h"
#include "formats/MetadataFiles.h"
#include "platform/Files.h"
#include "platform/Streams.h"

namespace {

constexpr std::size_t Lines = 1000000;

double SecondsOf(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_LineDiffMillion(benchmark::State& State) {
  std::mt19937_64 Random(5);
  std::vector<std::uint64_t> A(Lines), B;
  const bool Doubled = State.range(0) == 1;
  for (std::size_t I = 0; I < Lines; ++I) A[I] = Doubled && I % 2 == 1 ? A[I - 1] : Random();
  B.reserve(Lines + Lines / 100);
  for (std::size_t I = 0; I < Lines; ++I) {
    if (Random() % 100 != 0) {
      B.push_back(A[I]);
      continue;
    }
    switch (Random() % 3) {
      case 0:
        B.push_back(Random());
        break;  // changed
      case 1:
        B.insert(B.end(), {Random(), A[I]});
        break;  // a line inserted before it
      default:
        break;  // removed
    }
  }
  std::size_t Distance = 0, Hunks = 0;
  double Mb = 0, Seconds = 0;
  for (auto _ : State) {
    const TChildMeasure Measured = MeasureInChild([&] {
      const TLineDiff Diff = DiffLines(A, B, 2 * Lines);
      if (!Diff.WithinBudget) ::_exit(1);
    });
    Mb = Measured.PeakGrowthMb;
    Seconds = Measured.Seconds;
    const TLineDiff Diff = DiffLines(A, B, 2 * Lines);
    Distance = Diff.Distance;
    Hunks = Diff.Hunks.size();
    State.SetIterationTime(Seconds);
  }
  State.counters["distance"] = static_cast<double>(Distance);
  State.counters["hunks"] = static_cast<double>(Hunks);
  State.counters["peak_growth_MB"] = Mb;
  State.counters["fingerprints_MB"] = static_cast<double>((A.size() + B.size()) * 8) / 1048576.0;
}
BENCHMARK(BM_LineDiffMillion)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

struct TPairBench {
  std::string Dir, OutDir, Itm, Pairs, Extracted, Tenth, Every;
  TPairBench() {
    char Template[] = "/tmp/pairbench.XXXXXX";
    if (!::mkdtemp(Template)) std::abort();
    Dir = Template;
    OutDir = Dir + "/out";
    ForceDirectories(OutDir);
    std::string R, T;
    for (std::size_t I = 0; I < Lines; ++I) {
      const std::string N = std::to_string(I);
      R += "Sword of the eastern gate, level " + N + "\r\n";
      // Half untranslated, as a game midway through its translation.
      T += (I % 2 == 0 ? "Mech vostochnykh vorot, uroven " + N
                       : "Sword of the eastern gate, level " + N) +
           "\r\n";
    }
    WriteWholeFile(Dir + "/game.ref", R);
    WriteWholeFile(Dir + "/game.tr", T);
    Itm = Dir + "/game.itm";
    WriteWholeFile(Itm, Dir + "/game.ref\r\n" + Dir + "/game.tr\r\n");
    TNullRunView View;
    TRunContext Run(View);
    Run.OutputDir = OutDir;
    ExtractItemComparator(Run, Itm);
    Pairs = Run.ResultList[0];
    Extracted = ReadWholeFile(Pairs);
    Tenth = Edited(10);
    Every = Edited(1);
  }
  // The pair file with every Step-th translation changed.
  std::string Edited(std::size_t Step) const {
    std::string Out;
    Out.reserve(Extracted.size() + Lines * 2);
    std::size_t Line = 0;
    for (std::size_t At = 0; At < Extracted.size(); ++Line) {
      const std::size_t End = Extracted.find("\r\n", At) + 2;
      if (Line % 2 == 1 && (Line / 2) % Step == 0) Out += "Edited ";
      Out.append(Extracted, At, End - At);
      At = End;
    }
    return Out;
  }
  ~TPairBench() { std::filesystem::remove_all(Dir); }
};

void BM_ReplayPairFileWithAndWithoutRecord(benchmark::State& State) {
  static TPairBench F;
  const std::string Record = PairMetadataPathFor(F.Pairs, ".lines");
  const std::string Kept = ReadWholeFile(Record);
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = F.OutDir;
  Run.Options.DryRun = true;
  Run.ReplayList.Add(F.Pairs);
  Run.TargetPath = F.Itm;
  auto Check = [&](const std::string& Pairs, bool WithRecord) {
    if (WithRecord)
      WriteWholeFile(Record, Kept);
    else
      DeleteFile(Record);
    WriteWholeFile(F.Pairs, Pairs);
    Run.Results.clear();
    const auto Start = std::chrono::steady_clock::now();
    InsertItemComparator(Run, 0);
    return SecondsOf(Start);
  };
  double Without = 0, With = 0, Every = 0;
  for (auto _ : State) {
    Without += Check(F.Tenth, false);
    With += Check(F.Tenth, true);
    Every += Check(F.Every, true);
  }
  const double N = static_cast<double>(State.iterations());
  State.counters["without_record_ms"] = Without * 1000 / N;
  State.counters["with_record_ms"] = With * 1000 / N;
  State.counters["ratio"] = Without > 0 ? With / Without : 0;
  State.counters["with_record_every_edited_ms"] = Every * 1000 / N;
}
BENCHMARK(BM_ReplayPairFileWithAndWithoutRecord)
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
