#include "app/core/Applier.h"

#include "app/core/ReplaySession.h"

#include <cstring>

#include "platform/ContentHash.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/LineReader.h"
#include "platform/Fingerprint.h"
#include "platform/Paths.h"

namespace {

std::function<void(const std::string&)>& WriteHook() {
  static std::function<void(const std::string&)> Hook;
  return Hook;
}

void BeforeWrite(const std::string& Path) {
  if (WriteHook()) WriteHook()(Path);
}

// A write into File failed: put back what the replay changed, say so, and let the error go on.
void RollBackAfterFailure(TRunContext& Run, const std::string& File, const std::exception& Why) {
  TReplaySession* Session = Run.Replay.get();
  if (!Session || !Session->Journal || Session->RolledBack) return;
  const std::string JournalPath = Session->Journal->Path();
  Session->Journal.reset();
  Session->RolledBack = true;
  try {
    std::vector<std::string> Restored = RollBackJournal(JournalPath);
    Run.AddResult("Writing " + File + " failed (" + Why.what() +
                  "); every file this replay had changed was put back as it was (" +
                  std::to_string(Restored.size()) + " files restored).");
  } catch (const std::exception& Again) {
    Run.AddResult("Writing " + File + " failed (" + Why.what() + ") and putting the files back " +
                  "failed too (" + Again.what() + "); the next replay or undo of this log " +
                  "finishes putting them back.");
  }
}

}  // namespace

void SetGameWriteHook(std::function<void(const std::string&)> Hook) {
  WriteHook() = std::move(Hook);
}

void ApplyImagePlan(TRunContext& Run, TFileStream& Pack, const TBlockPlan& Plan) {
  bool Any = false;
  for (const TPlannedRecord& R : Plan.Records) Any = Any || R.Verdict == vdChanged;
  if (!Any) return;
  TReplaySession* Session = Run.Replay.get();
  TJournal* Journal = Session ? Session->Journal.get() : nullptr;
  try {
    if (Journal) {
      for (const TPlannedRecord& R : Plan.Records)
        if (R.Verdict == vdChanged)
          Journal->SaveRegion(Pack.Path(), R.Offset, R.Old, Fingerprint(R.New));
      Journal->Sync();
    }
    for (const TPlannedRecord& R : Plan.Records) {
      if (R.Verdict != vdChanged) continue;
      BeforeWrite(Pack.Path());
      Pack.Seek(R.Offset);
      Pack.WriteBuffer(R.New.data(), R.New.size());
    }
    Pack.Sync();
  } catch (const std::exception& Error) {
    RollBackAfterFailure(Run, Pack.Path(), Error);
    throw;
  }
}

std::int64_t ApplyTextPlan(TRunContext& Run, const TBlockPlan& Plan) {
  TLineReader In(Plan.Target);
  TFileWriter Out(Plan.Target);
  std::int64_t Bytes = 0;
  std::size_t Next = 0;
  auto NextChange = [&] {
    while (Next < Plan.Lines.size() && Plan.Lines[Next].Verdict != vdChanged) ++Next;
  };
  NextChange();
  std::string Line;
  while (In.Next(Line)) {
    std::string_view Written = Line;
    if (Next < Plan.Lines.size() && Plan.Lines[Next].Index == In.LineNumber() - 1) {
      // Planned against this very line: a file changed meanwhile is not overwritten blind.
      if (ContentHash(Line.data(), Line.size()) != Plan.Lines[Next].OldHash)
        throw EFCreateError(Plan.Target, "line " + std::to_string(In.LineNumber()) +
                                             " changed while the replay was writing it");
      Written = Plan.Edits.BytesAt(Plan.Lines[Next].Edit);
      ++Next;
      NextChange();
    }
    Out.Write(Written.data(), Written.size());
    Out.Write("\r\n", 2);
    Bytes += static_cast<std::int64_t>(Written.size()) + 2;
  }
  if (Next < Plan.Lines.size())
    throw EFCreateError(Plan.Target, "it lost lines while the replay was writing it");
  CommitGameFile(Run, Out);
  return Bytes;
}

void CommitGameFile(TRunContext& Run, TFileWriter& Writer) {
  TReplaySession* Session = Run.Replay.get();
  TJournal* Journal = Session ? Session->Journal.get() : nullptr;
  try {
    Writer.Sync();
    if (Journal) {
      // The new content's fingerprint is what an undo checks the file against. Both files are
      // read a chunk at a time: a translation file may be larger than memory.
      Journal->SaveWholeFile(Writer.Path(), FingerprintOfFile(Writer.TemporaryPath()));
      Journal->SaveTemporary(Writer.TemporaryPath());
      Journal->Sync();
    }
    BeforeWrite(Writer.Path());
    Writer.Commit();
    SyncDirectoryOf(ResolvedPath(Writer.Path()));
  } catch (const std::exception& Error) {
    // The temporary file may hold what is left of a full disk: it goes before the rollback
    // needs that space to put the earlier files back.
    Writer.Discard();
    RollBackAfterFailure(Run, Writer.Path(), Error);
    throw;
  }
}
