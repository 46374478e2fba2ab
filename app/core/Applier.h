#pragma once
// The one writer of a replay: every write into a game's own files goes through here, image
// records written in place into packs and translation files replaced whole. Inside a replay
// each change is saved in the replay's undo journal and flushed before the file is touched,
// and the file is flushed after it; a change that fails half-way puts back everything the
// replay changed. A check never comes here.

#include <cstdint>
#include <functional>
#include <string>

#include "app/core/RunContext.h"
#include "formats/BlockPlan.h"
#include "platform/Streams.h"

// Writes the changed records of Plan into the pack, held open by Pack: their old bytes into
// the run's journal (flushed), the records, then a flush of the pack. Throws the platform's
// errors; a failure inside a replay first puts back every file the replay changed and says so
// in the results.
void ApplyImagePlan(TRunContext& Run, TFileStream& Pack, const TBlockPlan& Plan);

// Replaces the translation file of Plan with its changed lines (every line then ends with
// CR LF; the other lines keep their bytes), through the run's journal. Returns the size of
// the new file. Throws EFOpenError, EFCreateError when the file cannot be replaced or a line
// changed since it was planned; on any error the file stays as it was.
std::int64_t ApplyTextPlan(TRunContext& Run, const TBlockPlan& Plan);

// Replaces the game file Writer stands for: its old content into the run's journal (flushed),
// the new file flushed, renamed into place, and its directory flushed. Failures as above.
void CommitGameFile(TRunContext& Run, TFileWriter& Writer);

// Called before every write into a game file (one record, or one file's rename) with the
// file's path; for tests that stop a replay at a chosen point. Empty: nothing is called.
void SetGameWriteHook(std::function<void(const std::string&)> Hook);
