// The bitmap object: round trips at the row-padding edges, files that an independent decoder
// (Pillow) reads back with the same colours, the public BMP suite, and random damage.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/PictureFile.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Root of the public BMP suite: g/ holds good files, b/ bad ones, q/ and x/ questionable ones, and
// reference/ the PNG renderings the good files must match.
const std::string SuiteDir = std::string(BRINDLECAST_CORPORA_DIR) + "/bmpsuite";
// The public BMP corpus lives beside the repository, not in it.
#define SKIP_WITHOUT_CORPUS()                     \
  if (!fs::is_directory(SuiteDir))                \
  GTEST_SKIP() << "no BMP corpus at " << SuiteDir \
               << " (set BRINDLECAST_CORPORA_DIR when configuring)"

// The string from ReadWholeFile is copied byte for byte, so zero bytes inside the file come
// through unchanged.
std::vector<std::uint8_t> ReadBytes(const std::string& Path) {
  std::string Text = ReadWholeFile(Path);
  return {Text.begin(), Text.end()};
}

// The exact bytes the bitmap writes, for comparing with expected values or patching before a load.
std::vector<std::uint8_t> Save(const TBitmap& Bitmap) {
  TMemoryStream Stream;
  Bitmap.SaveToStream(Stream);
  return Stream.Bytes();
}

// Names are looked up by the format's numeric value, so their order must match the enum's.
const char* FormatName(TPixelFormat Format) {
  static const char* Names[] = {"pf1bit",  "pf4bit",  "pf8bit", "pf15bit",
                                "pf16bit", "pf24bit", "pf32bit"};
  return Names[Format];
}

// A picture of the given shape filled with reproducible noise, with a full colour table when
// it is indexed.
TBitmap NoisyBitmap(TPixelFormat Format, int Width, int Height, unsigned Seed) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(Format);
  Bitmap.SetSize(Width, Height);
  // Seeded generator: the same arguments give the same picture on every run and platform, as
  // mt19937's sequence is fixed by the standard.
  std::mt19937 Random(Seed);
  // Indexed depths get a table of 2 to the power of the depth (2, 16 or 256 entries), each a
  // random colour with the fourth byte 0.
  if (Bitmap.BitsPerPixel() <= 8) {
    TPalette Palette(std::size_t(1) << Bitmap.BitsPerPixel());
    for (auto& E : Palette)
      E = {std::uint8_t(Random()), std::uint8_t(Random()), std::uint8_t(Random()), 0};
    Bitmap.SetPalette(Palette);
  }
  // Noise goes straight into the raw row bytes, not through pixel setters; for indexed formats
  // every value is then a valid index only because the table is full.
  for (int Y = 0; Y < Height; ++Y) {
    std::uint8_t* Row = Bitmap.ScanLine(Y);
    for (std::size_t I = 0; I < Bitmap.RowBytes(); ++I)
      Row[I] = static_cast<std::uint8_t>(Random());
  }
  return Bitmap;
}

// Format and size are asserted first, since comparing rows of different lengths would read past
// one of them; then masks, table and every row byte, naming the first byte that differs.
void ExpectSamePicture(const TBitmap& Expected, const TBitmap& Actual, const std::string& What) {
  ASSERT_EQ(Expected.PixelFormat(), Actual.PixelFormat()) << What;
  ASSERT_EQ(Expected.Width(), Actual.Width()) << What;
  ASSERT_EQ(Expected.Height(), Actual.Height()) << What;
  EXPECT_EQ(Expected.RedMask, Actual.RedMask) << What;
  EXPECT_EQ(Expected.GreenMask, Actual.GreenMask) << What;
  EXPECT_EQ(Expected.BlueMask, Actual.BlueMask) << What;
  EXPECT_EQ(Expected.Palette(), Actual.Palette()) << What;
  for (int Y = 0; Y < Expected.Height(); ++Y)
    for (std::size_t I = 0; I < Expected.RowBytes(); ++I)
      ASSERT_EQ(Expected.ScanLine(Y)[I], Actual.ScanLine(Y)[I])
          << What << " row " << Y << " byte " << I;
}

const TPixelFormat AllFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit};
// BMP rows are padded to a multiple of 4 bytes; these widths leave the row's end at many
// remainders, e.g. width 7 at 24 bits is 21 bytes padded to 24, width 33 at 1 bit is 5 bytes
// padded to 8.
const int PaddingWidths[] = {1, 4, 7, 8, 9, 15, 33};

// A Python 3 with Pillow, or empty when there is none.
std::string PillowPython() {
  // Probed once per process and cached in the static: the first candidate that can import
  // PIL.Image wins, with its output discarded.
  static const std::string Found = [] {
    for (const char* Candidate : {"/usr/bin/python3", "python3"}) {
      std::string Command = std::string(Candidate) + " -c \"import PIL.Image\" >/dev/null 2>&1";
      if (std::system(Command.c_str()) == 0) return std::string(Candidate);
    }
    return std::string();
  }();
  return Found;
}

// Decodes every image file with Pillow into "<file>.rgb": width and height as two decimal
// lines, then the RGB bytes, top row first. False when Pillow failed on any of them.
bool DecodeWithPillow(const std::vector<std::string>& Files, const TTempDir& Dir) {
  const std::string Script = Dir.Path("decode.py");
  // The script is written into the temporary folder and run once over all the files, rather than
  // starting Python per file.
  std::ofstream(Script) << "import sys\n"
                           "from PIL import Image\n"
                           "for path in sys.argv[1:]:\n"
                           "    im = Image.open(path).convert('RGB')\n"
                           "    with open(path + '.rgb', 'wb') as f:\n"
                           "        f.write(b'%d\\n%d\\n' % im.size)\n"
                           "        f.write(im.tobytes())\n";
  std::string Command = PillowPython() + " " + Script;
  // Each path is single-quoted so the shell passes it as one argument.
  for (const std::string& F : Files) Command += " '" + F + "'";
  // Only the exit status is checked: an exception on any one file ends the script with a non-zero
  // status and fails the whole batch.
  return std::system(Command.c_str()) == 0;
}

