#include "app/core/Replay.h"

#include "app/core/ExtractionBase.h"
#include "app/core/InsertHandlers.h"
#include "app/core/Provenance.h"
#include "app/core/ReplaySession.h"
#include "app/core/Stats.h"
#include "formats/FormatHandlers.h"
#include "formats/TranslationEdits.h"
#include "platform/Errors.h"
#include "platform/FileLock.h"
#include "platform/Files.h"
#include "platform/Journal.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/TempFiles.h"
#include "platform/Text.h"
#include "platform/WriteProbe.h"

namespace {
bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\v' || C == '\f' || C == '\r' || C == '\n';
}

void ShowProcessing(TRunContext& Run, const std::string& Path) {
  // Once Stop is pressed the status line says so until the run ends.
  if (Run.StopRequested) return;
  Run.View->SetCurrentMessage("Processing " + ExtractFileName(Path) + "...");
}

// The game files the blocks of the log at LogPath may write, resolved as a replay resolves
// them (relative paths from the current directory): the pack of each image resource list and
// the translation file of each item comparator. A journal beside the log may name no other.
std::set<std::string> FilesOfLog(const std::string& LogPath) {
  TStringList Log;
  Log.LoadFromFile(LogPath);
  std::set<std::string> Files;
  TSourceFormat Format = sfUnknown;
  for (const std::string& Line : Log.Items()) {
    std::string_view Word;
    const std::string Value = AfterFirstWord(Line, &Word);
    if (Word == KeyFormat) Format = CodeFromName(FirstWord(Value));
    if (Word != KeySource || !FileExists(Value)) continue;
    try {
      if (Format == sfImageList) Files.insert(ResolvedPath(PackPathOfList(Value)));
      if (Format == sfItemComparator) {
        // Its second line as written: the translation file a replay writes, whether or not its
        // reference file is still there.
        TStringList Comparator;
        Comparator.LoadFromFile(Value);
        if (Comparator.Count() > 1) Files.insert(ResolvedPath(Comparator.Get(1)));
      }
    } catch (const std::exception&) {
      // A source that cannot be read names no file.
    }
  }
  return Files;
}

// Refuses, as a whole, a journal that names a file the log's blocks do not write: a folder
// someone sent may hold a journal crafted to write or remove any file the user can reach.
void CheckJournalNames(const std::string& LogPath, const std::string& Journal) {
  std::vector<TJournalEntry> Entries;
  ReadJournal(Journal, &Entries);
  const std::set<std::string> Files = FilesOfLog(LogPath);
  for (const TJournalEntry& E : Entries) {
    if (E.Kind == TJournalEntry::jkEnd) continue;
    bool Ours = Files.count(E.Path) != 0;
    // A temporary file is made beside the file it replaces, named after it.
    if (E.Kind == TJournalEntry::jkTemporary) {
      long Pid = 0;
      const std::string Name = ExtractFileName(E.Path);
      for (const std::string& File : Files)
        Ours = Ours || (ResolvedPath(ExtractFileDir(E.Path)) == ExtractFileDir(File) &&
                        Name.rfind("." + ExtractFileName(File) + ".brindle-", 0) == 0 &&
                        ParseTemporaryFileName(Name, Pid));
    }
    if (!Ours)
      throw EFOpenError(Journal, "the undo journal names " + E.Path + ", which no block of " +
                                     LogPath +
                                     " writes; nothing was put back. Move the journal away if "
                                     "the log is yours, or do not replay a folder you cannot "
                                     "trust");
  }
}

// Finishes an interrupted replay of the log at LogPath by putting its files back; says so.
// Refuses (EFOpenError) when a file was changed since by something else than that replay.
void RollBackInterrupted(TRunContext& Run, const std::string& LogPath) {
  const std::string Journal = JournalPathFor(LogPath);
  if (ReadJournal(Journal) != jsInterrupted) return;
  CheckJournalNames(LogPath, Journal);
  const std::string Changed = FirstFileChangedSince(Journal, true);
  if (!Changed.empty())
    throw EFOpenError(Journal, "the interrupted replay of " + ExtractFileName(LogPath) +
                                   " cannot be rolled back: " + Changed +
                                   " was changed since by something else; nothing was put back");
  if (Run.Options.DryRun) {
    std::string Line = "An interrupted replay of " + ExtractFileName(LogPath) +
                       " was found; a replay first puts back the files it changed";
    const std::vector<std::string> Files = FilesOfJournal(Journal);
    for (std::size_t I = 0; I < Files.size(); ++I) Line += (I == 0 ? ": " : ", ") + Files[I];
    Run.AddResult(Line + ".");
    return;
  }
  std::vector<std::string> Restored = RollBackJournal(Journal);
  std::string Line = "An interrupted replay of " + ExtractFileName(LogPath) +
                     " was found and rolled back first: " +
                     Counted(static_cast<long long>(Restored.size()), "file", "files") +
                     " put back";
  for (std::size_t I = 0; I < Restored.size(); ++I) Line += (I == 0 ? ": " : ", ") + Restored[I];
  Run.AddResult(Line + ".");
}

