// Carrying edited translations into an extraction of an updated game, next to the plain
// extraction of the same sources, both whole runs (result log, what the extraction took) timed
// in every iteration: "baseline_ms" is the plain extraction, "ratio" the carrying run over it
// (target: at most 3). The game has 1,000,000 text lines; the earlier extraction's pair file
// has every tenth translation edited; the update changes, inserts or removes 1% of the lines (a
// third each). The carrying run also runs once in a child process, whose peak resident size is
// reported as its growth over what it held when it began ("peak_growth_MB"; target: 64 MB plus
// the fingerprints, "fingerprints_MB": both extractions' records and the aligned sequences).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "app/core/BatchRun.h"
#include "app/core/RunView.h"
#include "app/core/SourceList.h"
#include "bench/ChildMeasure.h"
#include "platform/Files.h"

namespace {

constexpr std::size_t TextLines = 1000000;

// A view that extracts into a given directory and says nothing.
class TQuietView : public TNullRunView {
 public:
  std::string Into;
  bool ChooseOutputDir(std::string& Dir) override {
    Dir = Into;
    return true;
  }
};

struct TCarryBench {
  std::string Dir, Itm, Old;
  TCarryBench() {
    char Template[] = "/tmp/carrybench.XXXXXX";
    if (!::mkdtemp(Template)) std::abort();
    Dir = Template;
    Itm = Dir + "/game.itm";
    Old = Dir + "/old";
    WriteWholeFile(Itm, Dir + "/game.ref\r\n" + Dir + "/game.tr\r\n");
    std::string R, T;
    for (std::size_t I = 0; I < TextLines; ++I) {
      const std::string N = std::to_string(I);
      R += "Sword of the eastern gate, level " + N + "\r\n";
      T += "Mech vostochnykh vorot, uroven " + N + "\r\n";
    }
    WriteWholeFile(Dir + "/game.ref", R);
    WriteWholeFile(Dir + "/game.tr", T);
    Extract(Old, std::string());
    EditEveryTenth(Old + "/complete.txt");
    Update(R, T);
  }
  ~TCarryBench() { std::filesystem::remove_all(Dir); }

  // A whole extraction run into Out, carrying from From when it is not empty.
  void Extract(const std::string& Out, const std::string& From) const {
    std::filesystem::remove_all(Out);
    ForceDirectories(Out);
    TQuietView View;
    View.Into = Out;
    TRunContext Run(View);
    Run.Options.CarryFrom = From;
    TBatchRun Batch(Run);
    TSourceList List;
    List.SourceFormat = sfItemComparator;
    List.Entries = {Itm};
    Batch.Execute(List);
  }

  // The translator's work: every tenth translation of the pair file changed.
  static void EditEveryTenth(const std::string& Pairs) {
    const std::string Extracted = ReadWholeFile(Pairs);
    std::string Out;
    Out.reserve(Extracted.size() + TextLines);
    std::size_t Line = 0;
    for (std::size_t At = 0; At < Extracted.size(); ++Line) {
      const std::size_t End = Extracted.find("\r\n", At) + 2;
      if (Line % 2 == 1 && (Line / 2) % 10 == 0) Out += "Edited ";
      Out.append(Extracted, At, End - At);
      At = End;
    }
    WriteWholeFile(Pairs, Out);
  }

  // The game's update: 1% of the lines changed, inserted before or removed, a third each.
  void Update(const std::string& R, const std::string& T) const {
    std::mt19937_64 Random(7);
    std::string NewR, NewT;
    NewR.reserve(R.size() + R.size() / 50);
    NewT.reserve(T.size() + T.size() / 50);
    std::size_t RAt = 0, TAt = 0;
    for (std::size_t I = 0; I < TextLines; ++I) {
      const std::size_t REnd = R.find("\r\n", RAt) + 2, TEnd = T.find("\r\n", TAt) + 2;
      const std::string_view RLine(R.data() + RAt, REnd - RAt), TLine(T.data() + TAt, TEnd - TAt);
      RAt = REnd;
      TAt = TEnd;
      const std::string N = std::to_string(I);
      if (Random() % 100 != 0) {
        NewR += RLine;
        NewT += TLine;
        continue;
      }
      switch (Random() % 3) {
        case 0:  // changed
          NewR += "Sword of the western gate, level " + N + "\r\n";
          NewT += "Mech zapadnykh vorot, uroven " + N + "\r\n";
          break;
        case 1:  // a line inserted before it
          NewR += "Shield of the northern gate, level " + N + "\r\n";
          NewT += "Shchit severnykh vorot, uroven " + N + "\r\n";
          NewR += RLine;
          NewT += TLine;
          break;
        default:  // removed
          break;
      }
    }
    WriteWholeFile(Dir + "/game.ref", NewR);
    WriteWholeFile(Dir + "/game.tr", NewT);
  }
};

double SecondsOf(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_CarryTextsAgainstPlainExtraction(benchmark::State& State) {
  static TCarryBench F;
  const std::string Carried = F.Dir + "/carried", Plain = F.Dir + "/plain";
  double Baseline = 0, Carrying = 0;
  for (auto _ : State) {
    auto Start = std::chrono::steady_clock::now();
    F.Extract(Plain, std::string());
    Baseline += SecondsOf(Start);
    Start = std::chrono::steady_clock::now();
    F.Extract(Carried, F.Old);
    const double Seconds = SecondsOf(Start);
    Carrying += Seconds;
    State.SetIterationTime(Seconds);
  }
  const double Peak = MeasureInChild([&] { F.Extract(Carried, F.Old); }).PeakGrowthMb;
  // What was carried, as the review file counts it: proof that the run did the work.
  const std::string Review = ReadWholeFile(Carried + "/carry-review.txt");
  const std::size_t Counts = Review.find("Translations: ");
  State.counters["carried"] =
      Counts == std::string::npos ? -1 : std::atof(Review.c_str() + Counts + 14);
  State.counters["baseline_ms"] =
      benchmark::Counter(Baseline * 1000, benchmark::Counter::kAvgIterations);
  State.counters["ratio"] = Baseline > 0 ? Carrying / Baseline : 0;
  State.counters["peak_growth_MB"] = Peak;
  // Two records of three words a line, and the two sequences of reference fingerprints.
  State.counters["fingerprints_MB"] = static_cast<double>(TextLines * (24 + 8) * 2) / 1048576.0;
}
BENCHMARK(BM_CarryTextsAgainstPlainExtraction)
    ->Iterations(2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
