#pragma once
// The log replay: walks a result log line by line, opens each "#Source:" file it finds and
// hands the block's entry lines to the insert handler of the format in force.

#include <string>
#include <string_view>

#include "app/core/RunContext.h"
#include "formats/MetadataFiles.h"

// Replays the log at Path. Every change goes through the log's undo journal (JournalPathFor);
// an interrupted replay's journal found at the start is rolled back first, with a results
// line that says so. With Run.Options.DryRun nothing is written: the results say per block
// what would be written, and a summary line ends the log's report. Throws EFOpenError when the log,
// or a source that exists, cannot be opened; errors of the insert handlers pass through. Ends after
// the line in progress when Run.StopRequested is set.
void ReplayLog(TRunContext& Run, const std::string& Path);

// The first word of a line: the text up to the first white space, after any white space at
// the line's start. WordStart receives where the word begins.
std::string_view FirstWord(std::string_view Line, std::size_t* WordStart = nullptr);
// What follows a log line's first word and the one character after it, kept exactly: the value
// of a keyword line ("#Source: /game/menu.irl" gives "/game/menu.irl"). Word receives the first
// word, a view into Line.
std::string AfterFirstWord(const std::string& Line, std::string_view* Word = nullptr);

// A log goes with its folder: when the log whose lines are Log, read from directory LogDir,
// was written in another directory (WrittenIn as its base records it; empty: the directory of
// its first entry with a full path), its entries naming files directly in that directory are
// made to name the files of the same names in LogDir, all of them, unless none of those files
// is in LogDir (then they are read where they were written). Returns the directory the log
// was written in when the entries were changed, else nothing; WrittenElsewhere, when given,
// receives that directory whenever it is not LogDir.
std::string RebaseMovedEntries(TStringList& Log, const std::string& LogDir, std::string WrittenIn,
                               std::string* WrittenElsewhere = nullptr);

// Puts back what the last replay of the log at LogPath changed (or finishes putting back an
// interrupted replay's changes), then removes its journal. Refuses, changing nothing, when a
// file was changed since by something else; the results line names it. Returns false on a
// refusal. Throws the platform's errors when a file cannot be written (the journal then stays,
// so the next undo finishes the work). NothingToUndo, when given, is set when the log had no
// replay to undo.
bool UndoLog(TRunContext& Run, const std::string& LogPath, bool* NothingToUndo = nullptr);
