// Item comparator extraction and insertion over a reference file and a translation file of
// 1,000,000 lines each (comments, empty lines, trailing blanks, CR LF line ends), next to
// `awk` doing the same pairing on the same files: the tool a user would otherwise reach for.
// The handlers should beat awk on both. The PO path (extraction to complete.po in UTF-8 and
// insertion from it) is measured on the same files; target: within 3 x of the .txt path, and
// within the time and peak memory of gettext's `msgfmt --check` on the same PO file.
//
// Progress: `stats` over the same pairs, the pair file edited so that every translation is
// compared with the game's line, next to reading the pair file and the translation file once
// with the line reader, measured in the same iterations; target: a "ratio" of at most 1.5.
//
// Peak memory: extraction, a replay that replaces the translation file under the undo journal,
// and its undo, over a large translation file (default 128 MB; set BRINDLECAST_BENCH_BIG_MB=1024
// for the 1 GB case) facing a short reference file, each run in a child process whose peak
// resident size is reported as its growth over what the child held when it began (target: 64 MB
// plus the pair file).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "app/core/InsertHandlers.h"
#include "app/core/Provenance.h"
#include "app/core/Replay.h"
#include "app/core/RunView.h"
#include "app/core/Stats.h"
#include "formats/FormatHandlers.h"
#include "formats/TextChecks.h"
#include "platform/Files.h"
#include "platform/LineReader.h"
#include "platform/Streams.h"

namespace {

constexpr int LineCount = 1000000;

// The shared files, made once: Dir/game.itm, game.ref, game.tr, and Dir/out for the pairs.
struct TBenchFiles {
  std::string Dir, OutDir, Itm, Ref, Trans, TransLf, Pairs;

