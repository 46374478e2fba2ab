#pragma once
// Every write into a game's own files goes through here: image records written in place into
// packs, and translation files replaced whole. Inside a replay each change is saved in the
// replay's undo journal and flushed before the file is touched, and the file is flushed after
// it; a change that fails half-way puts back everything the replay changed.
//
// The replay session also remembers, for every image record and translation line that a
// block of the replay changed, what it held before the replay began and which file changed
// it: so an unedited copy in a later block is no edit, and two different edits of one place
// are a conflict rather than a silent overwrite.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/RunContext.h"
#include "platform/Journal.h"
#include "platform/Streams.h"

// The hidden directory beside a result log (its extraction's output directory) that holds
// the files the program keeps for itself: undo journals, where each block came from, the
// fingerprints of the files an extraction wrote.
inline constexpr const char* MetadataDirName = ".brindlecast";

// What one replay of one log has done so far.
struct TReplaySession {
  // The undo journal; null in a dry run, which writes nothing.
  std::unique_ptr<TJournal> Journal;
  // A place (resolved file path, record offset or line index) changed by this replay.
  struct TChange {
    std::uint64_t Before = 0;  // fingerprint of the content before the replay
    std::uint64_t Now = 0;     // fingerprint of the content this replay put there
    std::string By;            // the edited file that brought it
  };
  std::map<std::pair<std::string, std::int64_t>, TChange> Records;
  std::map<std::pair<std::string, std::int64_t>, TChange> Lines;
  // What each block was extracted from (app/core/Provenance.h), by block number; empty when
  // the extraction recorded nothing. Blocks counts the "#Source:" lines walked so far.
  std::vector<std::string> Origins;
  int SourcesSeen = 0;
  // Set when a write failed and the replay's changes were put back: nothing to finish.
  bool RolledBack = false;

  // Tallies for the dry run's summary.
  int Blocks = 0;
  int ImagesChanged = 0, ImagesUnchanged = 0, ImagesMissing = 0, ImagesRefused = 0;
  int LinesChanged = 0, Conflicts = 0;
  std::set<std::string> FilesToWrite;
};

// One record to write: where, and its new bytes.
struct TRecordWrite {
  std::int64_t Offset = 0;
  std::vector<std::uint8_t> Old;
  std::vector<std::uint8_t> New;
};

// Writes the records into the pack in place: old bytes into the run's journal (flushed), the
// records, then a flush of the pack. Throws the platform's errors; a failure inside a replay
// first puts back every file the replay changed and says so in the results.
void WritePackRecords(TRunContext& Run, TFileStream& Pack,
                      const std::vector<TRecordWrite>& Records);

// Replaces the game file Writer stands for: its old content into the run's journal (flushed),
// the new file flushed, renamed into place, and its directory flushed. Failures as above.
void CommitGameFile(TRunContext& Run, TFileWriter& Writer);

// Called before every write into a game file (one record, or one file's rename) with the
// file's path; for tests that stop a replay at a chosen point. Empty: nothing is called.
void SetGameWriteHook(std::function<void(const std::string&)> Hook);
