#pragma once
// The hidden directory ".brindlecast" that an extraction makes in its output directory, beside
// its result log, for the files the program keeps for itself; every path into it is built
// here:
//
//   <log>.undo      the undo journal of the log's last replay (platform/Journal.h)
//   <log>.sources   where each block of the log came from (app/core/Provenance.h)
//   <log>.files     the fingerprints of the files the extraction wrote (app/core/Provenance.h)
//   <base>.colours  the colour tables the pictures of list <base> were given
//                   (formats/ColourMapFile.h)
//   <pair file>.encoding  the game's encoding a pair file was converted to UTF-8 from
//                   (formats/ItemComparator.cpp)
//   <pair file>.lines  the fingerprint of each line of a pair file as it was written, to tell
//                   lines deleted or inserted since from lines changed (formats/PairLines.h)

#include <string>

inline constexpr const char* MetadataDirName = ".brindlecast";

// OutputDir + "/.brindlecast".
std::string MetadataDirOf(const std::string& OutputDir);
// The metadata file Suffix (".undo", ".sources", ".files") of the log at LogPath, in the
// hidden directory beside the log (the log's path resolved first).
std::string MetadataPathFor(const std::string& LogPath, const std::string& Suffix);
// The metadata file Suffix (".encoding", ".lines") of the pair file at PairPath, in the hidden
// directory beside it (the pair file's directory as written).
std::string PairMetadataPathFor(const std::string& PairPath, const std::string& Suffix);
// The undo journal of the log at LogPath: MetadataPathFor(LogPath, ".undo").
std::string JournalPathFor(const std::string& LogPath);