  TBenchFiles() {
    char Template[] = "/tmp/itmbench.XXXXXX";
    if (!::mkdtemp(Template)) std::abort();
    Dir = Template;
    OutDir = Dir + "/out";
    ForceDirectories(OutDir);
    Ref = Dir + "/game.ref";
    Trans = Dir + "/game.tr";
    Itm = Dir + "/game.itm";
    Pairs = OutDir + "/complete.txt";
    std::string R, T;
    R.reserve(LineCount * 40);
    T.reserve(LineCount * 40);
    for (int I = 0; I < LineCount; ++I) {
      std::string N = std::to_string(I);
      if (I % 10 == 0) {
        R += "; section " + N + "\r\n";
        T += "; raz" + N + "\r\n";
      } else if (I % 17 == 0) {
        R += "\r\n";
        T += "\r\n";
      } else if (I % 5 == 0) {
        R += "Item " + N + " of the shop   \r\n";
        T += "Predmet " + N + " v lavke  \r\n";
      } else {
        R += "Sword of the eastern gate, level " + N + "\r\n";
        T += "Mech vostochnykh vorot, uroven " + N + "\r\n";
      }
    }
    WriteWholeFile(Ref, R);
    WriteWholeFile(Trans, T);
    // The same translation with LF line ends: an insertion from it rewrites every line.
    // One pass: erasing each CR in place would move the rest of 30 MB a million times.
    std::string Lf;
    Lf.reserve(T.size());
    for (std::size_t I = 0; I < T.size(); ++I)
      if (!(T[I] == '\r' && I + 1 < T.size() && T[I + 1] == '\n')) Lf += T[I];
    WriteWholeFile(TransLf = Dir + "/game-lf.tr", Lf);
    WriteWholeFile(Itm, Ref + "\r\n" + Trans + "\r\n");
  }
  ~TBenchFiles() { std::filesystem::remove_all(Dir); }
};

TBenchFiles& Files() {
  static TBenchFiles Shared;
  return Shared;
}

// Shell-quotes a path for std::system.
std::string Quote(const std::string& Path) { return "'" + Path + "'"; }

void RunShell(benchmark::State& State, const std::string& Command) {
  if (std::system(Command.c_str()) != 0) State.SkipWithError(("failed: " + Command).c_str());
}

void BM_ItemComparatorExtract(benchmark::State& State) {
  TBenchFiles& F = Files();
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = F.OutDir;
  for (auto _ : State) {
    Run.ResultList.Clear();
    Run.NamesInRun.clear();
    ExtractItemComparator(Run, F.Itm);
  }
}
BENCHMARK(BM_ItemComparatorExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same pairing in awk: reference lines into an array, then each translation line facing a
// text line printed after it, trailing blanks as "$", CR LF after each line.
constexpr const char* AwkExtract =
    R"(function mark(s,  t) { if (match(s, / +$/)) { t = substr(s, RSTART); gsub(/ /, "$", t); )"
    R"(s = substr(s, 1, RSTART - 1) t }; return s } )"
    R"(NR == FNR { r[FNR] = $0; next } )"
    R"(substr(r[FNR], 1, 1) != ";" && (FNR in r) { print mark(r[FNR]); print mark($0) })";

void BM_AwkExtract(benchmark::State& State) {
  TBenchFiles& F = Files();
  std::string Out = F.OutDir + "/awk-complete.txt";
  std::string Command = std::string("awk -v RS='\\r\\n' -v ORS='\\r\\n' '") + AwkExtract + "' " +
                        Quote(F.Ref) + " " + Quote(F.Trans) + " > " + Quote(Out);
  for (auto _ : State) RunShell(State, Command);
}
BENCHMARK(BM_AwkExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ItemComparatorExtractPo(benchmark::State& State) {
  TBenchFiles& F = Files();
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = F.OutDir;
  Run.Options.TextFormat = tfPo;
  for (auto _ : State) {
    Run.ResultList.Clear();
    Run.NamesInRun.clear();
    ExtractItemComparator(Run, F.Itm);
  }
}
BENCHMARK(BM_ItemComparatorExtractPo)->Unit(benchmark::kMillisecond)->UseRealTime();

// Insertion of unedited pairs (or entries) into a translation file with LF line ends: the file
// is read, checked and rewritten with CR LF into a temporary file, which is then dropped, since
// no line changed. The copy that brings the LF file back is not timed.
void InsertEach(benchmark::State& State, TTextFormat Format) {
  TBenchFiles& F = Files();
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = F.OutDir;
  Run.Options.TextFormat = Format;
  ExtractItemComparator(Run, F.Itm);
  Run.ReplayList.Add(Run.ResultList[0]);
  Run.TargetPath = F.Itm;
  for (auto _ : State) {
    State.PauseTiming();
    WriteWholeFile(F.Trans, ReadWholeFile(F.TransLf));
    State.ResumeTiming();
    InsertItemComparator(Run, 0);
  }
}
void BM_ItemComparatorInsert(benchmark::State& State) { InsertEach(State, tfPairText); }
BENCHMARK(BM_ItemComparatorInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// Check (replay --dry-run) of the 1,000,000 pairs with every check on (codes with a rule of
// its own, encoding, font, length, identical, consistency, whitespace, a glossary of 20 terms)
// next to the same Check with every check skipped, in the same run. Target: within 2 x.
void BM_CheckWithEveryCheck(benchmark::State& State) {
  TBenchFiles& F = Files();
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = F.OutDir;
  Run.Options.DryRun = true;
  ExtractItemComparator(Run, F.Itm);
  Run.ReplayList.Add(Run.ResultList[0]);
  Run.TargetPath = F.Itm;
  std::string Font;
  for (int C = 0x20; C < 0x7F; ++C) Font += static_cast<char>(C);
  WriteWholeFile(F.Dir + "/font.txt", Font);
  std::string Terms;
  for (int I = 0; I < 20; ++I)
    Terms += "term" + std::to_string(I) + "\tterme" + std::to_string(I) + "\n";
  Terms += "sword\tmech\ngate\tvorot\n";
  WriteWholeFile(F.Dir + "/terms.tsv", Terms);
  const std::string Every = F.Dir + "/every.checks", None = F.Dir + "/none.checks";
  WriteWholeFile(Every,
                 "code @[A-Z]+@\nmax-chars 60\nmax-bytes 80\nencoding CP1252\n"
                 "font-chars font.txt\nglossary terms.tsv\n");
  std::string Skips;
  for (const char* Name : {"codes", "encoding", "font", "length", "identical", "consistency",
                           "whitespace", "glossary"})
    Skips += std::string("skip ") + Name + "\n";
  WriteWholeFile(None, Skips);
  double Without = 0, With = 0;
  std::int64_t Findings = 0;
  for (auto _ : State) {
    for (const bool On : {false, true}) {
      Run.Options.ChecksFile = On ? Every : None;
      Run.Results.clear();
      Run.CheckErrors = 0;
      const auto Start = std::chrono::steady_clock::now();
      InsertItemComparator(Run, 0);
      const double Ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - Start)
              .count();
      (On ? With : Without) += Ms;
      if (On) Findings = static_cast<std::int64_t>(Run.Results.size());
    }
  }
  const double N = static_cast<double>(State.iterations());
  State.counters["check_without_ms"] = Without / N;
  State.counters["check_every_ms"] = With / N;
  State.counters["ratio"] = Without > 0 ? With / Without : 0;  // target: <= 2
  State.counters["results_lines"] = static_cast<double>(Findings);
}
BENCHMARK(BM_CheckWithEveryCheck)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_ItemComparatorInsertPo(benchmark::State& State) { InsertEach(State, tfPo); }
BENCHMARK(BM_ItemComparatorInsertPo)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same insertion in awk: which lines are text, the second line of every pair, then the
// translation file with each text line replaced (trailing "$" back to blanks), written to a
// temporary file and renamed over the translation file.
constexpr const char* AwkInsert =
    R"(function unmark(s,  t) { if (match(s, /\$+$/)) { t = substr(s, RSTART); gsub(/\$/, " ", t); )"
    R"(s = substr(s, 1, RSTART - 1) t }; return s } )"
    R"(FILENAME == ARGV[1] { text[FNR] = substr($0, 1, 1) != ";"; next } )"
    R"(FILENAME == ARGV[2] { if (FNR % 2 == 0) p[++n] = $0; next } )"
    R"(text[FNR] { print unmark(p[++j]); next } { print })";

void BM_AwkInsert(benchmark::State& State) {
  TBenchFiles& F = Files();
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = F.OutDir;
  ExtractItemComparator(Run, F.Itm);
  std::string Temp = F.Trans + ".awk";
  std::string Command = std::string("awk -v RS='\\r\\n' -v ORS='\\r\\n' '") + AwkInsert + "' " +
                        Quote(F.Ref) + " " + Quote(F.Pairs) + " " + Quote(F.Trans) + " > " +
                        Quote(Temp) + " && mv " + Quote(Temp) + " " + Quote(F.Trans);
  for (auto _ : State) {
    State.PauseTiming();
    WriteWholeFile(F.Trans, ReadWholeFile(F.TransLf));
    State.ResumeTiming();
    RunShell(State, Command);
  }
}
BENCHMARK(BM_AwkInsert)->Unit(benchmark::kMillisecond)->UseRealTime();

// `stats` (CollectStats) against its baseline, both timed in every iteration: "baseline_ms"
// reads the pair file and the translation file once, line by line; the benchmark's own time is
// the count; "ratio" is the count over the baseline. Argument 0: the built-in rules, as `stats`
// counts findings by default; 1: every check skipped (--checks), the counting alone.
void BM_StatsOverPairs(benchmark::State& State) {
  TBenchFiles& F = Files();
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = F.OutDir;
  ExtractItemComparator(Run, F.Itm);
  const std::string Log = F.OutDir + "/stats.log";
  TStringList Lines;
  Lines.Add("#Format: ITM");
  Lines.Add("#Source: " + F.Itm);
  Lines.Add(F.Pairs);
  Lines.SaveToFile(Log);
  SaveExtractionMetadata(Log, TStringList(), Lines);
  // One translation edited: the pair file no longer has its recorded fingerprint.
  std::string Pairs = ReadWholeFile(F.Pairs);
  Pairs[Pairs.find("Mech")] = 'm';
  WriteWholeFile(F.Pairs, Pairs);
  TStatsOptions Options;
  if (State.range(0) == 1) {
    Options.ChecksFile = F.Dir + "/stats-none.checks";
    std::string Skips;
    for (const std::string& Name : CheckNames()) Skips += "skip " + Name + "\n";
    WriteWholeFile(Options.ChecksFile, Skips);
  }
  using TClock = std::chrono::steady_clock;
  double Baseline = 0, Counting = 0;
  std::int64_t Seen = 0, Edited = 0;
  for (auto _ : State) {
    const auto Start = TClock::now();
    std::string Line;
    for (const std::string* Path : {&F.Pairs, &F.Trans}) {
      TLineReader Reader(*Path);
      while (Reader.Next(Line)) ++Seen;
    }
    const auto Read = TClock::now();
    const std::vector<TSourceStats> Stats = CollectStats(Log, Options);
    const auto End = TClock::now();
    if (Stats.size() != 1 || !Stats[0].Error.empty()) {
      State.SkipWithError(Stats.empty() ? "no block" : Stats[0].Error.c_str());
      break;
    }
    Edited = Stats[0].Texts.Edited;
    Baseline += std::chrono::duration<double>(Read - Start).count();
    Counting += std::chrono::duration<double>(End - Read).count();
    State.SetIterationTime(std::chrono::duration<double>(End - Read).count());
  }
  benchmark::DoNotOptimize(Seen);
  State.counters["baseline_ms"] =
      benchmark::Counter(Baseline * 1000, benchmark::Counter::kAvgIterations);
  State.counters["ratio"] = Baseline > 0 ? Counting / Baseline : 0;
  State.counters["edited"] = static_cast<double>(Edited);
}
BENCHMARK(BM_StatsOverPairs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---------------------------------------------------------------------------------------------
// Peak memory over a large translation file: 1,000 reference lines facing the head of a
// translation file of BRINDLECAST_BENCH_BIG_MB megabytes (the rest passes through unchanged).
struct TBigFiles {
  std::string Dir, OutDir, Itm, Trans;
  std::int64_t Bytes = 0;
  TBigFiles() {
    char Template[] = "/tmp/itmbig.XXXXXX";
    if (!::mkdtemp(Template)) std::abort();
    Dir = Template;
    OutDir = Dir + "/out";
    ForceDirectories(OutDir);
    const char* Mb = std::getenv("BRINDLECAST_BENCH_BIG_MB");
    Bytes = static_cast<std::int64_t>(Mb ? std::atoll(Mb) : 128) << 20;
    std::string R;
    for (int I = 0; I < 1000; ++I) R += "Text number " + std::to_string(I) + "\r\n";
    WriteWholeFile(Dir + "/game.ref", R);
    // Lines of 64 bytes with LF ends (so insertion rewrites the whole file with CR LF), written
    // in chunks so the generator itself stays small.
    TFileWriter Out(Trans = Dir + "/game.tr");
    std::string Chunk;
    for (int I = 0; I < 16384; ++I)
      Chunk += std::string(63, static_cast<char>('a' + I % 26)) + "\n";
    for (std::int64_t Done = 0; Done < Bytes; Done += static_cast<std::int64_t>(Chunk.size()))
      Out.Write(Chunk.data(), Chunk.size());
    Out.Commit();
    Itm = Dir + "/game.itm";
    WriteWholeFile(Itm, Dir + "/game.ref\r\n" + Trans + "\r\n");
  }
  ~TBigFiles() { std::filesystem::remove_all(Dir); }
};

// Runs Work in a child process; returns how far its resident size grew above what it held
// when it began, in MB (-1 on failure). The child starts out holding what this process holds
// (after the PO benchmarks, hundreds of MB that libgettextpo's leaked strings keep from being
// given back), which is not the work's own.
template <class TWork>
double ChildPeakMb(TWork Work) {
  int Pipe[2];
  if (::pipe(Pipe) != 0) return -1;
  pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Pipe[0]);
    // The high-water mark starts at what the child holds now, not at its parent's peak.
    if (FILE* Refs = std::fopen("/proc/self/clear_refs", "w")) {
      std::fputs("5", Refs);
      std::fclose(Refs);
    }
    long Pages = 0, Resident = 0;
    if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
      std::fclose(Statm);
    }
    try {
      Work();
    } catch (...) {
      ::_exit(1);
    }
    struct rusage Usage {};
    ::getrusage(RUSAGE_SELF, &Usage);  // ru_maxrss is in KB
    const double Grown =
        (static_cast<double>(Usage.ru_maxrss) * 1024.0 -
         static_cast<double>(Resident) * static_cast<double>(::sysconf(_SC_PAGESIZE))) /
        1048576.0;
    if (::write(Pipe[1], &Grown, sizeof Grown) != sizeof Grown) ::_exit(1);
    ::_exit(0);
  }
  ::close(Pipe[1]);
  double Grown = -1;
  if (Child < 0 || ::read(Pipe[0], &Grown, sizeof Grown) != sizeof Grown) Grown = -1;
  ::close(Pipe[0]);
  int Status = 0;
  if (Child < 0 || ::waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) ||
      WEXITSTATUS(Status) != 0)
    return -1;
  return Grown;
}