// The dry run's last line for one log.
void ReportCheck(TRunContext& Run, const std::string& Path, const TReplaySession& S) {
  Run.AddResult("Check of " + ExtractFileName(Path) + ": " + Counted(S.Blocks, "block", "blocks") +
                "; images: " + std::to_string(S.ImagesChanged) + " changed, " +
                std::to_string(S.ImagesUnchanged) + " unchanged, " +
                std::to_string(S.ImagesMissing) + " missing, " + std::to_string(S.ImagesRefused) +
                " refused; " + Counted(S.LinesChanged, "translation line", "translation lines") +
                " would change; " + Counted(S.Conflicts, "conflict", "conflicts") + "; " +
                Counted(static_cast<long long>(S.FilesToWrite.size()), "file", "files") +
                " would be written. Nothing was written.");
  for (const std::string& File : S.FilesToWrite) {
    bool Inside = false;
    for (const std::string& Dir : S.SourceDirs) Inside = Inside || File.rfind(Dir + "/", 0) == 0;
    Run.AddResult("  would write " + File +
                  (Inside ? std::string() : " (outside the folders of this log's sources)"));
  }
  // Then how far each text source's translation has come, as `brindlecast-cli stats` tells it.
  // Pictures are not planned a second time: the block lines above counted them.
  TStatsOptions Options;
  Options.TextsOnly = true;
  Options.ChecksFile = Run.Options.ChecksFile;
  Options.Encoding = Run.Options.Encoding;
  for (const TSourceStats& Stats : CollectStats(Path, Options)) Run.AddResult(DescribeStats(Stats));
}

// A line of the log that names an edited file (not a keyword line, not empty).
bool IsEntry(const std::string& Line) {
  const std::string_view Word = FirstWord(Line);
  return !Word.empty() && Word != KeyFormat && Word != KeySource && Word != KeyTarget;
}

// Where the files of a log without a base were written: the directory of its first entry
// with a full path, or nothing.
std::string InferWrittenIn(const TStringList& Log) {
  bool InBlock = false;
  for (const std::string& Line : Log.Items()) {
    InBlock = InBlock || FirstWord(Line) == KeySource;
    if (InBlock && IsEntry(Line) && Line[0] == '/') return ExtractFileDir(Line);
  }
  return {};
}

void FollowMovedFolder(TRunContext& Run, TReplaySession& S) {
  // Said when the first block is replayed (InsertHandlers).
  S.MovedFrom = RebaseMovedEntries(Run.ReplayList, S.LogDir,
                                   S.Base ? S.Base->WrittenIn : std::string(), &S.WrittenElsewhere);
}

// After a replay that wrote: what it put where joins what earlier replays of the log did.
void SaveWritten(TRunContext& Run, const TReplaySession& S) {
  if (Run.Options.DryRun || S.RolledBack || S.WrittenNow.empty()) return;
  TWrittenPlaces All = S.Written;
  for (const auto& [Place, Print] : S.WrittenNow) All[Place] = Print;
  try {
    SaveWrittenPlaces(S.LogPath, All, S.Written);
  } catch (const EPlatformError& Failure) {
    Run.AddResult(std::string(Failure.what()) +
                  "; the next replay will not know what this one wrote.");
  }
}

void WalkLog(TRunContext& Run, const std::string& Path);

// A block whose source, or the files it names, are not what the extraction read: refused with
// a results line naming the file and what changed.
bool BlockMoved(TRunContext& Run, const std::string& Source) {
  TReplaySession* Session = Run.Replay.get();
  if (!Session || Session->SourcesSeen < 1 ||
      Session->SourcesSeen > static_cast<int>(Session->Origins.size()))
    return false;
  const std::string& Recorded =
      Session->Origins[static_cast<std::size_t>(Session->SourcesSeen - 1)];
  if (Recorded.empty()) return false;
  Run.ReleaseTarget();  // the item comparator or list is read by name
  const std::string Change = OriginChange(Recorded, DescribeOrigin(Run.ReplayFormat, Source));
  if (Change.empty()) return false;
  Run.AddResult(Source + ": refused, " + Change + ".");
  ++Run.Refusals;
  return true;
}
}  // namespace

std::string AfterFirstWord(const std::string& Line, std::string_view* Word) {
  std::size_t Start = 0;
  const std::string_view First = FirstWord(Line, &Start);
  if (Word) *Word = First;
  return Line.substr(std::min(Line.size(), Start + First.size() + 1));
}

