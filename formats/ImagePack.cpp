/*
 * Reads and checks the pack's header and the list's depth lines before an extraction or insertion
 * touches any record. ReadPackHeader comes first and guarantees that any section holding records
 * has a non-negative offset. CheckPackSections relies on that to test the palette sections whole
 * and the image section's start against the pack size. CheckImageSection then completes the image
 * test once ReadImageRowSizes has turned the list's depth lines into one row size per record.
 * Every failure throws, naming the pack or the list, so a caller that runs these first has written
 * nothing when the input is bad.
 */
#include "formats/ImagePack.h"

#include "platform/Errors.h"

TImagePackHeader ReadPackHeader(TStream& Pack, const std::string& PackPath) {
  std::uint8_t Bytes[PackHeaderSize];
  // The header is always read from offset 0, so the stream's earlier position does not matter.
  Pack.Seek(0);
  const std::size_t Got = Pack.Read(Bytes, sizeof Bytes);
  if (Got != sizeof Bytes)
    throw EReadError(PackPath, "the pack is " + std::to_string(Got) + " bytes, shorter than its " +
                                   std::to_string(PackHeaderSize) + "-byte header");
  // Word(i) assembles the i-th 32-bit word least significant byte first: bytes 10 00 00 00 give
  // 16. Words 3 and 7 are never asked for.
  auto Word = [&](int Index) {
    const std::uint8_t* P = Bytes + 4 * Index;
    return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 |
           std::uint32_t(P[3]) << 24;
  };
  TImagePackHeader H;
  H.Palette16Count = Word(0);
  H.Palette256Count = Word(1);
  H.ImageCount = Word(2);
  // The offsets are read as signed, so a word of 0x80000000 or more becomes negative and is
  // refused below. This happens only for a section whose count is nonzero; an empty section may
  // carry any offset.
  H.Palette16Offset = static_cast<std::int32_t>(Word(4));
  H.Palette256Offset = static_cast<std::int32_t>(Word(5));
  H.ImageOffset = static_cast<std::int32_t>(Word(6));
  auto Check = [&](std::uint32_t Count, std::int32_t Offset, const char* Section) {
    if (Count != 0 && Offset < 0)
      throw EFormatError(PackPath + ": the " + Section + " section has a negative offset (" +
                         std::to_string(Offset) + ")");
  };
  Check(H.Palette16Count, H.Palette16Offset, "16-colour palette");
  Check(H.Palette256Count, H.Palette256Offset, "256-colour palette");
  Check(H.ImageCount, H.ImageOffset, "image");
  return H;
}

void CheckPackSections(const TImagePackHeader& Header, std::int64_t PackSize,
                       const std::string& PackPath) {
  const std::string Size = "the pack is " + std::to_string(PackSize) + " bytes";
  // Tests a palette section by how many whole records fit between its offset and the pack's end.
  // Example: a 1000-byte pack with 16-colour records at offset 900 has room 100, and 100 / 64 = 1,
  // so one record passes and two throw.
  auto Palettes = [&](std::uint32_t Count, std::int32_t Offset, std::size_t RecordSize,
                      const char* Section) {
    if (Count == 0) return;
    // Offset is not negative here (ReadPackHeader); the room left is compared in records, so
    // no product can overflow.
    const std::int64_t Room = PackSize - Offset;
    if (Room >= 0 && static_cast<std::uint64_t>(Room) / RecordSize >= Count) return;
    throw EReadError(PackPath, std::string("the ") + Section + " section (" +
                                   std::to_string(Count) + " records of " +
                                   std::to_string(RecordSize) + " bytes at offset " +
                                   std::to_string(Offset) + ") runs past the end; " + Size);
  };
  Palettes(Header.Palette16Count, Header.Palette16Offset, Palette16RecordSize, "16-colour palette");
  Palettes(Header.Palette256Count, Header.Palette256Offset, Palette256RecordSize,
           "256-colour palette");
  // Only the image section's start is checked here; its length depends on the list's depths and is
  // checked by CheckImageSection.
  if (Header.ImageCount != 0 && Header.ImageOffset >= PackSize)
    throw EReadError(PackPath, "the image section (" + std::to_string(Header.ImageCount) +
                                   " records at offset " + std::to_string(Header.ImageOffset) +
                                   ") starts past the end; " + Size);
}

void CheckImageSection(const TImagePackHeader& Header, const std::vector<std::size_t>& RowSizes,
                       std::int64_t PackSize, const std::string& PackPath) {
  if (Header.ImageCount == 0) return;
  std::int64_t Needed = 0;  // at most 2^32 records of 64 KiB: no overflow
  // Each record is its row size times 256 rows: depths 8 and 4 give 65536 + 32768 = 98304 bytes,
  // so with ImageOffset 32 the pack must hold at least 98336 bytes.
  for (std::size_t RowSize : RowSizes) Needed += static_cast<std::int64_t>(RowSize) * ImageRows;
  // ImageOffset is widened to 64 bits for the sum, and is not negative here when images exist,
  // because ReadPackHeader refused that.
  if (Header.ImageOffset + Needed <= PackSize) return;
  throw EReadError(PackPath, "the image section (" + std::to_string(Header.ImageCount) +
                                 " records, " + std::to_string(Needed) +
                                 " bytes by the list's depths, at offset " +
                                 std::to_string(Header.ImageOffset) +
                                 ") runs past the end; the "
                                 "pack is " +
                                 std::to_string(PackSize) + " bytes");
}

std::vector<std::size_t> ReadImageRowSizes(const TStringList& List, std::uint32_t ImageCount,
                                           const std::string& ListPath,
                                           std::vector<std::string>* Notes) {
  std::vector<std::size_t> Sizes;
  // Current carries the last good depth forward. Image 0 either sets it or throws, so the initial
  // 0 never reaches Sizes.
  std::size_t Current = 0;
  for (std::uint32_t K = 0; K < ImageCount; ++K) {
    const std::string& Line = List.Get(static_cast<long long>(K) + 1);
    if (Line == "8") {
      Current = RowSize8;
    } else if (Line == "4") {
      Current = RowSize4;
    } else if (K == 0) {
      // A damaged list may hold anything on that line: quote no more than its start.
      std::string Shown = Line.size() > 32 ? Line.substr(0, 32) + "..." : Line;
      throw EFormatError(ListPath + ", line 2: the depth of image 0 is \"" + Shown +
                         "\", neither \"8\" nor \"4\"");
    } else if (Notes) {
      std::string Shown = Line.size() > 32 ? Line.substr(0, 32) + "..." : Line;
      Notes->push_back(ListPath + ", line " + std::to_string(static_cast<long long>(K) + 2) +
                       ": the depth of image " + std::to_string(K) + " is \"" + Shown +
                       "\", neither \"8\" nor \"4\"; read at depth " +
                       (Current == RowSize8 ? "8" : "4") + " like the image before it");
    }
    Sizes.push_back(Current);
  }
  return Sizes;
}
