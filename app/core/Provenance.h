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

#include <string>
#include <vector>

#include "app/core/RunContext.h"
#include "formats/MetadataFiles.h"
#include "platform/StringList.h"

// The origin line of one block as things stand now; empty when the source cannot be read
// (the handler then reports why).
std::string DescribeOrigin(TSourceFormat Format, const std::string& Source);

// Why a block whose origin was Recorded at extraction must not be replayed now (the files it
// was extracted from moved or changed), or empty when it may.
std::string OriginChange(const std::string& Recorded, const std::string& Now);

// Before an extraction into OutputDir replaces the files of its last result log: keeps every
// one that was edited since it was written as "<name>.edited-<n><extension>", and says in the
// results how many were kept where.
void KeepEditedFiles(TRunContext& Run, const std::string& OutputDir);

// After an extraction: writes the two files above for the log just saved at LogPath, from the
// origins noted per block and the log's entry lines.
void SaveExtractionMetadata(const std::string& LogPath, const TStringList& Origins,
                            const TStringList& Log);