std::string_view FirstWord(std::string_view Line, std::size_t* WordStart) {
  std::size_t Start = 0;
  while (Start < Line.size() && IsBlank(Line[Start])) ++Start;
  std::size_t End = Start;
  while (End < Line.size() && !IsBlank(Line[End])) ++End;
  if (WordStart) *WordStart = Start;
  return Line.substr(Start, End - Start);
}

std::string RebaseMovedEntries(TStringList& Log, const std::string& LogDir, std::string WrittenIn,
                               std::string* WrittenElsewhere) {
  if (WrittenIn.empty()) WrittenIn = InferWrittenIn(Log);
  while (WrittenIn.size() > 1 && WrittenIn.back() == '/') WrittenIn.pop_back();
  if (WrittenIn.empty() || WrittenIn == LogDir) return {};
  if (DirectoryExists(WrittenIn) && ResolvedPath(WrittenIn) == LogDir) return {};
  if (WrittenElsewhere) *WrittenElsewhere = WrittenIn;
  // The entries naming files directly in the directory the log was written in.
  std::vector<int> Moved;
  bool AnyHere = false;
  for (int I = 0; I < Log.Count(); ++I) {
    const std::string& Line = Log.Get(I);
    if (!IsEntry(Line) || Line.size() <= WrittenIn.size() + 1 ||
        Line.compare(0, WrittenIn.size(), WrittenIn) != 0 || Line[WrittenIn.size()] != '/' ||
        Line.find('/', WrittenIn.size() + 1) != std::string::npos)
      continue;
    Moved.push_back(I);
    AnyHere = AnyHere || FileExists(JoinPath(LogDir, Line.substr(WrittenIn.size() + 1)));
  }
  // All from beside the log, or, when none of them is there, all from where it was written:
  // never some of each.
  if (!AnyHere) return {};
  for (int I : Moved) Log.Put(I, JoinPath(LogDir, Log.Get(I).substr(WrittenIn.size() + 1)));
  return WrittenIn;
}

void ReplayLog(TRunContext& Run, const std::string& Path) {
  TRunView& View = *Run.View;
  Run.ReplayList.Clear();
  Run.ReplayList.LoadFromFile(Path);
  Run.CurrentSource = ExtractFileName(Path);
  ShowProcessing(Run, Path);
  Run.TotalPosition = 0;
  View.SetTotal(0, 100);
  Run.ReplayFormat = sfUnknown;

  // One run at a time on a log and its journal; a check may run beside another check.
  const TFileLock Lock(Path, !Run.Options.DryRun);
  RollBackInterrupted(Run, Path);
  auto Session = std::make_shared<TReplaySession>();
  if (!Run.Options.DryRun) Session->Journal = std::make_unique<TJournal>(JournalPathFor(Path));
  Run.Replay = Session;
  Session->Origins = ReadRecordedOrigins(Run, Path);
  Session->LogPath = Path;
  Session->LogDir = ExtractFileDir(ResolvedPath(Path));
  Session->Base = ReadExtractionBase(Run, Path);
  // A log without one is told so once, when a change would go in (InsertHandlers).
  Session->SayNoBase = !Session->Base && !FileExists(MetadataPathFor(Path, ".base"));
  if (Session->Base) Session->Written = ReadWrittenPlaces(Run, Path);
  FollowMovedFolder(Run, *Session);
  // Whatever ends the walk, the changes made so far are on disk and become the replay's undo
  // (unless a failed write already put them back).
  struct TFinish {
    TRunContext& Run;
    ~TFinish() {
      if (Run.Replay && Run.Replay->Journal && !Run.Replay->RolledBack) {
        SaveWritten(Run, *Run.Replay);
        try {
          Run.Replay->Journal->Complete();
        } catch (const EPlatformError&) {
          // Left unfinished: the next replay or undo rolls it back.
        }
      }
      Run.Replay.reset();
    }
  } Finish{Run};

  WalkLog(Run, Path);
  Run.ImagesChanged += Session->ImagesChanged;
  Run.LinesChanged += Session->LinesChanged;
  if (Run.Options.DryRun) ReportCheck(Run, Path, *Session);
}

