// brindlecast-cli: the batch run and the replay without a window.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/BatchRun.h"
#include "app/core/DirScan.h"
#include "app/core/Replay.h"
#include "app/core/SourceList.h"
#include "cli/ArgParser.h"
#include "cli/ConsoleView.h"
#include "cli/ExampleCommand.h"
#include "cli/GatherCommand.h"
#include "cli/StatsCommand.h"
#include "cli/TgaCommand.h"
#include "formats/PaletteMap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/StringList.h"

namespace {
// Only the ASCII letters A to Z are lowered and every other byte stays as it is, so the result
// does not depend on the locale: "IRL" becomes "irl".
std::string Lower(std::string Text) {
  for (char& C : Text)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return Text;
}

// What the words on the command line asked for. Only one command is chosen, so the commands
// share the variables of the options they have in common.
struct TWords {
  // Quiet and Verbose may both be set by the parser; main rejects that pair after parsing.
  bool Quiet = false, Verbose = false, Version = false;
  std::string Output;                 // -o
  std::vector<std::string> ScanDirs;  // --scan
  std::string Type;                   // --type
  std::string ImageFormat, Palette, PaletteMap, TextFormat, Encoding;
  std::string CarryFrom;  // extract --carry-from
  bool DryRun = false;
  bool Json = false;   // stats
  std::string Checks;  // --checks
  bool Strict = false;
  std::vector<std::string> Arguments;  // the words that are not options
};

// Prints the problem, then the command's usage, then where its help is; 2 is the exit status the
// epilogue gives for wrong usage.
int UsageError(const std::string& Problem, const TArgCommand& Command) {
  std::fprintf(stderr, "brindlecast-cli: %s\n%s(see %s --help)\n", Problem.c_str(),
               Command.Usage().c_str(), Command.FullName().c_str());
  return 2;
}

// Runs the list through the batch run with a console face.
int RunBatch(TSourceList& List, const std::string& OutputDir, TVerbosity Verbosity,
             const TRunOptions& Options = {}) {
  // The view and the run context live only for this call; Attach links the view back to the run,
  // so each can reach the other while the batch runs.
  TConsoleView View(OutputDir, Verbosity);
  TRunContext Run(View);
  Run.Options = Options;
  View.Attach(Run);
  TBatchRun Batch(Run);
  // The console's progress line names the source in progress and its place in the run.
  const bool Extracting = List.SourceFormat == sfImageList || List.SourceFormat == sfItemComparator;
  int Index = 0;
  std::string Current;
  // Dispatch is a copy of the batch's own handler taken before it is replaced, so the new handler
  // calls the old one instead of itself. Index counts from 1: the first source gives
  // BeginSource(1, Count, Path, Extracting).
  Batch.ProcessSource = [&, Dispatch = Batch.ProcessSource](TSourceFormat Format,
                                                            const std::string& Path) {
    // Current remembers the source in progress so an exception escaping Execute is named against
    // it; when the run fails before its first source, Current is empty and ReportError prints no
    // file.
    Current = Path;
    View.BeginSource(++Index, List.Count(), Path, Extracting);
    Dispatch(Format, Path);
  };
  try {
    Batch.Execute(List);
  } catch (const std::exception& Error) {
    ReportError(Current, Error.what());
    // A run that failed before writing anything leaves no empty directory of its own behind
    // (rmdir removes only an empty one).
    if (View.MadeOutputDir()) RemoveDir(Run.OutputDir);
    return 1;
  }
  // A failed output directory or logs without a block end with 1; otherwise a stop, a refusal or a
  // check error does, and only a run with none of these returns 0.
  if (View.OutputDirFailed() || Run.LogsWithoutBlock > 0) return 1;
  return Run.StopRequested || Run.Refusals != 0 || Run.CheckErrors != 0 ? 1 : 0;
}

// The sources named on the command line, made absolute, then those --scan finds for Types.
// Returns false, with Error set, for a scan directory that does not exist.
bool CollectSources(const TWords& Words, const std::vector<std::string>& Types,
                    std::vector<std::string>& Sources, std::string& Error) {
  // Named sources come first, in command-line order, then the scans, each directory in turn and
  // within it each type in turn: --scan A --scan B with types irl and itm gives A's irl, A's itm,
  // B's irl, B's itm.
  for (const std::string& Word : Words.Arguments) Sources.push_back(ExpandFileName(Word));
  for (const std::string& Given : Words.ScanDirs) {
    const std::string Dir = ExpandFileName(Given);
    // Stops at the first missing scan directory; the callers turn false into a usage error, so the
    // partly filled Sources is never used.
    if (!DirectoryExists(Dir)) {
      Error = Dir + ": cannot scan: no such directory";
      return false;
    }
    for (const std::string& Type : Types) {
      std::vector<std::string> Found = GatherSources(Dir, TypeChoiceFromName(Type)).Paths;
      Sources.insert(Sources.end(), Found.begin(), Found.end());
    }
  }
  return true;
}

std::string OutputDirOf(const TWords& Words) {
  // Without -o the output goes to the current directory.
  return Words.Output.empty() ? GetCurrentDir() : ExpandFileName(Words.Output);
}

int Extract(const TWords& Words, TVerbosity Verbosity, const TArgCommand& Command) {
  TRunOptions Options;
  const std::string Type = Lower(Words.Type);
  // The formats an extraction takes: those whose blocks a result log names.
  std::vector<std::string> Extracted;
  // The types come from the format table in its order, which is also the order a scan without
  // --type gathers them in.
  for (const TFormatEntry& Entry : FormatTable)
    if (!Entry.Name.empty()) Extracted.emplace_back(Entry.Type);
  // An empty --type means every extracted type; any other value not in that list is wrong usage.
  if (!Type.empty() && std::find(Extracted.begin(), Extracted.end(), Type) == Extracted.end())
    return UsageError("--type for extract is irl or itm", Command);
  const std::string ImageFormat = Lower(Words.ImageFormat);
  if (!ImageFormat.empty() && ImageFormat != "bmp" && ImageFormat != "png")
    return UsageError("--image-format is bmp or png", Command);
  // Any value other than bmp or png was refused above, so only "png" selects PNG and an empty
  // option falls back to bitmaps.
  Options.ImageFormat = ImageFormat == "png" ? ifPng : ifBmp;
  const std::string TextFormat = Lower(Words.TextFormat);
  if (!TextFormat.empty() && TextFormat != "txt" && TextFormat != "po")
    return UsageError("--text-format is txt or po", Command);
  Options.TextFormat = TextFormat == "po" ? tfPo : tfPairText;
  Options.Palette = Words.Palette;
  try {
    // A malformed --palette throws here and is reported as wrong usage, status 2, before any
    // source is read.
    ParsePaletteOption(Options.Palette);
  } catch (const std::exception& Wrong) {
    return UsageError(Wrong.what(), Command);
  }
  if (!Words.PaletteMap.empty()) Options.PaletteMap = ExpandFileName(Words.PaletteMap);
  Options.Encoding = Words.Encoding;
  if (!Words.CarryFrom.empty()) {
    Options.CarryFrom = ExpandFileName(Words.CarryFrom);
    // The check uses the expanded path, but the message names the option as it was typed.
    if (!DirectoryExists(Options.CarryFrom))
      return UsageError("--carry-from " + Words.CarryFrom + " is not a directory", Command);
  }

  std::vector<std::string> Sources;
  std::string Error;
  if (!CollectSources(Words, Type.empty() ? Extracted : std::vector<std::string>{Type}, Sources,
                      Error))
    return UsageError(Error, Command);
  // With no --scan at all, no sources is wrong usage; scans that found nothing are a success with
  // status 0 and no run, so an empty directory is not an error.
  if (Sources.empty()) return Words.ScanDirs.empty() ? UsageError("no source given", Command) : 0;
  TSourceList List;
  List.Entries = Sources;
  for (const std::string& Source : List.Entries) {
    // The format is judged from the file name alone; the contents are not read here.
    TSourceFormat Format = CodeFromFileName(ExtractFileName(Source));
    if (Format != sfImageList && Format != sfItemComparator)
      return UsageError(
          Source + ": neither an image resource list (.irl) nor an item comparator (.itm)",
          Command);
    // The first source sets the list's format and each later one must match it, so a mix of .irl
    // and .itm stops before any work is done.
    if (List.SourceFormat != sfNone && List.SourceFormat != Format)
      return UsageError(
          "mixed formats: image resource lists and item comparators go in separate runs"
          " (use --type with --scan)",
          Command);
    List.SourceFormat = Format;
  }
  return RunBatch(List, OutputDirOf(Words), Verbosity, Options);
}

int Replay(const TWords& Words, TVerbosity Verbosity, const TArgCommand& Command) {
  std::vector<std::string> Sources;
  std::string Error;
  // Replay scans only for result logs; the type name is taken from the format table entry for
  // logs.
  if (!CollectSources(Words, {std::string(FormatEntryOf(sfLog)->Type)}, Sources, Error))
    return UsageError(Error, Command);
  if (Sources.empty()) return Words.ScanDirs.empty() ? UsageError("no source given", Command) : 0;
  TSourceList List;
  List.SourceFormat = sfLog;
  for (const std::string& Source : Sources) {
    if (CodeFromFileName(ExtractFileName(Source)) == sfProjectList) {
      // A project list's lines are result logs, used as the list holds them.
      TStringList Lines;
      try {
        Lines.LoadFromFile(Source);
      } catch (const std::exception& Failure) {
        // A project list that cannot be read stops the whole replay with status 1 before any log
        // is replayed.
        ReportError(Source, Failure.what());
        return 1;
      }
      List.Entries.insert(List.Entries.end(), Lines.Items().begin(), Lines.Items().end());
    } else {
      List.Entries.push_back(Source);
    }
  }
  // When every source was a project list with no lines, there is nothing to replay and the status
  // is 0.
  if (List.Entries.empty()) return 0;
  TRunOptions Options;
  Options.DryRun = Words.DryRun;
  if (!Words.Checks.empty()) {
    Options.ChecksFile = ExpandFileName(Words.Checks);
    // The checks file must exist before the run starts, so a mistyped name is wrong usage rather
    // than a failed run.
    if (!FileExists(Options.ChecksFile))
      return UsageError(Options.ChecksFile + ": no such checks file", Command);
  }
  Options.Strict = Words.Strict;
  return RunBatch(List, OutputDirOf(Words), Verbosity, Options);
}

int Undo(const TWords& Words, TVerbosity Verbosity, const TArgCommand& Command) {
  // Undo works in the current directory and takes its logs only from the command line, with no
  // --scan.
  if (Words.Arguments.empty()) return UsageError("no log given", Command);
  TConsoleView View(GetCurrentDir(), Verbosity);
  TRunContext Run(View);
  Run.Options.DryRun = Words.DryRun;
  View.Attach(Run);
  bool Refused = false;
  for (const std::string& Given : Words.Arguments) {
    const std::string Log = ExpandFileName(Given);
    try {
      // A refused undo does not stop the loop: every log is tried and the refusal makes the status
      // 1 at the end. An exception does stop it, leaving later logs untouched.
      if (!UndoLog(Run, Log)) Refused = true;
    } catch (const std::exception& Failure) {
      ReportError(Log, Failure.what());
      return 1;
    }
  }
  return Refused ? 1 : 0;
}

int Gather(const TWords& Words, TVerbosity Verbosity, const TArgCommand& Command) {
  if (Words.Type.empty()) return UsageError("--type is required", Command);
  // The type is checked before the arguments; TypeChoiceFromName gives a negative value for a name
  // it does not know.
  if (TypeChoiceFromName(Words.Type) < 0)
    return UsageError("unknown type \"" + Words.Type + "\"", Command);
  if (Words.Arguments.size() != 1)
    return UsageError(
        Words.Arguments.empty() ? "no directory given" : "more than one directory given", Command);
  // An argument given as "" is refused here instead of reaching DirectoryExists.
  if (Words.Arguments[0].empty()) return UsageError("empty directory name", Command);
  // Lowered so the verbose count names the type in lower case: --type IRL prints "*.irl".
  return RunGatherCommand(Lower(Words.Type), Words.Arguments[0], Verbosity);
}

// Synopsis, Description and Epilogue are handed to the parser, which builds the root command's
// help from them.
const char Synopsis[] =
    "[-q | -v] COMMAND [OPTION...] [ARGUMENT...]\n"
    "--version";
const char Description[] =
    "Take a game's pictures and texts out into files a translator edits, and put the edited "
    "files back: the window's batch run and replay, without a window.";
const char Epilogue[] =
    "Relative paths on the command line are made absolute first. Results go to standard "
    "output, errors to standard error as \"brindlecast-cli: FILE: what is wrong\", a progress "
    "line to standard error when it is a terminal. Ctrl-C, SIGTERM or SIGHUP stops after the "
    "step in progress; the result log of the sources done is still written. A second one ends "
    "at once, removing the temporary files being written. \"--\" ends the options.\n"
    "Exit status: 0 done, 1 a source failed, the run was stopped, a replay left a picture or "
    "a line out or the checks found errors in a translation, 2 wrong usage.\n"
    "\"brindlecast-cli COMMAND --help\" shows a command's options; \"man brindlecast-cli\" tells "
    "more.";
}  // namespace

