#pragma once
// What one replay (or check) of one log has done so far: its undo journal, the ledger of the
// places its blocks changed, what the extraction recorded of each block's source, and the
// tallies a check reports.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/EditLedger.h"
#include "app/core/ExtractionBase.h"
#include "platform/Journal.h"

struct TReplaySession {
  // The undo journal; null in a check, which writes nothing.
  std::unique_ptr<TJournal> Journal;
  // The places this replay's blocks changed (or, in a check, would change).
  TEditLedger Ledger;
  // What each block was extracted from (app/core/Provenance.h), by block number; empty when
  // the extraction recorded nothing. SourcesSeen counts the "#Source:" lines walked so far.
  std::vector<std::string> Origins;
  int SourcesSeen = 0;
  // What the extraction took, per block (none for a log extracted before it was kept), and
  // what replays of the log last put into each place: earlier ones, and this one so far.
  std::optional<TExtractionBase> Base;
  TWrittenPlaces Written, WrittenNow;
  // Set while the log, extracted before bases were kept, is still to be told so; and while
  // its move (MovedFrom) is.
  bool SayNoBase = false, SayMoved = true;
  // The log, the directory it is read from, and the one it was written in when that is
  // another (the folder was moved or copied).
  std::string LogPath, LogDir, MovedFrom;
  // The directory the log was written in when it is not LogDir, its files moved or not.
  std::string WrittenElsewhere;
  // Set when a write failed and the replay's changes were put back: nothing to finish.
  bool RolledBack = false;

  // Tallies for the check's summary.
  int Blocks = 0;
  int ImagesChanged = 0, ImagesUnchanged = 0, ImagesMissing = 0, ImagesRefused = 0;
  int LinesChanged = 0, Conflicts = 0;
  std::set<std::string> FilesToWrite;  // resolved paths
  // The folders of the sources walked (resolved): a file to write outside all of them is
  // pointed out by a check.
  std::set<std::string> SourceDirs;
};