// A picture as Pillow's RGB mode gives it: three bytes per pixel, rows top first, no padding.
struct TRGBPicture {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels;
  TRGB At(int X, int Y) const {
    // Pixel (x, y) starts at 3 * (y * width + x); in a 4-wide picture, (1, 2) starts at byte 27.
    const std::uint8_t* P = Pixels.data() + 3 * (static_cast<std::size_t>(Y) * Width + X);
    return {P[0], P[1], P[2]};
  }
};

TRGBPicture ReadDecoded(const std::string& Path) {
  std::istringstream In(ReadWholeFile(Path + ".rgb"));
  TRGBPicture Picture;
  // The sizes are decimal text; >> leaves the newline after the height in the stream, and get()
  // takes exactly that one byte, so pixel bytes that happen to look like whitespace are not
  // skipped.
  In >> Picture.Width >> Picture.Height;
  In.get();
  Picture.Pixels.assign(std::istreambuf_iterator<char>(In), {});
  return Picture;
}

// Compares every pixel's colour with a decoded picture, allowing Tolerance per channel.
void ExpectSameColours(const TBitmap& Bitmap, const TRGBPicture& Reference, int Tolerance,
                       const std::string& What) {
  ASSERT_EQ(Bitmap.Width(), Reference.Width) << What;
  ASSERT_EQ(Bitmap.Height(), Reference.Height) << What;
  // Checks the decoded buffer's length before At reads from it, so a short .rgb file fails here
  // instead of reading past its end.
  ASSERT_EQ(Reference.Pixels.size(), 3u * Reference.Width * Reference.Height) << What;
  for (int Y = 0; Y < Bitmap.Height(); ++Y)
    for (int X = 0; X < Bitmap.Width(); ++X) {
      // Our colour comes through the bitmap's own pixel lookup, which resolves the table or bit
      // fields, so the comparison covers decoding as well as storage.
      TRGB Ours = Bitmap.PixelColor(X, Y), Theirs = Reference.At(X, Y);
      bool Close = std::abs(Ours.Red - Theirs.Red) <= Tolerance &&
                   std::abs(Ours.Green - Theirs.Green) <= Tolerance &&
                   std::abs(Ours.Blue - Theirs.Blue) <= Tolerance;
      ASSERT_TRUE(Close) << What << " pixel (" << X << ", " << Y << "): ours " << int(Ours.Red)
                         << "," << int(Ours.Green) << "," << int(Ours.Blue) << " reference "
                         << int(Theirs.Red) << "," << int(Theirs.Green) << "," << int(Theirs.Blue);
    }
}

// Sorted, as directory order is unspecified: files are tested, and failures reported, in the same
// order on every system.
std::vector<std::string> SuiteFiles(const std::string& Folder) {
  std::vector<std::string> Files;
  for (const auto& Entry : fs::directory_iterator(SuiteDir + "/" + Folder))
    if (Entry.path().extension() == ".bmp") Files.push_back(Entry.path().string());
  std::sort(Files.begin(), Files.end());
  return Files;
}

}  // namespace

// Seven formats at seven widths, three rows each; the seed depends on both width and format so the
// pictures differ.
TEST(BitmapRoundTrip, EveryFormatAtEveryPaddingWidth) {
  for (TPixelFormat Format : AllFormats)
    for (int Width : PaddingWidths) {
      std::string What = std::string(FormatName(Format)) + " width " + std::to_string(Width);
      TBitmap Written = NoisyBitmap(Format, Width, 3, static_cast<unsigned>(Width * 7 + Format));
      std::vector<std::uint8_t> File = Save(Written);
      // FileSize's prediction must equal the length actually written.
      ASSERT_EQ(File.size(), Written.FileSize()) << What;
      TBitmap Read;
      Read.LoadFromBytes(File.data(), File.size());
      ExpectSamePicture(Written, Read, What);
      // Saving again gives the same bytes: nothing is lost or invented on the way.
      EXPECT_EQ(Save(Read), File) << What;
    }
}

// 256 x 256 at 8 bits: a 14-byte file header, a 40-byte info header, 256 four-byte colours (1024
// bytes) and 256 rows of exactly 256 bytes, which need no padding.
TEST(BitmapWrite, HeaderOfAn8BitPicture) {
  TBitmap Bitmap = NoisyBitmap(pf8bit, 256, 256, 1);
  std::vector<std::uint8_t> F = Save(Bitmap);
  // Little-endian read; the top byte is widened before its shift, since a byte of 128 or more
  // promoted to int and shifted by 24 would overflow.
  auto U32 = [&](std::size_t At) {
    return F[At] | F[At + 1] << 8 | F[At + 2] << 16 | std::uint32_t(F[At + 3]) << 24;
  };
  ASSERT_EQ(F.size(), 14u + 40 + 1024 + 65536);
  EXPECT_EQ(F[0], 'B');
  EXPECT_EQ(F[1], 'M');
  EXPECT_EQ(U32(2), F.size());
  EXPECT_EQ(U32(10), 14u + 40 + 1024);  // pixel data offset
  EXPECT_EQ(U32(14), 40u);              // info header size
  EXPECT_EQ(U32(18), 256u);             // width
  EXPECT_EQ(U32(22), 256u);             // positive height: bottom-up rows
  // Planes and bit count are adjacent 16-bit fields read as one value: 1 | 8 << 16 is 0x00080001.
  EXPECT_EQ(U32(26), 1u | 8u << 16);    // planes, bits per pixel
  EXPECT_EQ(U32(30), 0u);               // uncompressed
  EXPECT_EQ(U32(46), 256u);             // colours used
  // The first stored row is the picture's bottom row.
  EXPECT_EQ(0, std::memcmp(F.data() + 14 + 40 + 1024, Bitmap.ScanLine(255), 256));
}