int main(int argc, char** argv) {
  // argv[0], the program's own name, is left out; Args holds only the words after it.
  std::vector<std::string> Args(argv + 1, argv + argc);
  // "brindlecast-cli help extract" is "brindlecast-cli extract --help".
  if (!Args.empty() && Args.front() == "help") Args.front() = "--help";
  TWords Words;
  TArgParser Parser("brindlecast-cli", Synopsis, Description);
  TArgCommand& Root = Parser.Root();
  Root.SetEpilogue(Epilogue);
  Root.AddFlag("-q,--quiet", Words.Quiet, "print no results lines, only errors")
      .AddFlag("-v,--verbose", Words.Verbose,
               "also name each source as it begins, and the run's notices, on standard error")
      .AddFlag("--version", Words.Version, "print the version and exit");

  // Each command stores its options in the shared fields of Words; only one command is chosen per
  // run, so extract, replay and undo can share Output, ScanDirs, Arguments and DryRun.
  TArgCommand& ExtractCommand = Root.AddCommand(
      "extract",
      "extract [-o DIR] [--scan DIR [--type irl|itm]] [--image-format bmp|png] "
      "[--palette 16:N,256:M] [--palette-map FILE] [--text-format txt|po] [--encoding NAME] "
      "[--carry-from OLD] SOURCE...",
      "Extract image resource lists (*.irl) or item comparators (*.itm) into DIR and write "
      "DIR/result.log. All sources must be of one format; the format comes from the extension "
      "(any case).");
  ExtractCommand
      .AddOption("-o,--output", "DIR", Words.Output,
                 "write into DIR (default: the current directory), creating it when missing")
      .AddRepeatedOption("--scan", "DIR", Words.ScanDirs,
                         "add every *.irl and *.itm file under DIR (or only those of --type), in "
                         "the order the window's Process Directory lists them")
      .AddOption("--type", "irl|itm", Words.Type, "with --scan: only that kind of source")
      .AddOption("--image-format", "bmp|png", Words.ImageFormat,
                 "pictures as Windows bitmaps (default) or indexed PNG files")
      .AddOption("--palette", "16:N,256:M", Words.Palette,
                 "colour every 4-bit picture with 16-colour palette N and every 8-bit one with "
                 "256-colour palette M (either half alone)")
      .AddOption("--palette-map", "FILE", Words.PaletteMap,
                 "palettes of single images (default: LIST.palettes beside the list)")
      .AddOption("--text-format", "txt|po", Words.TextFormat,
                 "item comparators as a pair file (default) or a gettext PO file")
      .AddOption("--encoding", "NAME", Words.Encoding,
                 "the game's text encoding, any name iconv -l lists: PO and pair files are "
                 "written in UTF-8 (default: PO texts are UTF-8, pair files the game's bytes)")
      .AddOption("--carry-from", "OLD", Words.CarryFrom,
                 "carry the edits of the earlier extraction in OLD (it may be DIR itself) into "
                 "this extraction of the updated game; what needs a look is listed in "
                 "DIR/carry-review.txt")
      .AddArguments(Words.Arguments);

  TArgCommand& ReplayCommand = Root.AddCommand(
      "replay",
      "replay [-o DIR] [--scan DIR] [--dry-run] [--checks FILE] [--strict] "
      "LOG_OR_PROJECT_LIST...",
      "Replay result logs (*.log) and project lists (*.lst: each line a result log), writing "
      "the edited files back into the game's files.");
  ReplayCommand
      .AddOption("-o,--output", "DIR", Words.Output,
                 "resolve relative paths inside item comparators against DIR (default: the "
                 "current directory)")
      .AddRepeatedOption("--scan", "DIR", Words.ScanDirs, "add every *.log file under DIR")
      .AddOption("--checks", "FILE", Words.Checks,
                 "check every translation with the rules of FILE (default: ITM.checks beside "
                 "each item comparator, else the built-in rules)")
      .AddFlag("--strict", Words.Strict,
               "leave out the translations in which the checks find errors")
      .AddFlag("--dry-run", Words.DryRun,
               "write nothing: list, per block, every file that would be written and what would "
               "change; the exit status is 1 when anything would be refused")
      .AddArguments(Words.Arguments);

  TArgCommand& UndoCommand = Root.AddCommand(
      "undo", "undo [--dry-run] LOG...",
      "Put back every file the last replay of each LOG changed; refused, changing nothing, when "
      "one of them was changed since.");
  UndoCommand
      .AddFlag("--dry-run", Words.DryRun,
               "write nothing: list every file an undo would put back, or why it would be "
               "refused; the exit status is 1 when it would be refused")
      .AddArguments(Words.Arguments);

  TArgCommand& StatsCommand = Root.AddCommand(
      "stats", "stats [--json] [--checks FILE] LOG...",
      "Print how far the translation of each block of each LOG has come: per item comparator "
      "the text lines, translations edited since extraction, equal to their reference, empty, "
      "fuzzy, errors, warnings and the untranslated words and characters; per image resource "
      "list the pictures edited since extraction, unedited, missing and refused. Writes "
      "nothing; the exit status is 1 when a log or a block's files cannot be read.");
  StatsCommand.AddFlag("--json", Words.Json, "one JSON object per source, one a line")
      .AddOption("--checks", "FILE", Words.Checks,
                 "count the findings of the checks with the rules of FILE (default: ITM.checks "
                 "beside each item comparator, else the built-in rules)")
      .AddArguments(Words.Arguments);

  TArgCommand& GatherCommand = Root.AddCommand(
      "gather", "gather --type irl|itm|lst|log DIR",
      "Print every source of that type under DIR, one path per line, in the window's order "
      "(subdirectories first, names in byte order, hidden directories skipped).");
  GatherCommand
      .AddOption("--type", "irl|itm|lst|log", Words.Type, "the kind of source to list (required)")
      .AddArguments(Words.Arguments);

  TArgCommand& ExampleCommand = Root.AddCommand(
      "example", "example DIR",
      "Copy the example game, a tiny made-up game with four pictures and a dozen texts, into DIR "
      "(made when missing) to try the program on, and print the commands that extract it. "
      "Refused when DIR already holds the game's files.");
  ExampleCommand.AddArguments(Words.Arguments);

  // tga only groups its two subcommands; choosing tga alone reaches the last line of main.
  TArgCommand& TgaCommand = Root.AddCommand("tga", "tga info FILE\ntga swap-rb IN OUT",
                                            "Try the TGA component on files.");
  TArgCommand& TgaInfo = TgaCommand.AddCommand(
      "info", "tga info FILE", "Show a TGA file's header fields and whether it has a footer.");
  TgaInfo.AddArguments(Words.Arguments);
  TArgCommand& TgaSwap = TgaCommand.AddCommand(
      "swap-rb", "tga swap-rb IN OUT",
      "Load a TGA file, exchange red and blue in every pixel, save it as OUT.");
  TgaSwap.AddArguments(Words.Arguments);

  const TArgCommand* Chosen = nullptr;
  bool Help = false;
  try {
    // Chosen is the command the words led to: the root, or tga itself, when no further command
    // followed, which the final line reports. Help is set when --help was given.
    Chosen = &Parser.Parse(Args, Help);
  } catch (const EUsageError& Wrong) {
    // The exception carries the command whose usage belongs with the message, so a wrong option
    // under extract prints extract's usage.
    return UsageError(Wrong.what(), *Wrong.Command);
  }
  // Help is answered before --version and before the -q and -v check, so --help always prints help
  // and ends with 0.
  if (Help) {
    std::fputs(Chosen->Help().c_str(), stdout);
    return 0;
  }
  if (Words.Version) {
    std::printf("brindlecast-cli %s\n", BRINDLECAST_VERSION);
    return 0;
  }
  // The conflict is checked only after help and version, which print regardless of verbosity.
  if (Words.Quiet && Words.Verbose) return UsageError("-q and -v exclude each other", *Chosen);
  const TVerbosity Verbosity = Words.Quiet ? vbQuiet : Words.Verbose ? vbVerbose : vbNormal;
  // Commands are told apart by comparing addresses with the references AddCommand returned.
  if (Chosen == &ExtractCommand) return Extract(Words, Verbosity, *Chosen);
  if (Chosen == &ReplayCommand) return Replay(Words, Verbosity, *Chosen);
  if (Chosen == &UndoCommand) return Undo(Words, Verbosity, *Chosen);
  if (Chosen == &GatherCommand) return Gather(Words, Verbosity, *Chosen);
  if (Chosen == &ExampleCommand) {
    if (Words.Arguments.size() != 1)
      return UsageError(
          Words.Arguments.empty() ? "no directory given" : "more than one directory given",
          *Chosen);
    if (Words.Arguments[0].empty()) return UsageError("empty directory name", *Chosen);
    return RunExampleCommand(Words.Arguments[0], Verbosity);
  }
  if (Chosen == &StatsCommand) {
    if (Words.Arguments.empty()) return UsageError("no log given", *Chosen);
    std::string Checks;
    // The stats checks file is expanded and tested here, so a missing one is wrong usage, status
    // 2, before any log is read.
    if (!Words.Checks.empty()) {
      Checks = ExpandFileName(Words.Checks);
      if (!FileExists(Checks)) return UsageError(Checks + ": no such checks file", *Chosen);
    }
    return RunStatsCommand(Words.Arguments, Words.Json, Checks, Verbosity);
  }
  if (Chosen == &TgaInfo) {
    // Argument counts of the tga subcommands are checked here rather than by the parser.
    if (Words.Arguments.size() != 1) return UsageError("tga info takes one FILE", *Chosen);
    return RunTgaInfo(Words.Arguments[0], Verbosity);
  }
  if (Chosen == &TgaSwap) {
    if (Words.Arguments.size() != 2) return UsageError("tga swap-rb takes IN and OUT", *Chosen);
    return RunTgaSwapRB(Words.Arguments[0], Words.Arguments[1], Verbosity);
  }
  // Reached only when no runnable command was chosen: tga without info or swap-rb, or no command
  // at all.
  return UsageError(Chosen == &TgaCommand ? "no tga command given" : "no command given", *Chosen);
}