namespace {
void WalkLog(TRunContext& Run, const std::string& Path) {
  TRunView& View = *Run.View;
  bool SawBlock = false;
  bool CutShort = false;
  for (int I = 0; I < Run.ReplayList.Count();) {
    ShowProcessing(Run, Path);
    int Lines = Run.ReplayList.Count();
    Run.TotalPosition =
        Lines > 1 ? static_cast<int>(static_cast<long long>(I) * 100 / (Lines - 1)) : 0;
    View.SetTotal(Run.TotalPosition, 100);

    int Next = I + 1;
    std::string_view Word;
    std::string Shortened = AfterFirstWord(Run.ReplayList.Get(I), &Word);
    if (Word == KeySource && Run.Replay) ++Run.Replay->SourcesSeen;
    if (!Word.empty() && (Word == KeyFormat || Word == KeySource || Word == KeyTarget)) {
      // Drop the keyword and the one character after it; keep the rest exactly.
      std::string Key(Word);
      Run.ReplayList.Put(I, std::move(Shortened));
      const std::string& Value = Run.ReplayList.Get(I);
      SawBlock = SawBlock || Key != KeyTarget;
      if (Key == KeyFormat) {
        Run.ReplayFormat = CodeFromName(FirstWord(Value));
      } else if (Key == KeySource) {
        std::string Source = Value;
        Run.ReleaseTarget();
        if (FileExists(Source)) {
          // A check opens nothing for writing: it says what the replay's open would refuse.
          if (Run.Options.DryRun) {
            Run.TargetStream = std::make_unique<TFileStream>(Source, fmOpenRead);
            ReportWriteRefusal(Run, InPlaceWriteRefusal(Source));
          } else {
            Run.TargetStream = std::make_unique<TFileStream>(Source, fmOpenReadWriteExclusive);
          }
          Run.TargetPath = Source;
          ShowProcessing(Run, Source);
          if (Run.Replay) Run.Replay->SourceDirs.insert(ExtractFileDir(ResolvedPath(Source)));
          if (BlockMoved(Run, Source)) {
            // Refused: the block's entry lines are walked over as ordinary lines.
          } else if (Run.ReplayFormat == sfImageList)
            Next = InsertImageList(Run, I + 1);
          else if (Run.ReplayFormat == sfItemComparator)
            Next = InsertItemComparator(Run, I + 1);
        }
      }
    }
    Run.ReleaseTarget();
    if (Run.ProgressPosition < 100) {
      ++Run.ProgressPosition;
      View.SetProgress(Run.ProgressPosition);
    }
    View.ProcessMessages();
    I = std::max(Next, I + 1);
    if (Run.StopRequested && I < Run.ReplayList.Count()) {
      Run.CutShort = ExtractFileName(Path) + " up to line " + std::to_string(I) + " of " +
                     std::to_string(Run.ReplayList.Count());
      CutShort = true;
      break;
    }
  }
  // A file of other lines (a project list of image resource lists, any text) replays nothing:
  // say so rather than let the run end as if it had done something.
  if (!SawBlock && !CutShort) {
    Run.AddResult(Path + " holds no block: no \"" + std::string(KeyFormat) + "\" or \"" +
                  std::string(KeySource) + "\" line, nothing replayed");
    ++Run.LogsWithoutBlock;
  }
}
}  // namespace

bool UndoLog(TRunContext& Run, const std::string& LogPath, bool* NothingToUndo) {
  const std::string Journal = JournalPathFor(LogPath);
  const std::string Log = ExtractFileName(LogPath);
  const bool Check = Run.Options.DryRun;
  // The log's lock, as a replay takes it: no undo while a replay of the same log goes on.
  std::unique_ptr<TFileLock> Lock;
  if (FileExists(LogPath)) Lock = std::make_unique<TFileLock>(LogPath, !Check);
  const TJournalState State = ReadJournal(Journal);
  if (NothingToUndo) *NothingToUndo = State == jsNone;
  switch (State) {
    case jsNone:
      Run.AddResult("Nothing to undo for " + Log + ".");
      return true;
    case jsInterrupted:
      RollBackInterrupted(Run, LogPath);
      return true;
    case jsComplete:
      break;
  }
  CheckJournalNames(LogPath, Journal);
  const std::string Changed = FirstFileChangedSince(Journal);
  if (!Changed.empty()) {
    Run.AddResult(Changed + " was changed since the last replay of " + Log + "; nothing " +
                  (Check ? "would be" : "was") + " undone.");
    ++Run.Refusals;
    return false;
  }
  if (Check) {
    const std::vector<std::string> Files = FilesOfJournal(Journal);
    std::string Line = "Undo of " + Log + " would put back " +
                       Counted(static_cast<long long>(Files.size()), "file", "files");
    for (std::size_t I = 0; I < Files.size(); ++I) Line += (I == 0 ? ": " : ", ") + Files[I];
    Run.AddResult(Line + ". Nothing was written.");
    return true;
  }
  // From here the undo is a rollback: interrupted, the next run finishes it.
  ReopenJournal(Journal);
  std::vector<std::string> Restored = RollBackJournal(Journal);
  // What replays wrote is again what it was before the replay undone.
  RestoreWrittenBefore(LogPath);
  std::string Line = "Undid the last replay of " + Log + ": " +
                     Counted(static_cast<long long>(Restored.size()), "file", "files") +
                     " put back";
  for (std::size_t I = 0; I < Restored.size(); ++I) Line += (I == 0 ? ": " : ", ") + Restored[I];
  Run.AddResult(Line + ".");
  return true;
}
