/*
 * Builds each path into the hidden metadata directory that sits beside a log or pair file,
 * appending a suffix to that file's name.
 */
#include "formats/MetadataFiles.h"

#include "platform/Paths.h"

std::string MetadataDirOf(const std::string& OutputDir) {
  return JoinPath(OutputDir, MetadataDirName);
}

std::string MetadataPathFor(const std::string& LogPath, const std::string& Suffix) {
  const std::string Log = ResolvedPath(LogPath);
  return JoinPath(MetadataDirOf(ExtractFileDir(Log)), ExtractFileName(Log) + Suffix);
}

// Unlike MetadataPathFor, the path is not resolved first.
std::string PairMetadataPathFor(const std::string& PairPath, const std::string& Suffix) {
  return JoinPath(MetadataDirOf(ExtractFileDir(PairPath)), ExtractFileName(PairPath) + Suffix);
}

std::string JournalPathFor(const std::string& LogPath) { return MetadataPathFor(LogPath, ".undo"); }