// Every format and width is saved to its own file, all are decoded by Pillow in one run, then
// compared pixel by pixel with the bitmap that wrote them.
TEST(BitmapWrite, FilesOpenInPillowWithTheSameColours) {
  if (PillowPython().empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
  TTempDir Dir;
  std::vector<std::string> Files;
  std::vector<TBitmap> Bitmaps;
  for (TPixelFormat Format : AllFormats)
    for (int Width : PaddingWidths) {
      // Five rows here, so the seed differs from the round-trip test's pictures.
      Bitmaps.push_back(NoisyBitmap(Format, Width, 5, static_cast<unsigned>(Width + 100 * Format)));
      Files.push_back(
          Dir.Path(std::string(FormatName(Format)) + "-" + std::to_string(Width) + ".bmp"));
      Bitmaps.back().SaveToFile(Files.back());
    }
  ASSERT_TRUE(DecodeWithPillow(Files, Dir));
  for (std::size_t I = 0; I < Files.size(); ++I) {
    // Pillow scales 5- and 6-bit fields with truncation, we round.
    int Tolerance = Bitmaps[I].BitsPerPixel() == 16 ? 4 : 0;
    ExpectSameColours(Bitmaps[I], ReadDecoded(Files[I]), Tolerance, Files[I]);
  }
}

// Several bitmaps share one reference PNG, being other encodings (RLE, OS/2 header, top-down, V4
// or V5 header, bit fields) of the same picture.
TEST(BitmapSuite, GoodFilesMatchTheReferenceRenderings) {
  SKIP_WITHOUT_CORPUS();
  if (PillowPython().empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
  // Each good file and the reference picture it must look like.
  struct TCase {
    const char* File;
    const char* Reference;
  };
  const std::vector<TCase> Cases = {
      {"pal1", "pal1"},           {"pal1bg", "pal1bg"},
      {"pal1wb", "pal1"},         {"pal4", "pal4"},
      {"pal4gs", "pal4gs"},       {"pal4rle", "pal4"},
      {"pal8-0", "pal8"},         {"pal8", "pal8"},
      {"pal8gs", "pal8gs"},       {"pal8nonsquare", "pal8nonsquare-e"},
      {"pal8os2", "pal8"},        {"pal8rle", "pal8"},
      {"pal8topdown", "pal8"},    {"pal8v4", "pal8"},
      {"pal8v5", "pal8"},         {"pal8w124", "pal8w124"},
      {"pal8w125", "pal8w125"},   {"pal8w126", "pal8w126"},
      {"rgb16-565", "rgb16-565"}, {"rgb16-565pal", "rgb16-565"},
      {"rgb16", "rgb16"},         {"rgb16bfdef", "rgb16"},
      {"rgb24", "rgb24"},         {"rgb24pal", "rgb24"},
      {"rgb32", "rgb24"},         {"rgb32bf", "rgb24"},
      {"rgb32bfdef", "rgb24"},
  };
  // Counts must match, so a good file added to the suite without a row here fails instead of going
  // untested.
  ASSERT_EQ(Cases.size(), SuiteFiles("g").size()) << "a good file has no row in this table";
  TTempDir Dir;
  std::vector<std::string> References;
  for (const TCase& C : Cases) {
    // Each reference is copied under the bitmap's name, so cases sharing a reference get separate
    // .rgb outputs and References[I] lines up with Cases[I].
    References.push_back(Dir.Path(std::string(C.File) + ".png"));
    fs::copy_file(SuiteDir + "/reference/" + C.Reference + ".png", References.back());
  }
  ASSERT_TRUE(DecodeWithPillow(References, Dir));
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    std::string Path = SuiteDir + "/g/" + Cases[I].File + ".bmp";
    TBitmap Bitmap;
    ASSERT_NO_THROW(Bitmap.LoadFromFile(Path)) << Path;
    // At 16 bits one step per channel is allowed for how the 5- and 6-bit fields are widened to 8
    // bits.
    int Tolerance = Bitmap.BitsPerPixel() == 16 ? 1 : 0;
    ExpectSameColours(Bitmap, ReadDecoded(References[I]), Tolerance, Path);
  }
}

// Loading keeps the stored depth rather than widening to true colour: 4-bit RLE stays 4-bit with
// its 12-entry table, 5-5-5 reads as pf15bit, 5-6-5 as pf16bit.
TEST(BitmapSuite, GoodFilesKeepTheirDepthAndIndices) {
  SKIP_WITHOUT_CORPUS();
  TBitmap Bitmap;
  // The same bitmap is loaded several times; each load replaces the previous picture.
  Bitmap.LoadFromFile(SuiteDir + "/g/pal4rle.bmp");
  EXPECT_EQ(Bitmap.PixelFormat(), pf4bit);
  EXPECT_EQ(Bitmap.Palette().size(), 12u);
  TBitmap Plain;
  Plain.LoadFromFile(SuiteDir + "/g/pal4.bmp");
  // The RLE file and the uncompressed one hold the same indices.
  for (int Y = 0; Y < Plain.Height(); ++Y)
    for (int X = 0; X < Plain.Width(); ++X)
      ASSERT_EQ(Bitmap.PixelIndex(X, Y), Plain.PixelIndex(X, Y))
          << "pixel (" << X << ", " << Y << ")";
  Bitmap.LoadFromFile(SuiteDir + "/g/rgb16.bmp");
  EXPECT_EQ(Bitmap.PixelFormat(), pf15bit);
  Bitmap.LoadFromFile(SuiteDir + "/g/rgb16-565.bmp");
  EXPECT_EQ(Bitmap.PixelFormat(), pf16bit);
  Bitmap.LoadFromFile(SuiteDir + "/g/pal8os2.bmp");
  EXPECT_EQ(Bitmap.PixelFormat(), pf8bit);
}

// Each bad file must be refused with EInvalidGraphic itself; acceptance or another exception type
// fails.
TEST(BitmapSuite, BadFilesAreRefused) {
  SKIP_WITHOUT_CORPUS();
  auto Files = SuiteFiles("b");
  ASSERT_FALSE(Files.empty());
  for (const std::string& Path : Files) {
    TBitmap Bitmap;
    EXPECT_THROW(Bitmap.LoadFromFile(Path), EInvalidGraphic) << Path;
  }
}

// Questionable files may be read or refused, but whatever is read must survive a save and reload
// unchanged, and at least one must be read so that path runs.
TEST(BitmapSuite, QuestionableFilesAreReadOrRefused) {
  SKIP_WITHOUT_CORPUS();
  auto Files = SuiteFiles("q");
  auto Container = SuiteFiles("x");
  Files.insert(Files.end(), Container.begin(), Container.end());
  int Read = 0;
  for (const std::string& Path : Files) {
    TBitmap Bitmap;
    try {
      Bitmap.LoadFromFile(Path);
      ++Read;
      // Whatever was read can be written and read again.
      std::vector<std::uint8_t> File = Save(Bitmap);
      TBitmap Again;
      Again.LoadFromBytes(File.data(), File.size());
      ExpectSamePicture(Bitmap, Again, Path);
    } catch (const EInvalidGraphic&) {
    }
  }
  EXPECT_GT(Read, 0);
}

TEST(BitmapRead, DamagedHeadersAreRefused) {
  // One field of a valid 8-bit file (4 x 2, 4 colours) changed at a time.
  TBitmap Valid = NoisyBitmap(pf8bit, 4, 2, 3);
  // A 4-entry table and every index 3 make the file valid until a field is patched; "index past a
  // short colour table" sets colours used to 3, which leaves index 3 outside the table.
  Valid.SetPalette(TPalette(4));
  for (int Y = 0; Y < 2; ++Y) std::memset(Valid.ScanLine(Y), 3, 4);
  const std::vector<std::uint8_t> File = Save(Valid);
  struct TCase {
    const char* Fault;
    std::size_t Offset;
    int Width;  // bytes written
    std::uint32_t Value;
  };
  // Offsets are header fields; e.g. "rows past the end of the file" makes the height 3, needing 12
  // row bytes where 8 follow, and "pixel offset inside the colour table" puts the rows at 62,
  // before the table's end at 70.
  const std::vector<TCase> Cases = {
      {"not BM", 0, 1, 'X'},
      {"file size past the end", 2, 4, 1000},
      {"pixel offset past the end", 10, 4, 1000},
      {"pixel offset inside the colour table", 10, 4, 54 + 8},
      {"header size 64", 14, 4, 64},
      {"zero width", 18, 4, 0},
      {"negative width", 18, 4, 0xFFFFFFFF},
      {"zero height", 22, 4, 0},
      {"rows past the end of the file", 22, 4, 3},
      {"most negative height", 22, 4, 0x80000000},
      {"two planes", 26, 2, 2},
      {"2 bits per pixel", 28, 2, 2},
      {"JPEG compression", 30, 4, 4},
      {"RLE4 at 8 bits", 30, 4, 2},
      {"image size past the end", 34, 4, 100000},
      {"absurd resolution", 38, 4, 30000000},
      {"more colours than 8 bits allow", 46, 4, 257},
      {"colour table past the pixel offset", 46, 4, 200},
      {"index past a short colour table", 46, 4, 3},
  };
  for (const TCase& C : Cases) {
    std::vector<std::uint8_t> Damaged = File;
    // Value is written little-endian over Width bytes, so 0xFFFFFFFF in the width field reads as
    // -1.
    for (int I = 0; I < C.Width; ++I)
      Damaged[C.Offset + I] = static_cast<std::uint8_t>(C.Value >> (8 * I));
    // The load goes into a copy of Valid, so a refusal must leave that picture untouched, not half
    // overwritten.
    TBitmap Bitmap = Valid;
    EXPECT_THROW(Bitmap.LoadFromBytes(Damaged.data(), Damaged.size()), EInvalidGraphic) << C.Fault;
    // A refused file leaves the picture as it was.
    ExpectSamePicture(Valid, Bitmap, C.Fault);
  }
  // Every prefix of the file, from zero bytes to one short of the whole, must be refused.
  for (std::size_t Length = 0; Length < File.size(); ++Length) {
    TBitmap Bitmap;
    EXPECT_THROW(Bitmap.LoadFromBytes(File.data(), Length), EInvalidGraphic)
        << "cut to " << Length << " bytes";
  }
}

// Every refusal names the check that failed and the values it found, after the words callers
// and users already know; no two checks give the same words.
TEST(BitmapRead, RefusalsSayWhichCheckFailed) {
  using TBytes = std::vector<std::uint8_t>;
  // Takes the file by value and returns the patched copy, so patches chain and Base stays intact.
  auto Patch = [](TBytes F, std::size_t Offset, int Width, std::uint32_t Value) {
    for (int I = 0; I < Width; ++I) F[Offset + I] = static_cast<std::uint8_t>(Value >> (8 * I));
    return F;
  };
  // 8 bits, 4 x 2, 4 colours: headers to byte 54, the table to 70, rows to 78.
  TBitmap Indexed = NoisyBitmap(pf8bit, 4, 2, 3);
  Indexed.SetPalette(TPalette(4));
  for (int Y = 0; Y < 2; ++Y) std::memset(Indexed.ScanLine(Y), 3, 4);
  const TBytes Base = Save(Indexed);
  // 16 bits 5-6-5, 2 x 1: bit fields, the three masks at 54 (red, green, blue), rows from 66.
  const TBytes Fields = Save(NoisyBitmap(pf16bit, 2, 1, 4));
  const TBytes True = Save(NoisyBitmap(pf24bit, 2, 1, 5));
  // An OS/2 core header: 1 bit, 8 x 1, a table of 2 entries of 3 bytes, one row.
  TBytes Core(36, 0);
  Core[0] = 'B', Core[1] = 'M';
  // Pixel offset 32 is 14 + 12 header bytes + 2 entries of 3; the 12-byte header has width 8 and
  // height 1 as 16-bit fields, then planes 1 and 1 bit per pixel; the 1-byte row padded to 4 ends
  // the file at 36.
  Core = Patch(Patch(Patch(Core, 10, 4, 32), 14, 4, 12), 18, 2, 8);
  Core = Patch(Patch(Patch(Core, 20, 2, 1), 22, 2, 1), 24, 2, 1);
  // RLE8, 4 x 2 with a full table: the stream starts at byte 1078, bottom row first.
  auto Rle = [&](TBytes Stream, std::uint32_t Colours = 0) {
    TBitmap Header;
    Header.SetPixelFormat(pf8bit);
    Header.SetSize(4, 2);
    TBytes F = Save(Header);
    // Cut right after the 1024-byte table, dropping the rows the header picture wrote, before the
    // RLE stream goes on.
    F.resize(14 + 40 + 1024);
    F.insert(F.end(), Stream.begin(), Stream.end());
    // Compression 1 is RLE8; the image-size field is cleared.
    F = Patch(Patch(F, 30, 4, 1), 34, 4, 0);
    // File size is set to the final length; colours used of 0 means a full 256-entry table at 8
    // bits, so run indices are only out of range when Colours is given.
    return Patch(Patch(F, 2, 4, static_cast<std::uint32_t>(F.size())), 46, 4, Colours);
  };

  struct TCase {
    const char* Fault;
    TBytes File;
    std::string Reason;
  };
  // E.g. "header past the end": 14 + 124 = 138 bytes of headers in a 78-byte file; "colour table
  // past the pixel offset": (70 - 54) / 4 leaves room for 4 entries; "100000 x 100000" at one byte
  // per pixel is 10000000000 bytes.
  const std::vector<TCase> Cases = {
      {"cut short", TBytes(Base.begin(), Base.begin() + 25),
       "the file is 25 bytes, shorter than the smallest headers (26 bytes)"},
      {"not BM", Patch(Base, 0, 1, 'X'), "it begins with the bytes 0x58 0x4D, not \"BM\""},
      {"file size past the end", Patch(Base, 2, 4, 1000),
       "the header gives a file size of 1000 bytes, but the file is 78 bytes"},
      {"header size 64", Patch(Base, 14, 4, 64),
       "an info header of 64 bytes is not supported (12, 40, 52, 56, 108 or 124)"},
      {"header past the end", Patch(Base, 14, 4, 124),
       "the 124-byte info header runs past the end of the file (78 bytes)"},
      {"two planes", Patch(Base, 26, 2, 2), "2 colour planes, 1 expected"},
      {"two planes, OS/2", Patch(Core, 22, 2, 2), "2 colour planes in the OS/2 header, 1 expected"},
      {"2 bits per pixel", Patch(Base, 28, 2, 2), "2 bits per pixel, not 1, 4, 8, 16, 24 or 32"},
      {"16 bits per pixel, OS/2", Patch(Core, 24, 2, 16),
       "16 bits per pixel in the OS/2 header, not 1, 4, 8 or 24"},
      {"absurd resolution", Patch(Base, 38, 4, 30000000),
       "a resolution of 30000000 x 0 pixels per metre, more than 1000000"},
      {"image size past the end", Patch(Base, 34, 4, 100000),
       "the header gives an image size of 100000 bytes, more than the whole file (78 bytes)"},
      {"RLE8 at 4 bits", Patch(Patch(Base, 28, 2, 4), 30, 4, 1),
       "RLE8 compression at 4 bits per pixel, not 8"},
      {"RLE4 at 8 bits", Patch(Base, 30, 4, 2), "RLE4 compression at 8 bits per pixel, not 4"},
      {"bit fields at 8 bits", Patch(Base, 30, 4, 3),
       "bit-field compression at 8 bits per pixel, not 16 or 32"},
      {"compression 7", Patch(Base, 30, 4, 7), "compression 7 is not supported"},
      {"masks cut off", Patch(TBytes(Fields.begin(), Fields.begin() + 60), 2, 4, 60),
       "the colour masks after the header run past the end of the file (60 bytes)"},
      {"red mask with a gap", Patch(Fields, 54, 4, 0x0F0F),
       "the red mask 0x00000F0F is not one run of bits within 16 bits"},
      {"blue mask past 16 bits", Patch(Fields, 62, 4, 0x1F0000),
       "the blue mask 0x001F0000 is not one run of bits within 16 bits"},
      {"red and green overlap", Patch(Fields, 54, 4, 0x0FE0),
       "the red mask 0x00000FE0 and the green mask 0x000007E0 overlap"},
      {"zero width", Patch(Base, 18, 4, 0), "0 pixels wide"},
      {"negative width", Patch(Base, 18, 4, 0xFFFFFFFF), "-1 pixels wide"},
      {"zero height", Patch(Base, 22, 4, 0), "0 pixels high"},
      {"most negative height", Patch(Base, 22, 4, 0x80000000),
       "a height of -2147483648 rows, which has no top-down counterpart"},
      {"RLE top-down", Patch(Patch(Base, 30, 4, 1), 22, 4, 0xFFFFFFFE),
       "an RLE picture stored top-down (height -2)"},
      {"100000 x 100000", Patch(Patch(Base, 18, 4, 100000), 22, 4, 100000),
       "100000 x 100000 pixels at 8 bits per pixel take 10000000000 bytes, more than the "
       "largest picture read (268435456 bytes)"},
      {"pixel offset inside the headers", Patch(Base, 10, 4, 50),
       "the pixel data starts at byte 50, inside the headers, which end at byte 54"},
      {"pixel offset past the end", Patch(Base, 10, 4, 1000),
       "the pixel data starts at byte 1000, past the end of the file (78 bytes)"},
      {"300 colours at 8 bits", Patch(Base, 46, 4, 300),
       "the colour table holds 300 entries, at most 256 for 8 bits per pixel"},
      {"colour table past the pixel offset", Patch(Base, 46, 4, 200),
       "the colour table of 200 entries runs into the pixel data at byte 70 (room for 4)"},
      {"table beside direct colours does not fit", Patch(True, 46, 4, 5),
       "a colour table of 5 entries beside 24-bit colours, but room for 0 before the pixel "
       "data"},
      {"rows past the end", Patch(Base, 22, 4, 3),
       "3 rows of 4 bytes need 12 bytes, but 8 bytes follow the pixel offset"},
      {"index past a short table", Patch(Base, 46, 4, 3),
       "pixel at x 0, y 0 has index 3, past its 3-colour table"},
      {"RLE run past the right edge", Rle({5, 7, 0, 1}),
       "a run of 5 pixels passes the right edge at 4 (byte 1078, x 0, row 0 from the bottom)"},
      {"RLE absolute run past the right edge", Rle({0, 5, 1, 2, 3, 4, 5, 0, 0, 1}),
       "an absolute run of 5 pixels passes the right edge at 4 (byte 1078, x 0, row 0 from the "
       "bottom)"},
      {"RLE delta past the right edge", Rle({0, 2, 5, 0, 0, 1}),
       "a delta of 5 pixels right passes the right edge at 4 (byte 1078, x 5, row 0 from the "
       "bottom)"},
      {"RLE delta past the top", Rle({0, 2, 0, 2, 0, 1}),
       "a delta of 2 rows up leaves the picture's 2 rows (byte 1078, x 0, row 2 from the "
       "bottom)"},
      {"RLE run above the top", Rle({0, 0, 0, 0, 1, 1, 0, 1}),
       "a run above the picture's 2 rows (byte 1082, x 0, row 2 from the bottom)"},
      {"RLE absolute run above the top", Rle({0, 0, 0, 0, 0, 3, 1, 2, 3, 0, 0, 1}),
       "an absolute run above the picture's 2 rows (byte 1082, x 0, row 2 from the bottom)"},
      {"RLE without end of bitmap", Rle({4, 7}),
       "the RLE8 data ends at byte 1080 without an end-of-bitmap code"},
      {"RLE absolute run cut short", Rle({0, 4, 1, 2}),
       "an absolute run of 4 pixels cut short by the end of the data (byte 1078, x 0, row 0 "
       "from the bottom)"},
      {"RLE delta cut short", Rle({0, 2, 1}),
       "a delta cut short by the end of the data (byte 1078, x 0, row 0 from the bottom)"},
      {"RLE run index past a short table", Rle({2, 9, 0, 1}, 4),
       "a run of index 9, past the 4-colour table (byte 1078, x 0, row 0 from the bottom)"},
      {"RLE absolute index past a short table", Rle({0, 3, 1, 2, 5, 0, 0, 1}, 4),
       "an absolute run holds index 5, past the 4-colour table (byte 1078, x 2, row 0 from the "
       "bottom)"},
  };
  // Only standalone numbers become N: in 0x58 or RLE8 the digits touch letters and stay, so two
  // faults differing only in their values collide and fail.
  std::map<std::string, std::string> Seen;  // reason with its numbers as N -> fault
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Fault);
    TBitmap Bitmap;
    try {
      Bitmap.LoadFromBytes(C.File.data(), C.File.size());
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& Error) {
      EXPECT_EQ(Error.what(), "Bitmap image is not valid: " + C.Reason);
    }
    const std::string Words = std::regex_replace(C.Reason, std::regex("\\b[0-9]+\\b"), "N");
    // emplace keeps an existing entry and returns it, so Where names the earlier fault that gave
    // the same words.
    const auto [Where, New] = Seen.emplace(Words, C.Fault);
    EXPECT_TRUE(New) << "same words as " << Where->second;
  }
  // Where a caller names the file, the reason follows the words it always gave.
  const TBytes Planes = Patch(Base, 26, 2, 2);
  try {
    LoadPictureFromBytes(Planes.data(), Planes.size(), "menu_0003.bmp");
    ADD_FAILURE() << "accepted";
  } catch (const EInvalidGraphic& Error) {
    EXPECT_STREQ(Error.what(),
                 "menu_0003.bmp: Bitmap image is not valid: 2 colour planes, 1 expected");
  }
  // The picture's own checks say which one failed too.
  TBitmap Picture;
  Picture.SetSize(4, 2);
  // ScanLine(2) on a 4 x 2 picture asks for one past the last row, whose rows are 0 and 1.
  const std::vector<std::pair<std::function<void()>, std::string>> Own = {
      {[&] { Picture.SetSize(-1, 5); }, "a negative size, -1 x 5 pixels"},
      {[&] { Picture.SetSize(100000, 100000); },
       "a size of 100000 x 100000 pixels is larger than any picture we make"},
      {[&] { (void)Picture.ScanLine(2); }, "row 2 asked for, outside its 2 rows"},
  };
  for (const auto& [Call, Reason] : Own) {
    try {
      Call();
      ADD_FAILURE() << "no error for " << Reason;
    } catch (const EInvalidGraphic& Error) {
      EXPECT_EQ(Error.what(), "Bitmap image is not valid: " + Reason);
    }
  }
}

