/*
 * Implements the "tga info" and "tga swap-rb" subcommands. Info reads the 18-byte header itself
 * and checks it with HeaderProblem. It prints the fields, decoding them little-endian with Word
 * and Long, then looks for a footer in the file's last bytes. SwapRB loads the file through
 * TTarga, refuses layouts that the component cannot save faithfully, turns top-first rows round,
 * exchanges red and blue and saves. The Run functions turn any exception into an error naming the
 * file and return 1; Stage lets a swap failure name the input or the output.
 */
#include "cli/TgaCommand.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "components/Targa.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace {

// A little-endian 16-bit field: the bytes 0x34, 0x12 give 0x1234.
unsigned Word(const std::uint8_t* P) { return unsigned(P[0]) | unsigned(P[1]) << 8; }
// A 32-bit field read as two words, the low word first.
unsigned Long(const std::uint8_t* P) { return Word(P) | Word(P + 2) << 16; }

const char* ImageTypeName(unsigned Type) {
  switch (Type) {
    case 0:
      return "no image data";
    case 1:
      return "uncompressed colour-mapped";
    case 2:
      return "uncompressed true-colour";
    case 3:
      return "uncompressed black-and-white";
    case 9:
      return "run-length colour-mapped";
    case 10:
      return "run-length true-colour";
    case 11:
      return "run-length black-and-white";
    default:
      return "unknown";
  }
}

// Why an 18-byte header cannot belong to a TGA file of Size bytes; empty when it can.
std::string HeaderProblem(const std::uint8_t* H, std::int64_t Size) {
  const unsigned Type = H[2];
  // Comparing against the name keeps the list of accepted types in ImageTypeName alone.
  if (std::string(ImageTypeName(Type)) == "unknown")
    return "image type " + std::to_string(Type) + " is none of 0, 1, 2, 3, 9, 10, 11";
  if (H[1] > 1) return "colour map type " + std::to_string(H[1]) + " is neither 0 nor 1";
  const unsigned Depth = H[16];
  // Type 0 has no pixels, so its depth is not checked.
  if (Type != 0 && Depth != 8 && Depth != 15 && Depth != 16 && Depth != 24 && Depth != 32)
    return "pixel depth " + std::to_string(Depth) + " is none of 8, 15, 16, 24, 32";
  // What the header says comes before the pixels, and the pixels of an uncompressed picture.
  std::int64_t Needed = std::int64_t(TTarga::HeaderSize) + H[0];
  // Colour map entries are rounded up to whole bytes: 256 entries of 24 bits add 768 bytes.
  if (H[1] == 1) Needed += std::int64_t(Word(&H[5])) * ((H[7] + 7) / 8);
  const std::int64_t Width = Word(&H[12]), Height = Word(&H[14]);
  // Only uncompressed types get a pixel size, since run-length data may be shorter. For example,
  // 640 x 480 at 24 bits needs 18 + 921600 bytes plus the ID field.
  if (Type >= 1 && Type <= 3) Needed += Width * Height * ((Depth + 7) / 8);
  if (Needed > Size)
    return "a " + std::to_string(Width) + " x " + std::to_string(Height) + " picture of " +
           std::to_string(Depth) + " bits with its ID field and colour map needs " +
           std::to_string(Needed) + " bytes, the file holds " + std::to_string(Size);
  return {};
}

