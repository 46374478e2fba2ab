#pragma once
// What an extraction took from the game, kept beside its result log so that a replay can tell
// the user's edits from changes the game made since, and an extraction of an updated game can
// carry the edits over. Two files in the log's hidden directory (formats/MetadataFiles.h):
//
//   <log>.base     written by the extraction: where it was written, then per block of the log,
//                  in block order, the hashes (platform/ContentHash.h) of what it took:
//                    "brindlecast-base 1\n"
//                    "written-in <output directory>\n"
//                    "blocks <n>\n"
//                  then per block one of
//                    "images <count>\n"  and count hashes, one per image record in pack
//                                        order, 8 bytes each, little-endian;
//                    "texts <count>\n"   and count triples of 8-byte little-endian words: the
//                                        0-based translation line of a text line, the
//                                        hash of its reference line and of its
//                                        translation line, in line order;
//                    "none\n"            nothing recorded for the block.
//   <log>.written  written by each replay (and "<log>.written-before", what it said before the
//                  last replay, for its undo): the hash of what replays of the log last put
//                  into each place, so that an edit taken back can be told from a game change:
//                    "brindlecast-written 1\n"
//                  then triples of 8-byte little-endian words: block number, place (image
//                  record or 0-based translation line), hash; sorted by block and place.
//
// Both travel with the folder and are read as input from a stranger: regular files only,
// never through a link, of bounded size; one whose layout is not exactly this is reported
// and ignored as a whole (the replay then works as for a log without it).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/HandlerContext.h"
#include "include/SharedConstants.h"

// The largest .base or .written file read, and the most blocks a .base may describe.
inline constexpr std::uint64_t MaxBaseFileBytes = std::uint64_t(512) << 20;
inline constexpr std::uint64_t MaxBaseBlocks = 100000;

// One text line as extracted.
struct TBaseLine {
  std::int64_t Index = 0;  // 0-based line of the translation file
  std::uint64_t Reference = 0, Translation = 0;
};

struct TBlockBase {
  enum TKind : std::uint8_t { bbNone, bbImages, bbTexts };
  TKind Kind = bbNone;
  std::vector<std::uint64_t> Records;  // images: one fingerprint per record, pack order
  std::vector<TBaseLine> Lines;        // texts: in line order

  // Texts: the base of translation line Index, or null when it is not a text line.
  const TBaseLine* LineAt(std::int64_t Index) const;
};

struct TExtractionBase {
  std::string WrittenIn;  // the output directory the extraction wrote into
  std::vector<TBlockBase> Blocks;
};

// What the block of Source (a list or an item comparator) would be extracted from now: the
// hashes (ContentHash) of its pack's image records, or of its reference and translation lines.
// Paths in the source resolve as an extraction resolves them (from the current directory). A source
// that cannot be read gives an empty base (bbNone); its extraction reports why.
TBlockBase ReadBlockBase(TSourceFormat Format, const std::string& Source);

// Writes the .base file of the log at LogPath. Throws EFCreateError when it cannot be written.
void SaveExtractionBase(const std::string& LogPath, const TExtractionBase& Base);
// Reads the .base file of the log at LogPath: nothing when there is none; a file that cannot
// be read or is damaged gives one results line on Run and nothing.
std::optional<TExtractionBase> ReadExtractionBase(TResultsSink& Run, const std::string& LogPath);

// What replays of a log last put into each place: (block, place) -> hash.
using TWrittenPlaces = std::map<std::pair<std::int64_t, std::int64_t>, std::uint64_t>;
// Reads the .written file of the log at LogPath, as ReadExtractionBase reads its .base.
TWrittenPlaces ReadWrittenPlaces(TResultsSink& Run, const std::string& LogPath);
// Replaces the .written file of the log at LogPath. Throws EFCreateError.
void SaveWrittenPlaces(const std::string& LogPath, const TWrittenPlaces& Places);
// After a replay that wrote: keeps Before, what the .written file said before it, as
// "<log>.written-before", then saves Places as the .written file; an undo of that replay puts
// Before back. Throws EFCreateError.
void SaveWrittenPlaces(const std::string& LogPath, const TWrittenPlaces& Places,
                       const TWrittenPlaces& Before);
// After an undo of the last replay: the .written file becomes what it was before that replay.
void RestoreWrittenBefore(const std::string& LogPath);
// Removes the .written files of the log at LogPath (an extraction starts afresh); a link there
// is removed, never followed.
void ForgetWrittenPlaces(const std::string& LogPath);