// Puts "edited" in place of the first translation of a pair file or PO file, so that a replay
// replaces the translation file.
void EditFirstTranslation(const std::string& Path, TTextFormat Format) {
  std::string Text = ReadWholeFile(Path);
  if (Format == tfPo) {
    // The header entry's msgstr comes first; the first text's is the next one.
    std::size_t At = Text.find("\nmsgstr \"", Text.find("\nmsgstr \"") + 1) + 9;
    Text.replace(At, Text.find('"', At) - At, "edited");
  } else {
    std::size_t At = Text.find("\r\n") + 2;
    Text.replace(At, Text.find("\r\n", At) - At, "edited");
  }
  WriteWholeFile(Path, Text);
}

// Extraction, then a replay of its log with one translation edited (the translation file is
// replaced, its old content kept in the undo journal) and the undo of that replay.
void PeakMemory(benchmark::State& State, TTextFormat Format) {
  static TBigFiles Big;
  double ExtractMb = 0, ReplayMb = 0, UndoMb = 0;
  const std::string Log = Big.OutDir + "/result.log";
  for (auto _ : State) {
    ExtractMb = ChildPeakMb([&] {
      TNullRunView View;
      TRunContext Run(View);
      Run.OutputDir = Big.OutDir;
      Run.Options.TextFormat = Format;
      Run.ResultList.Add("#Format: ITM");
      Run.ResultList.Add("#Source: " + Big.Itm);
      ExtractItemComparator(Run, Big.Itm);
      Run.ResultList.SaveToFile(Log);
    });
    EditFirstTranslation(Big.OutDir + (Format == tfPo ? "/complete.po" : "/complete.txt"), Format);
    ReplayMb = ChildPeakMb([&] {
      TNullRunView View;
      TRunContext Run(View);
      ReplayLog(Run, Log);
    });
    UndoMb = ChildPeakMb([&] {
      TNullRunView View;
      TRunContext Run(View);
      if (!UndoLog(Run, Log)) throw std::runtime_error("undo refused");
    });
  }
  State.counters["translation_MB"] = static_cast<double>(Big.Bytes >> 20);
  State.counters["extract_growth_MB"] = ExtractMb;
  State.counters["replay_growth_MB"] = ReplayMb;
  State.counters["undo_growth_MB"] = UndoMb;
}
// PO extraction and insertion next to gettext's own `msgfmt --check` on the same PO file (the
// 1,000,000-line files above): the time and peak resident size of each, each in a child
// process of its own. Target: within msgfmt's time and peak. Ours is the growth over what the
// child held when it began; msgfmt's is its whole peak, as it starts afresh.
double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Runs msgfmt --check on Po; its time in seconds and peak in MB (-1 each on failure).
std::pair<double, double> MsgfmtCheck(const std::string& Po) {
  const auto Start = std::chrono::steady_clock::now();
  pid_t Child = ::fork();
  if (Child == 0) {
    ::execlp("msgfmt", "msgfmt", "--check", "-o", "/dev/null", Po.c_str(),
             static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int Status = 0;
  struct rusage Usage {};
  if (Child < 0 || ::wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
      WEXITSTATUS(Status) != 0)
    return {-1, -1};
  return {SecondsSince(Start), static_cast<double>(Usage.ru_maxrss) / 1024.0};
}

void BM_PoAgainstMsgfmtCheck(benchmark::State& State) {
  TBenchFiles& F = Files();
  const std::string Po = F.OutDir + "/complete.po";
  double ExtractS = 0, ExtractMb = 0, InsertS = 0, InsertMb = 0, MsgfmtS = 0, MsgfmtMb = 0;
  for (auto _ : State) {
    auto Start = std::chrono::steady_clock::now();
    ExtractMb = ChildPeakMb([&] {
      TNullRunView View;
      TRunContext Run(View);
      Run.OutputDir = F.OutDir;
      Run.Options.TextFormat = tfPo;
      ExtractItemComparator(Run, F.Itm);
    });
    ExtractS = SecondsSince(Start);
    WriteWholeFile(F.Trans, ReadWholeFile(F.TransLf));
    Start = std::chrono::steady_clock::now();
    InsertMb = ChildPeakMb([&] {
      TNullRunView View;
      TRunContext Run(View);
      Run.OutputDir = F.OutDir;
      Run.ReplayList.Add(Po);
      Run.TargetPath = F.Itm;
      InsertItemComparator(Run, 0);
    });
    InsertS = SecondsSince(Start);
    std::tie(MsgfmtS, MsgfmtMb) = MsgfmtCheck(Po);
    if (ExtractMb < 0 || InsertMb < 0 || MsgfmtS < 0) State.SkipWithError("a step failed");
  }
  State.counters["extract_s"] = ExtractS;
  State.counters["insert_s"] = InsertS;
  State.counters["msgfmt_check_s"] = MsgfmtS;
  State.counters["extract_peak_MB"] = ExtractMb;
  State.counters["insert_peak_MB"] = InsertMb;
  State.counters["msgfmt_check_peak_MB"] = MsgfmtMb;
}
BENCHMARK(BM_PoAgainstMsgfmtCheck)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PeakMemoryTxt(benchmark::State& State) { PeakMemory(State, tfPairText); }
BENCHMARK(BM_PeakMemoryTxt)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_PeakMemoryPo(benchmark::State& State) { PeakMemory(State, tfPo); }
BENCHMARK(BM_PeakMemoryPo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
