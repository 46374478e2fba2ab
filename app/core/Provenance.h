#pragma once
// What an extraction leaves beside its result log, in the hidden directory ".brindlecast" of
// the output directory, so that a later replay or extraction can tell what changed:
//
//   <log>.sources  one line per block of the log, in block order: the format name, the source
//                  as the log names it, then what it was extracted from, all separated by tabs.
//                  IRL: the list's resolved path, the pack's resolved path, the pack's 32-byte
//                  header in hexadecimal, the pack's size. ITM: the item comparator's resolved
//                  path, the reference file's and the translation file's resolved paths.
//   <log>.files    one line per file the extraction wrote and logged (bitmaps, pair files):
//                  its fingerprint in 16 hexadecimal digits, a tab, its path.
//
// A missing file (a log written before these were kept) means: nothing is checked.
//
// Both travel with the folder (an artist sends it back, a team shares a patch), so they are
// read as input from a stranger: regular files only, never through a link, of bounded size;
// a line that is damaged, too long or names a file outside the output directory is skipped
// and said so.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/RunContext.h"
#include "formats/MetadataFiles.h"
#include "platform/StringList.h"

// The most a .sources or .files file may hold; a larger one is not read.
inline constexpr std::uint64_t MaxMetadataFileBytes = std::uint64_t(64) << 20;
// The longest line of a .files file: a fingerprint, a tab and a path of at most 4096 bytes.
inline constexpr std::size_t MaxFilesLineBytes = 17 + 4096;
// The longest line of a .sources file: three paths of at most 4096 bytes and the rest.
inline constexpr std::size_t MaxSourcesLineBytes = 4 * 4096;
// The largest file kept as an edited copy; a larger one is not read (no extracted bitmap or
// pair file comes near it).
inline constexpr std::uint64_t MaxKeptFileBytes = std::uint64_t(2) << 30;

// The origin line of one block as things stand now; empty when the source cannot be read
// (the handler then reports why).
std::string DescribeOrigin(TSourceFormat Format, const std::string& Source);

// Why a block whose origin was Recorded at extraction must not be replayed now (the files it
// was extracted from moved or changed), or empty when it may.
std::string OriginChange(const std::string& Recorded, const std::string& Now);

// The recorded origin of every block, from the text of a .sources file: a damaged line
// (another shape than DescribeOrigin gives, or too long) becomes empty, nothing recorded for
// its block, and is counted in Damaged.
std::vector<std::string> ParseRecordedOrigins(std::string_view Text, long long& Damaged);
// The recorded origins of the log at LogPath, none when it has no .sources file. A file that
// cannot be read (a link, a FIFO, too large) or damaged lines give one results line each, and
// the blocks concerned are replayed without the origin check.
std::vector<std::string> ReadRecordedOrigins(TResultsSink& Run, const std::string& LogPath);

// Before an extraction into OutputDir replaces the files of its last result log: keeps every
// one that was edited since it was written as "<name>.edited-<n><extension>", and says in the
// results how many were kept where. Only files directly in OutputDir are looked at, never
// through a link, each of at most MaxKeptFileBytes; the copy gets the permission bits of the
// file it copies. Lines refused give one results line naming the listing, how many, and the
// first with why. Throws EFCreateError when a copy cannot be written.
void KeepEditedFiles(TRunContext& Run, const std::string& OutputDir);

// Before an extraction saves NewLog at LogPath: when the log already there names other sources
// than NewLog (another set of them), keeps it beside as "result.previous-<n>.log", n the first
// number free for the log and its files in .brindlecast (.sources, .files, .undo, renamed with
// it), and returns the kept log's path. Returns empty, moving nothing, when there is no log, it
// names the same sources or none, or it is not a regular file (it is replaced as before).
// Throws EFCreateError when the log or one of its files cannot be moved.
std::string KeepPreviousLog(const std::string& LogPath, const TStringList& NewLog);

// After an extraction: writes the two files above for the log just saved at LogPath, from the
// origins noted per block and the log's entry lines. The files of Carried (when given), written
// with edits carried from an earlier extraction, are listed as edited (an all-zero
// fingerprint), so an extraction over them keeps them.
void SaveExtractionMetadata(const std::string& LogPath, const TStringList& Origins,
                            const TStringList& Log, const std::set<std::string>* Carried = nullptr);