// RLE8 pairs: a count then an index; 0,0 ends a row, 0,1 ends the bitmap, 0,2,dx,dy moves, and 0,n
// with n of 3 or more starts n literal indices padded to an even length.
TEST(BitmapRead, RleStreams) {
  // A 4 x 2 RLE8 picture, bottom row first in the stream.
  auto Make = [](std::vector<std::uint8_t> Stream) {
    TBitmap Header;
    Header.SetPixelFormat(pf8bit);
    Header.SetSize(4, 2);
    std::vector<std::uint8_t> F = Save(Header);
    F.resize(14 + 40 + 1024);
    // Compression 1 is RLE8; the cleared image size follows below.
    F[30] = 1;  // RLE8
    F.insert(F.end(), Stream.begin(), Stream.end());
    std::uint32_t Size = static_cast<std::uint32_t>(F.size());
    std::memcpy(F.data() + 2, &Size, 4);
    F[34] = F[35] = F[36] = F[37] = 0;
    return F;
  };
  struct TCase {
    const char* Name;
    std::vector<std::uint8_t> Stream;
    bool Valid;
    // Top is PixelIndex at y 0 and Bottom at y 1, while the stream begins with the bottom row.
    std::vector<unsigned> Top, Bottom;  // expected rows when valid
  };
  // E.g. "runs": 4,7 fills the bottom with 7, 0,0 ends it, 2,1 and 2,2 give the top 1,1,2,2;
  // "absolute run, padded": three literals 5,6,7 plus one pad byte, then one 9.
  const std::vector<TCase> Cases = {
      {"runs", {4, 7, 0, 0, 2, 1, 2, 2, 0, 1}, true, {1, 1, 2, 2}, {7, 7, 7, 7}},
      {"absolute run, padded", {0, 3, 5, 6, 7, 0, 1, 9, 0, 1}, true, {0, 0, 0, 0}, {5, 6, 7, 9}},
      {"delta leaves skipped pixels 0", {0, 2, 1, 1, 2, 4, 0, 1}, true, {0, 4, 4, 0}, {0, 0, 0, 0}},
      {"early end of bitmap", {1, 8, 0, 1}, true, {0, 0, 0, 0}, {8, 0, 0, 0}},
      {"run past the row's end", {5, 7, 0, 1}, false, {}, {}},
      {"absolute run past the row's end", {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, false, {}, {}},
      {"delta past the top", {0, 2, 0, 2, 0, 1}, false, {}, {}},
      {"delta past the right edge", {0, 2, 5, 0, 0, 1}, false, {}, {}},
      {"rows past the top", {0, 0, 0, 0, 1, 1, 0, 1}, false, {}, {}},
      {"no end of bitmap", {4, 7}, false, {}, {}},
      {"absolute run cut short", {0, 4, 1, 2}, false, {}, {}},
      {"delta cut short", {0, 2, 1}, false, {}, {}},
  };
  for (const TCase& C : Cases) {
    std::vector<std::uint8_t> F = Make(C.Stream);
    TBitmap Bitmap;
    if (!C.Valid) {
      EXPECT_THROW(Bitmap.LoadFromBytes(F.data(), F.size()), EInvalidGraphic) << C.Name;
      continue;
    }
    ASSERT_NO_THROW(Bitmap.LoadFromBytes(F.data(), F.size())) << C.Name;
    for (int X = 0; X < 4; ++X) {
      EXPECT_EQ(Bitmap.PixelIndex(X, 0), C.Top[X]) << C.Name << " top row x " << X;
      EXPECT_EQ(Bitmap.PixelIndex(X, 1), C.Bottom[X]) << C.Name << " bottom row x " << X;
    }
  }
}

TEST(BitmapRead, RandomDamageIsReadOrRefused) {
  // Valid files of every kind the reader takes, mutated at random: each must load or be
  // refused with EInvalidGraphic, never crash or touch memory outside a buffer (the sanitizer
  // build runs this too).
  std::vector<std::vector<std::uint8_t>> Seeds;
  for (const char* Name : {"pal1", "pal4", "pal4rle", "pal8rle", "pal8os2", "pal8v5",
                           "rgb16-565pal", "rgb32bf", "pal8topdown"})
    if (fs::is_directory(SuiteDir)) Seeds.push_back(ReadBytes(SuiteDir + "/g/" + Name + ".bmp"));
  for (TPixelFormat Format : AllFormats) Seeds.push_back(Save(NoisyBitmap(Format, 9, 4, 5)));

  // Fixed seed, so a failing iteration repeats on every run.
  std::mt19937 Random(20240611);
  // Header sizes, depths, small counts, and the limits of signed and unsigned 16- and 32-bit
  // fields.
  const std::uint32_t Interesting[] = {
      0,  1,  2,   3,   4,   8,   12,     16,     24,         32,         40,
      52, 56, 108, 124, 255, 256, 0x7FFF, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
  int Loaded = 0;
  for (int Iteration = 0; Iteration < 20000; ++Iteration) {
    std::vector<std::uint8_t> F = Seeds[Random() % Seeds.size()];
    int Mutations = 1 + static_cast<int>(Random() % 4);
    for (int M = 0; M < Mutations; ++M) {
      // Mostly the headers and colour table, where the checks live; sometimes anywhere.
      std::size_t Span = Random() % 4 == 0 ? F.size() : std::min<std::size_t>(F.size(), 140);
      std::size_t At = Random() % Span;
      // Five mutations: replace a byte, flip one bit, write an interesting value, truncate, or
      // insert a byte.
      switch (Random() % 5) {
        case 0:
          F[At] = static_cast<std::uint8_t>(Random());
          break;
        case 1:
          F[At] ^= static_cast<std::uint8_t>(1u << (Random() % 8));
          break;
        case 2: {
          std::uint32_t V = Interesting[Random() % std::size(Interesting)];
          for (int I = 0; I < 4 && At + I < F.size(); ++I)
            F[At + I] = static_cast<std::uint8_t>(V >> (8 * I));
          break;
        }
        case 3:
          // Truncation may empty the file; the check below then stops mutating, since Random() %
          // F.size() would divide by zero.
          F.resize(Random() % (F.size() + 1));
          break;
        default:
          F.insert(F.begin() + static_cast<std::ptrdiff_t>(At),
                   static_cast<std::uint8_t>(Random()));
          break;
      }
      if (F.empty()) break;
    }
    TBitmap Bitmap;
    try {
      Bitmap.LoadFromBytes(F.data(), F.size());
      ++Loaded;
      // Whatever loads is a consistent picture: every pixel can be asked for.
      for (int Y = 0; Y < Bitmap.Height(); ++Y) (void)Bitmap.PixelColor(Bitmap.Width() - 1, Y);
    } catch (const EInvalidGraphic&) {
    }
  }
  EXPECT_GT(Loaded, 0);
}

TEST(BitmapRead, APictureHoldsWhatTheBitmapReaderReadsOrTheSameRefusal) {
  // The picture reader decodes uncompressed indexed files itself, without TBitmap: it must
  // take and refuse exactly the files TBitmap does, with the same message after the file's
  // name, and give the same indices and colours. Seeds at every depth and padding width,
  // bottom-up and top-down, with full and short colour tables; then mutated at random.
  std::vector<std::vector<std::uint8_t>> Seeds;
  for (TPixelFormat Format : {pf1bit, pf4bit, pf8bit, pf24bit})
    for (int Width : PaddingWidths) {
      std::vector<std::uint8_t> File = Save(NoisyBitmap(Format, Width, 3, 11u * Width + Format));
      Seeds.push_back(File);
      // Height 3 negated in two's complement: byte 22 becomes ~3 + 1 = 0xFD, bytes 23 to 25 become
      // 0xFF, giving -3.
      File[25] = 0xFF;  // height -3: rows top-down
      for (int I = 22; I < 25; ++I) File[I] = static_cast<std::uint8_t>(~File[I] + (I == 22));
      Seeds.push_back(File);
      // A 24-bit seed has no colour table to shorten.
      if (Format == pf24bit) continue;
      // Back to the bottom-up copy pushed two entries earlier; with colours used at 2 and the full
      // table still stored, any index of 2 or more is past the table.
      File = Seeds[Seeds.size() - 2];
      File[46] = 2;  // "colours used": a 2-entry table, the rest of it left as it was
      Seeds.push_back(File);
    }
  std::mt19937 Random(20250117);
  int Loaded = 0, Refused = 0;
  for (int Iteration = 0; Iteration < 6000; ++Iteration) {
    std::vector<std::uint8_t> F = Seeds[Random() % Seeds.size()];
    const int Mutations = static_cast<int>(Random() % 3);  // some seeds go in whole
    for (int M = 0; M < Mutations && !F.empty(); ++M) {
      // Mutations stay in the first 70 bytes: the headers and the start of the colour table.
      const std::size_t At = Random() % std::min<std::size_t>(F.size(), 70);
      if (Random() % 4 == 0)
        F.resize(Random() % (F.size() + 1));
      else
        F[At] ^= static_cast<std::uint8_t>(1u << (Random() % 8));
    }
    const std::string What = "seed file mutated, iteration " + std::to_string(Iteration);
    std::string BitmapError, PictureError;
    TBitmap Bitmap;
    TPicture Picture;
    try {
      Bitmap.LoadFromBytes(F.data(), F.size());
    } catch (const EInvalidGraphic& Error) {
      // The name and colon that TBitmap's message lacks are added so the two strings compare
      // directly.
      BitmapError = std::string("p.bmp: ") + Error.what();
    }
    try {
      Picture = LoadPictureFromBytes(F.data(), F.size(), "p.bmp");
    } catch (const EInvalidGraphic& Error) {
      PictureError = Error.what();
    }
    // Both readers have already run, so input that is not a bitmap still has to load or be refused
    // without crashing; only the BM files are compared.
    if (F.size() < 2 || F[0] != 'B' || F[1] != 'M') continue;  // not a bitmap to either
    ASSERT_EQ(PictureError, BitmapError) << What;
    if (!BitmapError.empty()) {
      ++Refused;
      continue;
    }
    ++Loaded;
    ASSERT_EQ(Picture.Width, Bitmap.Width()) << What;
    ASSERT_EQ(Picture.Height, Bitmap.Height()) << What;
    ASSERT_EQ(Picture.Bits, Bitmap.BitsPerPixel()) << What;
    // Direct-colour pictures are compared only by size and depth.
    if (!Picture.Indexed()) continue;
    ASSERT_EQ(Picture.Colours.size(), Bitmap.Palette().size()) << What;
    for (std::size_t I = 0; I < Picture.Colours.size(); ++I) {
      const TPaletteEntry& E = Bitmap.Palette()[I];
      ASSERT_EQ(Picture.Colours[I], (TRGB{E.Red, E.Green, E.Blue})) << What << " colour " << I;
    }
    for (int Y = 0; Y < Bitmap.Height(); ++Y)
      for (int X = 0; X < Bitmap.Width(); ++X)
        ASSERT_EQ(Picture.Row(Y)[X], Bitmap.PixelIndex(X, Y))
            << What << " pixel (" << X << ", " << Y << ")";
  }
  // Both thresholds make sure the mutations reach accepted and refused files alike, so neither
  // comparison goes unused.
  EXPECT_GT(Loaded, 1000);
  EXPECT_GT(Refused, 100);
}