int Info(const std::string& Path, TVerbosity Verbosity) {
  TFileStream File(Path, fmOpenRead);
  const std::int64_t Size = File.Size();
  std::array<std::uint8_t, TTarga::HeaderSize> H{};
  // Checking the size before ReadBuffer reports a short file with its size instead of a read
  // error.
  if (Size < std::int64_t(H.size())) {
    ReportError(Path,
                "the file holds " + std::to_string(Size) + " bytes, shorter than a TGA header");
    return 1;
  }
  File.ReadBuffer(H.data(), H.size());
  const std::string Problem = HeaderProblem(H.data(), Size);
  if (!Problem.empty()) {
    ReportError(Path, "the header cannot be a TGA: " + Problem);
    return 1;
  }
  // Quiet still checks the header, so the exit status tells whether it is sound.
  if (Verbosity == vbQuiet) return 0;
  const unsigned Descriptor = H[17];
  std::cout << "File: " << Path << "\n"
            << "Size: " << Size << " bytes\n"
            << "ID length: " << unsigned(H[0]) << "\n"
            << "Colour map type: " << unsigned(H[1]) << "\n"
            << "Image type: " << unsigned(H[2]) << " (" << ImageTypeName(H[2]) << ")\n"
            << "Colour map: first entry " << Word(&H[3]) << ", length " << Word(&H[5])
            << ", entry size " << unsigned(H[7]) << "\n"
            << "Origin: " << Word(&H[8]) << ", " << Word(&H[10]) << "\n"
            << "Width: " << Word(&H[12]) << "\n"
            << "Height: " << Word(&H[14]) << "\n"
            << "Pixel depth: " << unsigned(H[16]) << "\n"
            << "Image descriptor: " << Descriptor << " (attribute bits " << (Descriptor & 15)
            << ", origin " << ((Descriptor & 0x20) ? "top" : "bottom") << "-"
            << ((Descriptor & 0x10) ? "right" : "left") << ")\n";

  std::array<std::uint8_t, TTarga::FooterSize> F{};
  bool HasFooter = false;
  // The footer is sought only when the file can hold both header and footer, so the two never
  // overlap.
  if (Size >= std::int64_t(H.size() + F.size())) {
    File.Seek(Size - std::int64_t(F.size()));
    File.ReadBuffer(F.data(), F.size());
    // The signature follows the two 4-byte offsets; the 18 bytes compared include the literal's
    // terminating zero byte.
    HasFooter = std::memcmp(F.data() + 8, "TRUEVISION-XFILE.", 18) == 0;
  }
  if (HasFooter)
    std::cout << "Footer: present (extension area offset " << Long(&F[0])
              << ", developer directory offset " << Long(&F[4]) << ")\n";
  else
    std::cout << "Footer: none\n";
  return 0;
}

// Stage names the file a failure concerns: In while loading, Out while saving.
int SwapRB(const std::string& In, const std::string& Out, std::string& Stage,
           TVerbosity Verbosity) {
  // Stage is set before loading, so a load failure names In.
  Stage = In;
  TTarga Targa;
  Targa.LoadFromFile(In);
  // The component holds plain rows of true-colour pixels and always saves them with a
  // bottom-left origin: anything else would come out scrambled or upside down.
  const auto& H = Targa.HeaderBytes();
  if (H[0] != 0 || H[1] != 0 || H[2] != 2)
    throw EFormatError(In +
                       ": only uncompressed true-colour TGA files without an ID field or colour map"
                       " can be swapped (image type " +
                       std::to_string(H[2]) + ")");
  // Bit 4 means rows are stored right to left; only the top-first layout is turned round below.
  if (H[17] & 0x10) throw EFormatError(In + ": pictures stored right to left cannot be swapped");
  if (H[17] & 0x20) {
    // Rows stored top first: turn them round so the saved file shows the same picture.
    const std::size_t RowBytes = std::size_t(Targa.Width()) * ((Targa.GetDepth() + 7u) / 8u);
    // The indices meet in the middle: an odd height leaves the middle row alone, and a height of 0
    // or 1 swaps nothing.
    for (std::int32_t Top = 0, Bottom = Targa.Height() - 1; Top < Bottom; ++Top, --Bottom) {
      std::uint8_t* A = Targa.GetScanLine(Top);
      std::uint8_t* B = Targa.GetScanLine(Bottom);
      // A row for which GetScanLine gives no pointer is left as it is.
      if (A && B) std::swap_ranges(A, A + RowBytes, B);
    }
  }
  Targa.ReverseColors();
  // Stage moves to Out only now, so every failure before the save names In.
  Stage = Out;
  Targa.SaveToFile(Out);
  // The summary goes to standard error, keeping standard output free.
  if (Verbosity == vbVerbose)
    std::cerr << Out << ": " << Targa.Width() << " x " << Targa.Height() << " at "
              << Targa.GetDepth() << " bits, red and blue exchanged\n";
  return 0;
}

}  // namespace

int RunTgaInfo(const std::string& Path, TVerbosity Verbosity) {
  try {
    return Info(Path, Verbosity);
  } catch (const std::exception& E) {
    ReportError(Path, E.what());
    return 1;
  }
}

int RunTgaSwapRB(const std::string& In, const std::string& Out, TVerbosity Verbosity) {
  std::string Stage;
  try {
    return SwapRB(In, Out, Stage, Verbosity);
  } catch (const std::exception& E) {
    // Stage holds whichever file SwapRB was working on when the exception arose.
    ReportError(Stage, E.what());
    return 1;
  }
}
