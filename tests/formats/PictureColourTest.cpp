// Pictures in their palettes: PNG reading and writing, palette choice at extraction, colour
// mapping at insertion, and files that real editors save coming back exactly.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/core/BatchRun.h"
#include "formats/ColourMap.h"
#include "formats/ColourMapFile.h"
#include "formats/FormatHandlers.h"
#include "formats/ImageRecord.h"
#include "formats/PaletteMap.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"
#include "platform/Png.h"
#include "platform/Streams.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TBytes = std::vector<std::uint8_t>;

// Reads the whole file as text and copies its characters into a byte vector, so files can be
// compared byte for byte.
TBytes FileBytes(const std::string& Path) {
  std::string Text = ReadWholeFile(Path);
  return {Text.begin(), Text.end()};
}
// Writes the bytes through a char view, so the file holds exactly B and nothing is added or
// converted.
void WriteBytes(const std::string& Path, const TBytes& B) {
  WriteWholeFile(Path, std::string_view(reinterpret_cast<const char*>(B.data()), B.size()));
}

// ---------------------------------------------------------------------------------------------
// PNG codec

std::vector<TRGB> SomeColours(int Count, unsigned Seed) {
  // Seeding the generator makes each call repeatable: the same Count and Seed always give the same
  // colours, which lets a test build an expected table again.
  std::mt19937 Random(Seed);
  std::vector<TRGB> Colours(static_cast<std::size_t>(Count));
  for (TRGB& C : Colours)
    C = {static_cast<std::uint8_t>(Random()), static_cast<std::uint8_t>(Random()),
         static_cast<std::uint8_t>(Random())};
  return Colours;
}

// Covers both indexed depths with widths that are odd, a whole byte wide and a half byte past it,
// so that 4-bit rows ending in a lone high nibble are tested as well as full rows.
TEST(Png, IndexedRoundTripKeepsEveryIndexAndColour) {
  for (int Bits : {4, 8})
    for (int Width : {1, 4, 7, 8, 9, 15, 33, 256})
      for (int Height : {1, 3, 256}) {
        SCOPED_TRACE(std::to_string(Bits) + " bits, " + std::to_string(Width) + " x " +
                     std::to_string(Height));
        // Three spare bytes end each row so the encoder must step by Stride rather than by the
        // packed width; for 4 bits and width 9 that is (36 + 7) / 8 + 3 = 8 bytes.
        const std::size_t Stride = (static_cast<std::size_t>(Width) * Bits + 7) / 8 + 3;  // padded
        TBytes Rows(Stride * static_cast<std::size_t>(Height));
        // The seed comes from the size and depth, so each case gets its own pixels but the same
        // ones on every run.
        std::mt19937 Random(static_cast<unsigned>(Width * 1000 + Height + Bits));
        for (auto& B : Rows) B = static_cast<std::uint8_t>(Random());
        // The table has 1 << Bits entries, so every random index, even a full byte, is inside it.
        const std::vector<TRGB> Colours = SomeColours(1 << Bits, 7);
        const TBytes File = EncodeIndexedPng(Width, Height, Bits, Rows.data(), Stride, Colours);
        const TPicture P = LoadPictureFromBytes(File.data(), File.size(), "x.png");
        ASSERT_EQ(P.File, fkPng);
        ASSERT_TRUE(P.Indexed());
        ASSERT_EQ(P.Bits, Bits);
        ASSERT_EQ(P.Width, Width);
        ASSERT_EQ(P.Height, Height);
        ASSERT_EQ(P.Colours, Colours);
        for (int Y = 0; Y < Height; ++Y)
          for (int X = 0; X < Width; ++X) {
            // For 4 bits, two pixels share a byte; the even x is the high nibble and the odd x the
            // low one, which is the PNG order the encoder is given.
            const std::uint8_t B = Rows[Stride * Y + (Bits == 8 ? X : X / 2)];
            const unsigned Want = Bits == 8 ? B : (X & 1) ? B & 0x0F : B >> 4;
            ASSERT_EQ(P.Row(Y)[X], Want) << "pixel x " << X << ", y " << Y;
          }
      }
}

// Each call breaks one rule: a depth of 2, 17 colours at 4 bits, a width of 0, and an empty table.
TEST(Png, EncoderRefusesWhatNoIndexedPngHolds) {
  const TBytes Rows(256 * 256);
  EXPECT_THROW(EncodeIndexedPng(256, 256, 2, Rows.data(), 256, SomeColours(4, 1)), EFormatError);
  EXPECT_THROW(EncodeIndexedPng(256, 256, 4, Rows.data(), 128, SomeColours(17, 1)), EFormatError);
  EXPECT_THROW(EncodeIndexedPng(0, 256, 8, Rows.data(), 256, SomeColours(256, 1)), EFormatError);
  EXPECT_THROW(EncodeIndexedPng(16, 16, 8, Rows.data(), 16, {}), EFormatError);
}

// A CRC-32 as PNG chunks use it, to build damaged files that only fail the check we mean.
std::uint32_t Crc(const std::uint8_t* P, std::size_t N) {
  // The reflected CRC-32 of the PNG standard, over the chunk type and data: start at all ones,
  // shift out one bit at a time with polynomial 0xEDB88320, and invert at the end.
  std::uint32_t C = 0xFFFFFFFFu;
  for (std::size_t I = 0; I < N; ++I) {
    C ^= P[I];
    // 0u - (C & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only for a set bit, with no branch.
    for (int K = 0; K < 8; ++K) C = (C >> 1) ^ (0xEDB88320u & (0u - (C & 1)));
  }
  return ~C;
}
// Big-endian, as PNG lengths, sizes and CRCs are stored.
void PutBig32(TBytes& B, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<std::uint8_t>(V >> (24 - 8 * I));
}
// Rewrites IHDR (at offset 8 in every PNG) with another width and height, CRC made good.
TBytes WithSize(TBytes File, std::uint32_t Width, std::uint32_t Height) {
  // After the 8-byte signature come the IHDR length (4) and type (4), so width sits at 16 and
  // height at 20.
  PutBig32(File, 16, Width);
  PutBig32(File, 20, Height);
  // The CRC covers the type and the 13 data bytes (17 bytes from offset 12) and is stored right
  // after them at 29, so only the new size can be the reason for a refusal.
  PutBig32(File, 29, Crc(File.data() + 12, 17));
  return File;
}

TEST(Png, DamagedFilesAreRefusedWithTheirNameAndTheCheck) {
  const TBytes Rows(16 * 16, 3);
  const TBytes Good = EncodeIndexedPng(16, 16, 8, Rows.data(), 16, SomeColours(4, 2));
  struct TCase {
    const char* Fault;
    TBytes File;
    const char* Says;
  };
  TBytes BadCrc = Good;
  // Byte 20 is the high byte of the height; flipping one bit leaves the file well formed apart
  // from the IHDR CRC.
  BadCrc[20] ^= 1;
  // 60 bytes keep the signature and header but end partway through the file.
  TBytes Short(Good.begin(), Good.begin() + 60);
  const std::vector<TCase> Cases = {
      {"header CRC", BadCrc, "a.png: PNG image is not valid: "},
      {"cut short", Short, "a.png: PNG image is not valid: "},
      {"huge width", WithSize(Good, 100000, 16), "a.png: PNG image is not valid: "},
      {"zero height", WithSize(Good, 16, 0), "a.png: PNG image is not valid: "},
      // Index 3 is used, but the table has 4 entries; one of 2 leaves it out.
      {"index past PLTE",
       [] {
         const TBytes R(16 * 16, 3);
         return EncodeIndexedPng(16, 16, 8, R.data(), 16, SomeColours(3, 2));
       }(),
       "a.png: PNG image is not valid: pixel at x 0, y 0 has index 3, past its 3-colour table"},
      // The first stray pixel is named where it is, at either depth.
      {"8-bit index past PLTE within a row",
       [] {
         TBytes R(16 * 16, 1);
         // The first stray index in row order is at x 5, y 2 (7); the one at the start of row 3
         // (9) comes later and must not be the one named.
         R[16 * 2 + 5] = 7;
         R[16 * 3] = 9;
         return EncodeIndexedPng(16, 16, 8, R.data(), 16, SomeColours(4, 2));
       }(),
       "a.png: PNG image is not valid: pixel at x 5, y 2 has index 7, past its 4-colour table"},
      {"4-bit index past PLTE within a row",
       [] {
         TBytes R(8 * 16, 0x11);
         // 0x1C holds 1 for x 2 in the high nibble and 12 for x 3 in the low one, so the message
         // must name x 3 and index 12.
         R[8 * 1 + 1] = 0x1C;  // x 3, y 1: the right pixel of the pair, in the low nibble
         return EncodeIndexedPng(16, 16, 4, R.data(), 8, SomeColours(4, 2));
       }(),
       "a.png: PNG image is not valid: pixel at x 3, y 1 has index 12, past its 4-colour table"},
      {"no signature", TBytes{'G', 'I', 'F', '8'}, "a.png: neither a BMP nor a PNG picture"},
      {"damaged bitmap", TBytes{'B', 'M', 0, 0}, "a.png: Bitmap image is not valid"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Fault);
    try {
      LoadPictureFromBytes(C.File.data(), C.File.size(), "a.png");
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidGraphic& Error) {
      // rfind with position 0 returns 0 only when the message starts with Says; most cases check
      // only the prefix, and the rest of the text is left to the reader.
      EXPECT_EQ(std::string(Error.what()).rfind(C.Says, 0), 0u) << Error.what();
    }
  }
}

// Truncated and mutated copies of a valid PNG: each is read or refused with EInvalidGraphic,
// never anything else (the sanitizer build watches the memory).
TEST(Png, MutatedFilesNeverCrashTheReader) {
  TBytes Rows(32 * 20);
  // I * 7 % 16 keeps every byte below 16, so both nibbles are valid indices into the 16-colour
  // table.
  for (std::size_t I = 0; I < Rows.size(); ++I) Rows[I] = static_cast<std::uint8_t>(I * 7 % 16);
  const TBytes Good = EncodeIndexedPng(64, 20, 4, Rows.data(), 32, SomeColours(16, 3));
  std::mt19937 Random(99);
  int Read = 0, Refused = 0;
  for (int Round = 0; Round < 3000; ++Round) {
    TBytes File = Good;
    // While Round is below the file's length, the rounds cut the file to each length from 0 up;
    // the later rounds overwrite 1 to 4 random positions with random bytes.
    if (Round < static_cast<int>(Good.size())) {
      File.resize(static_cast<std::size_t>(Round));
    } else {
      for (int Flips = 1 + static_cast<int>(Random() % 4); Flips > 0; --Flips)
        File[Random() % File.size()] = static_cast<std::uint8_t>(Random());
    }
    try {
      const TPicture P = LoadPictureFromBytes(File.data(), File.size(), "m.png");
      ++Read;
      // A mutated file that is still read must not give an index outside its own table.
      for (std::uint8_t Index : P.Pixels) ASSERT_LT(Index, P.Colours.size());
    } catch (const EInvalidGraphic&) {
      ++Refused;
    }
  }
  // The truncated copies make sure that refusals really happen, so a reader that accepted
  // everything would fail here.
  EXPECT_GT(Refused, 0);
}

TEST(Png, DirectColourFilesAreReadAsRGB) {
  // A 2 x 1 RGB picture and a 2 x 1 16-bit grey one, encoded by hand (stored deflate blocks).
  auto Chunk = [](TBytes& File, const char* Type, const TBytes& Data) {
    // A chunk is a big-endian length, the 4-byte type, the data, and a CRC over type and data
    // only, hence the offset of 4 past the length.
    TBytes C(4, 0);
    PutBig32(C, 0, static_cast<std::uint32_t>(Data.size()));
    C.insert(C.end(), Type, Type + 4);
    C.insert(C.end(), Data.begin(), Data.end());
    TBytes Sum(4);
    PutBig32(Sum, 0, Crc(C.data() + 4, C.size() - 4));
    C.insert(C.end(), Sum.begin(), Sum.end());
    File.insert(File.end(), C.begin(), C.end());
  };
  auto Png = [&](std::uint8_t Depth, std::uint8_t Type, const TBytes& Row) {
    TBytes File = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    TBytes Header(13, 0);
    // Every hand-built picture is 2 pixels wide and 1 high.
    PutBig32(Header, 0, 2);
    PutBig32(Header, 4, 1);
    Header[8] = Depth;
    Header[9] = Type;
    Chunk(File, "IHDR", Header);
    // Each scanline starts with a filter byte; 0 means the bytes follow unfiltered.
    TBytes Raw = {0};  // filter type none
    Raw.insert(Raw.end(), Row.begin(), Row.end());
    // zlib: header, one stored block, Adler-32.
    TBytes Z = {0x78, 0x01,
                0x01, static_cast<std::uint8_t>(Raw.size()),
                0,    static_cast<std::uint8_t>(~Raw.size()),
                0xFF};
    // After the zlib header comes a final stored block whose length and its complement are
    // little-endian pairs: a high byte of 0 and of 0xFF. That holds here because Raw is at most 9
    // bytes.
    Z.insert(Z.end(), Raw.begin(), Raw.end());
    std::uint32_t A = 1, B = 0;
    // Adler-32 over the uncompressed bytes: A sums the bytes from 1, B sums the running A, both
    // modulo 65521, stored as B << 16 | A.
    for (std::uint8_t V : Raw) A = (A + V) % 65521, B = (B + A) % 65521;
    TBytes Adler(4);
    PutBig32(Adler, 0, B << 16 | A);
    Z.insert(Z.end(), Adler.begin(), Adler.end());
    Chunk(File, "IDAT", Z);
    Chunk(File, "IEND", {});
    return File;
  };
  struct TCase {
    const char* Name;
    TBytes File;
    TPictureKind Kind;
    TBytes Rgb;
  };
  // In the expected pixels RGBA drops its alpha; 16-bit grey keeps the high byte of each sample
  // (0x1111 gives 0x11, 0xEE00 gives 0xEE); and 4-bit grey 0x1F, pixels 1 and 15, scales by 17 to
  // 17 and 255.
  const std::vector<TCase> Cases = {
      {"RGB 8", Png(8, 2, {1, 2, 3, 250, 251, 252}), pkTrueColour, {1, 2, 3, 250, 251, 252}},
      {"RGBA 8, alpha ignored",
       Png(8, 6, {1, 2, 3, 0, 9, 8, 7, 128}),
       pkTrueColour,
       {1, 2, 3, 9, 8, 7}},
      {"grey 16",
       Png(16, 0, {0x11, 0x11, 0xEE, 0x00}),
       pkGrey,
       {0x11, 0x11, 0x11, 0xEE, 0xEE, 0xEE}},
      {"grey 4 (17 x i)", Png(4, 0, {0x1F}), pkGrey, {17, 17, 17, 255, 255, 255}},
  };
  // Each case is checked for the kind of picture read and its pixels, three bytes per pixel.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const TPicture P = LoadPictureFromBytes(C.File.data(), C.File.size(), "d.png");
    EXPECT_EQ(P.Kind, C.Kind);
    EXPECT_EQ(P.Pixels, C.Rgb);
  }
}

// ---------------------------------------------------------------------------------------------
// Palette choice

TEST(PaletteChoice, OptionAndMapLines) {
  struct TCase {
    const char* Text;
    TPaletteRef For4, For8;
    const char* Error;  // non-empty: the message
  };
  // In these cases "256:10" reads as 10 but "256:0010" as 16, and "16:F" as 15; an empty option
  // chooses no palette for either depth.
  const std::vector<TCase> Cases = {
      {"", {}, {}, ""},
      {"16:3", {16, 3}, {}, ""},
      {"256:000A", {}, {256, 10}, ""},
      {"256:0010", {}, {256, 16}, ""},  // four digits: the hex of the .act name
      {"256:10,16:F", {16, 15}, {256, 10}, ""},
      {"16:1,16:2", {}, {}, "Invalid palette \"16:1,16:2\": the 16-colour half is given twice"},
      {"32:1", {}, {}, "Invalid palette \"32:1\": the kind before \":\" is 16 or 256"},
      {"256", {}, {}, "Invalid palette \"256\": write it as 16:N or 256:N"},
      {"256:x", {}, {}, "Invalid palette \"256:x\": \"x\" is not a record number"},
      {"256:", {}, {}, "Invalid palette \"256:\": \"\" is not a record number"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    try {
      // A case with an empty Error must parse; a case that throws must give exactly its message.
      const TPaletteDefaults D = ParsePaletteOption(C.Text);
      EXPECT_STREQ(C.Error, "");
      EXPECT_EQ(D.For4, C.For4);
      EXPECT_EQ(D.For8, C.For8);
    } catch (const EFormatError& Error) {
      EXPECT_EQ(std::string(Error.what()), C.Error);
    }
  }

  const TPaletteMap Map =
      ParsePaletteMap("# menu\r\n\r\n0003 256:1\r\n  000A\t16:0002  \r\n", "m.palettes");
  ASSERT_EQ(Map.Lines.size(), 2u);
  EXPECT_EQ(Map.Lines[0].Image, 3u);
  EXPECT_EQ(Map.Lines[0].Palette, (TPaletteRef{256, 1}));
  EXPECT_EQ(Map.Lines[0].Line, 3);
  EXPECT_EQ(Map.Lines[1].Image, 10u);
  EXPECT_EQ(Map.Lines[1].Palette, (TPaletteRef{16, 2}));

  // Messages name the file and the 1-based line, counting comment lines; image "1" and "0001" are
  // the same image, so the third text repeats it.
  const std::vector<std::pair<const char*, const char*>> Wrong = {
      {"0003\n",
       "m.palettes line 1: \"0003\" needs an image number, a blank and a palette (0003 256:1)"},
      {"# c\nzz 16:1\n",
       "m.palettes line 2: \"zz\" is not an image number (hexadecimal, as in menu_0003.bmp)"},
      {"1 16:1\n\n0001 256:2\n", "m.palettes line 3: image 0001 already has a palette on line 1"},
      {"1 64:1\n",
       "m.palettes line 1: Invalid palette \"64:1\": the kind before \":\" is 16 or 256"},
  };
  for (const auto& [Text, Says] : Wrong) {
    SCOPED_TRACE(Text);
    try {
      ParsePaletteMap(Text, "m.palettes");
      ADD_FAILURE() << "accepted";
    } catch (const EFormatError& Error) {
      EXPECT_EQ(std::string(Error.what()), Says);
    }
  }
  // Written maps read back the same, whatever the record numbers: one of four decimal digits
  // would be read back as the hexadecimal of an .act name.
  TTempDir Dir;
  // The records cross the points where a decimal number reaches four digits and where it passes 16
  // bits; the kind alternates on the record's lowest bit.
  TPaletteMap Many = Map;
  std::uint32_t Image = 0x20;
  for (std::uint32_t Record : {9u, 10u, 999u, 1000u, 4095u, 0xFFFFu, 0x10000u, 0xFFFFFFFFu})
    Many.Lines.push_back({Image++, {Record % 2 ? 16 : 256, Record}, 0});
  WritePaletteMap(Dir.Path("w.palettes"), Many);
  const TPaletteMap Again = ReadPaletteMap(Dir.Path("w.palettes"));
  ASSERT_EQ(Again.Lines.size(), Many.Lines.size());
  for (std::size_t I = 0; I < Many.Lines.size(); ++I) {
    EXPECT_EQ(Again.Lines[I].Image, Many.Lines[I].Image) << "line " << I;
    EXPECT_EQ(Again.Lines[I].Palette, Many.Lines[I].Palette)
        << "record " << Many.Lines[I].Palette.Record << " read back as "
        << Again.Lines[I].Palette.Record;
  }
}

// The pack holds 16-colour records 0 and 1, 256-colour record 0, and three images whose row sizes
// make images 0 and 2 4-bit and image 1 8-bit.
TEST(PaletteChoice, RecordsThatDoNotExist) {
  TImagePackHeader Header;
  Header.Palette16Count = 2;
  Header.Palette256Count = 1;
  Header.ImageCount = 3;
  const std::vector<std::size_t> Rows = {RowSize4, RowSize8, RowSize4};
  TPaletteMap Map{"m.palettes", {{2, {256, 0}, 4}}};
  // Image 0 takes 16:1 from the option; image 1 is 8-bit and the option gives no 256-colour part,
  // so it gets none; the map line gives the 4-bit image 2 a 256-colour palette.
  const auto Got = ResolveImagePalettes(Header, Rows, ParsePaletteOption("16:1"), &Map);
  EXPECT_EQ(Got, (std::vector<TPaletteRef>{{16, 1}, {}, {256, 0}}));

  struct TCase {
    const char* Option;
    TPaletteMap Map;
    const char* Says;
  };
  // Records are numbered from 0, so record 2 is past a pack of 2; each message shows the record in
  // four hex digits too, and a map error names the map line rather than the option.
  const std::vector<TCase> Cases = {
      {"16:2",
       {},
       "--palette: 16-colour palette record 2 (0002) does not exist (the pack holds 2)"},
      {"256:0001",
       {},
       "--palette: 256-colour palette record 1 (0001) does not exist (the pack holds 1)"},
      {"",
       {"m.palettes", {{1, {256, 5}, 7}}},
       "m.palettes line 7: 256-colour palette record 5 (0005) does not exist (the pack holds 1)"},
      {"",
       {"m.palettes", {{3, {16, 0}, 2}}},
       "m.palettes line 2: image 0003 does not exist (the pack holds 3 images)"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Says);
    try {
      ResolveImagePalettes(Header, Rows, ParsePaletteOption(C.Option), &C.Map);
      ADD_FAILURE() << "accepted";
    } catch (const EFormatError& Error) {
      EXPECT_EQ(std::string(Error.what()), C.Says);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Colour mapping, on pictures of a few pixels

TPicture Indexed(int Bits, std::vector<TRGB> Colours, int Width, TBytes Indices) {
  // One index byte per pixel at either depth; the height follows from the pixel count, so Indices
  // must be a multiple of Width.
  TPicture P;
  P.Kind = pkIndexed;
  P.Bits = Bits;
  P.Width = Width;
  P.Height = static_cast<int>(Indices.size()) / Width;
  P.Colours = std::move(Colours);
  P.Pixels = std::move(Indices);
  return P;
}
// Direct pictures keep three bytes per pixel in red, green, blue order, and Bits is set to 24 for
// both true colour and grey.
TPicture Direct(TPictureKind Kind, int Width, std::vector<TRGB> Pixels) {
  TPicture P;
  P.Kind = Kind;
  P.Bits = 24;
  P.Width = Width;
  P.Height = static_cast<int>(Pixels.size()) / Width;
  for (const TRGB& C : Pixels) P.Pixels.insert(P.Pixels.end(), {C.Red, C.Green, C.Blue});
  return P;
}

TEST(ColourMapping, EveryRule) {
  const TRGB K{0, 0, 0}, R{255, 0, 0}, G{0, 255, 0}, B{0, 0, 255}, W{255, 255, 255},
      Pink{0xFF, 0x00, 0xA0};
  // 16 entries: red, green, blue, then black at 3 and at 5 .. 15, white at 4.
  std::vector<TRGB> Table(16, K);
  Table[0] = R, Table[1] = G, Table[2] = B, Table[4] = W;
  std::vector<TRGB> Reordered = Table;
  // Blue goes to 0 and red to 2, so the same indices show different colours.
  std::swap(Reordered[0], Reordered[2]);  // blue at 0, red at 2
  struct TCase {
    const char* Rule;
    TPicture Picture;
    TBytes Current;  // the record's indices, 4 x 1
    TMapOutcome Outcome;
    TBytes Indices;
  };
  // Each case maps 4 pixels in one row against Table, with Current standing for what the record
  // holds now; the comments of the cases that follow work through their results.
  const std::vector<TCase> Cases = {
      {"own table: indices as saved",
       Indexed(4, Table, 4, {0, 1, 2, 9}),
       {9, 9, 9, 9},
       mmIndices,
       {0, 1, 2, 9}},
      {"only the used entries must match",
       Indexed(4,
               [&] {
                 auto T = Table;
                 T[7] = Pink;
                 return T;
               }(),
               4, {0, 1, 2, 9}),
       {0, 0, 0, 0},
       mmIndices,
       {0, 1, 2, 9}},
      {"reordered table: by colour",
       Indexed(4, Reordered, 4, {0, 1, 2, 4}),
       {0, 0, 0, 0},
       mmMapped,
       {2, 1, 0, 4}},
      {"other colours in a full table: indices as they are",
       Indexed(4,
               [&] {
                 std::vector<TRGB> T = {Pink, G, B, W};
                 T.resize(16, Pink);
                 return T;
               }(),
               4, {0, 1, 2, 3}),
       {0, 0, 0, 0},
       mmIndicesTableDiffers,
       {0, 1, 2, 3}},
      // A table shorter than the depth holds is the editor's renumbering: by colour, and a
      // colour outside is refused rather than its index taken.
      {"shortened table: by colour",
       Indexed(4, {W, R, B}, 4, {0, 1, 2, 1}),
       {0, 0, 0, 0},
       mmMapped,
       {4, 0, 2, 0}},
      {"shortened table with a colour outside: refused",
       Indexed(4, {Pink, R, G}, 4, {1, 0, 2, 0}),
       {0, 0, 0, 0},
       mmRefused,
       {}},
      {"8-bit save of a 4-bit picture",
       Indexed(8, Reordered, 4, {2, 0, 1, 4}),
       {0, 0, 0, 0},
       mmMapped,
       {0, 2, 1, 4}},
      {"true colour", Direct(pkTrueColour, 4, {W, R, G, B}), {0, 0, 0, 0}, mmMapped, {4, 0, 1, 2}},
      {"grey", Direct(pkGrey, 4, {W, K, W, K}), {0, 0, 0, 0}, mmMapped, {4, 3, 4, 3}},
      // Black is entry 3 and 5 .. 15: the record's index wins when it is one of them.
      {"shared colour: the record's index",
       Direct(pkTrueColour, 4, {K, K, K, K}),
       {7, 15, 0, 3},
       mmMapped,
       {7, 15, 3, 3}},
      {"shared colour through a table",
       Indexed(8, {K, R}, 4, {0, 0, 1, 0}),
       {12, 2, 0, 4},
       mmMapped,
       {12, 3, 0, 3}},
      {"a colour outside: refused",
       Direct(pkTrueColour, 4, {R, Pink, G, Pink}),
       {0, 0, 0, 0},
       mmRefused,
       {}},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Rule);
    // Every case maps against the same 16-entry Table at width 4 and height 1.
    const TMapResult M = MapToIndices(C.Picture, Table, C.Current.data(), 4, 1);
    EXPECT_EQ(M.Outcome, C.Outcome);
    EXPECT_EQ(M.Indices, C.Indices);
    // Both refused cases put Pink at x 1 and 3, so count, first x, colour name and positions are
    // the same for both.
    if (C.Outcome == mmRefused) {
      EXPECT_EQ(M.Outside, 2u);
      EXPECT_EQ(M.FirstX, 1);
      EXPECT_EQ(ColourName(M.FirstColour), "#FF00A0");
      EXPECT_EQ(M.OutsideAt, (std::vector<std::uint32_t>{1, 3}));
    }
  }
}

TEST(ColourMapping, TheLookupHoldsEveryColourOfAFullTable) {
  // 256 distinct colours that share hash neighbourhoods (same low bytes).
  std::vector<TRGB> Table(256);
  // Only the red byte differs, so the 256 keys agree in their low bytes and any collisions in the
  // table must be resolved.
  for (int I = 0; I < 256; ++I) Table[I] = {static_cast<std::uint8_t>(I), 7, 7};
  const TColourLookup Lookup(Table);
  for (int I = 0; I < 256; ++I)
    ASSERT_EQ(Lookup.Find(TColourLookup::Key(static_cast<std::uint8_t>(I), 7, 7), 0), I) << I;
  // A colour one step off in blue is absent, and Find returns -1.
  EXPECT_EQ(Lookup.Find(TColourLookup::Key(0, 7, 8), 0), -1);
}

// ---------------------------------------------------------------------------------------------
// Extraction and insertion through the handlers

void Put32(TBytes& B, std::size_t At, std::uint32_t V) {
  // Little-endian, as the pack's header words are written, unlike the big-endian PNG fields.
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<std::uint8_t>(V >> (8 * I));
}

// A pack with two 16-colour and two 256-colour palettes and the images of Depths. Palette
// 16:0 is 16 distinct colours; 256:1 repeats 40 colours (shared entries everywhere) and ends
// in black; image pixels are random.
struct TColourPack {
  TTempDir Dir;
  std::string Depths;
  std::string List;
  TBytes Pack;
  std::int64_t ImageOffset = 0;

  // Builds the pack in memory and on disk: a 32-byte header, 16-colour palettes at 32, 256-colour
  // palettes at 160, then the records; palette entries are four bytes, red, green, blue and a
  // filler 0xAA.
  explicit TColourPack(std::string D, unsigned Seed = 5) : Depths(std::move(D)) {
    std::mt19937 Random(Seed);
    Pack.assign(32, 0);
    auto Entry = [&](std::uint8_t R, std::uint8_t G, std::uint8_t B) {
      Pack.insert(Pack.end(), {R, G, B, 0xAA});
    };
    for (int P = 0; P < 2; ++P)
      for (int I = 0; I < 16; ++I)
        Entry(static_cast<std::uint8_t>(I * 16 + P), static_cast<std::uint8_t>(200 - I), 9);
    for (int I = 0; I < 256; ++I)  // 256:0, stored interleaved (the reader undoes it)
      Entry(static_cast<std::uint8_t>(I), static_cast<std::uint8_t>(255 - I),
            static_cast<std::uint8_t>(I * 3));
    for (int I = 0; I < 256; ++I)  // 256:1
      if (I >= 240)
        Entry(0, 0, 0);
      else
        Entry(static_cast<std::uint8_t>(I % 40 * 6), static_cast<std::uint8_t>(I % 40), 100);
    // Records follow the palettes directly; an 8-bit record is 65536 bytes (256 x 256) and a 4-bit
    // one 32768.
    ImageOffset = static_cast<std::int64_t>(Pack.size());
    for (char Depth : Depths)
      for (int I = 0; I < (Depth == '8' ? 65536 : 32768); ++I)
        Pack.push_back(static_cast<std::uint8_t>(Random()));
    // The header words: the two palette counts, the image count, then the offsets of the 16-colour
    // palettes, the 256-colour palettes and the records.
    Put32(Pack, 0, 2);
    Put32(Pack, 4, 2);
    Put32(Pack, 8, static_cast<std::uint32_t>(Depths.size()));
    Put32(Pack, 16, 32);
    Put32(Pack, 20, 32 + 128);
    Put32(Pack, 24, static_cast<std::uint32_t>(ImageOffset));
    WriteBytes(Dir.Path("menu.pak"), Pack);
    // The image list names the pack and then one line per record with its depth, CRLF ended.
    std::string Text = Dir.Path("menu.pak") + "\r\n";
    for (char Depth : Depths) Text += std::string(1, Depth) + "\r\n";
    List = Dir.Path("menu.irl");
    WriteWholeFile(List, Text);
    ForceDirectories(Dir.Path("out"));
  }
  // Record K's bytes as the pack holds them now.
  TBytes Record(std::size_t K) const {
    // Reads the pack from disk, so it shows what a replay has written, and steps past the records
    // before K by their depths.
    const TBytes Now = FileBytes(Dir.Path("menu.pak"));
    std::int64_t At = ImageOffset;
    for (std::size_t I = 0; I < K; ++I) At += Depths[I] == '8' ? 65536 : 32768;
    return TBytes(Now.begin() + At, Now.begin() + At + (Depths[K] == '8' ? 65536 : 32768));
  }
  std::string Out(const std::string& Name) const { return Dir.Path("out/" + Name); }
};

class PictureRun : public ::testing::Test {
 protected:
  TRecordingView View;
  TRunContext Run{View};

  // Extraction writes into out, taking the pictures from the image list.
  void Extract(TColourPack& P) {
    View.ChosenDir = P.Dir.Path("out");
    TSourceList Sources;
    Sources.SourceFormat = sfImageList;
    Sources.Entries = {P.List};
    TBatchRun(Run).Execute(Sources);
  }
  // Replay reads back what the extraction's result.log names and puts the edited pictures into the
  // pack.
  void Replay(TColourPack& P) {
    View.ChosenDir = P.Dir.Path("out");
    TSourceList Logs;
    Logs.SourceFormat = sfLog;
    Logs.Entries = {P.Out("result.log")};
    TBatchRun(Run).Execute(Logs);
  }
};

TEST_F(PictureRun, PalettesColourThePicturesAndKeepTheirIndices) {
  for (TImageFormat Format : {ifBmp, ifPng}) {
    SCOPED_TRACE(Format == ifPng ? "png" : "bmp");
    // The map gives image 1 the 16-colour record 1 and image 2 the 256-colour record 0; the option
    // covers images 0 (16:0) and 3 (256:1).
    TColourPack P("4848");
    WriteWholeFile(P.List + ".palettes", "# own palettes\n0001 16:1\n0002 256:0\n");
    Run.Options.ImageFormat = Format;
    Run.Options.Palette = "256:1,16:0";
    Extract(P);
    const std::string Ext = Format == ifPng ? ".png" : ".bmp";
    TStringList Log;
    Log.LoadFromFile(P.Out("result.log"));
    // Four pictures give six log lines: two before the picture paths, which start at index 2.
    ASSERT_EQ(Log.Count(), 6);
    EXPECT_EQ(Log.Get(2), P.Out("menu_0000" + Ext));

    const TBytes Pack = FileBytes(P.Dir.Path("menu.pak"));
    // The .act files say which colours each picture must carry.
    auto Act = [&](const std::string& Name, int Entries) {
      const TBytes A = FileBytes(P.Out(Name));
      std::vector<TRGB> C;
      for (int I = 0; I < Entries; ++I) C.push_back({A[3 * I], A[3 * I + 1], A[3 * I + 2]});
      return C;
    };
    // Each picture's table comes from the .act of its palette; image 2 takes only the first 16
    // entries of 256:0.
    const std::vector<std::vector<TRGB>> Want = {
        Act("menu16_0000.act", 16), Act("menu256_0001.act", 256), Act("menu256_0000.act", 16),
        Act("menu256_0001.act", 256)};
    // The .act of the 16-colour record 1 is read as 256 entries, which is the table the 8-bit
    // image 1 carries.
    const std::vector<TRGB> Sixteen1 = Act("menu16_0001.act", 256);
    std::int64_t At = P.ImageOffset;
    for (std::size_t K = 0; K < 4; ++K) {
      SCOPED_TRACE("image " + std::to_string(K));
      const TPicture Pic = LoadPicture(Log.Get(static_cast<int>(K) + 2));
      const bool Eight = P.Depths[K] == '8';
      ASSERT_EQ(Pic.Bits, Eight ? 8 : 4);
      // Image 1 is 8-bit with the 16-colour record 1 padded with black.
      EXPECT_EQ(Pic.Colours, K == 1 ? Sixteen1 : Want[K]);
      // All 65536 pixels must hold the pack's indices; in the pack a 4-bit byte keeps the even
      // pixel in the low nibble.
      for (int I = 0; I < 65536; ++I) {
        const std::uint8_t B = Pack[static_cast<std::size_t>(At) + (Eight ? I : I / 2)];
        const unsigned Index = Eight ? B : (I & 1) ? B >> 4 : B & 0x0F;
        ASSERT_EQ(Pic.Pixels[static_cast<std::size_t>(I)], Index) << "pixel " << I;
      }
      At += Eight ? 65536 : 32768;
    }
    // Unedited files go back without a change or a word.
    View.Results.clear();
    // The pictures are untouched, so the pack must stay byte for byte the same and the only result
    // line says nothing was put back.
    Replay(P);
    EXPECT_EQ(FileBytes(P.Dir.Path("menu.pak")), Pack);
    EXPECT_EQ(View.Results, std::vector<std::string>{"Nothing was put back: no image or "
                                                     "translation line was changed."});
    EXPECT_EQ(Run.Refusals, 0);
  }
}

TEST_F(PictureRun, AWrongMapStopsBeforeAnythingIsWritten) {
  TColourPack P("48");
  Run.Options.PaletteMap = P.Dir.Path("my.palettes");
  // The pack holds images 0 and 1 only, so image 0002 on the map's second line does not exist.
  WriteWholeFile(Run.Options.PaletteMap, "0001 256:1\n0002 256:1\n");
  Run.OutputDir = P.Dir.Path("out");
  try {
    ExtractImageList(Run, P.List);
    ADD_FAILURE() << "accepted";
  } catch (const EFormatError& Error) {
    EXPECT_EQ(
        std::string(Error.what()),
        Run.Options.PaletteMap + " line 2: image 0002 does not exist (the pack holds 2 images)");
  }
  // The map is checked before any picture is written, so out is still empty.
  EXPECT_TRUE(fs::is_empty(P.Dir.Path("out")));
}

TEST_F(PictureRun, DefaultExtractionLeavesNoColourFileBehind) {
  TColourPack P("4");
  Run.Options.Palette = "16:1";
  Extract(P);
  // A palette run leaves a colour file under out.
  EXPECT_TRUE(FileExists(P.Out(".brindlecast/menu.colours")));
  const TBytes Painted = FileBytes(P.Out("menu_0000.bmp"));
  Run.Options.Palette.clear();
  // The second run uses no palette, so it must remove that file and write grey tables.
  Extract(P);  // grey again: the tables of the palette run must not outlive it
  EXPECT_FALSE(FileExists(P.Out(".brindlecast/menu.colours")));
  const TBytes Grey = FileBytes(P.Out("menu_0000.bmp"));
  // Only the colour table differs (file header 14, info header 40, then 16 x 4 bytes).
  ASSERT_EQ(Grey.size(), Painted.size());
  // 54 bytes of headers and the 64-byte colour table are skipped; the pixel data must be equal
  // because the indices do not depend on the palette.
  EXPECT_TRUE(std::equal(Grey.begin() + 54 + 64, Grey.end(), Painted.begin() + 54 + 64));
  // Byte 54 + 60 is the first byte of colour entry 15, which is 255 in the grey table.
  EXPECT_EQ(Grey[54 + 4 * 15], 255);
}

// Each edit of image 0 (8-bit, palette 256:1 with shared entries) as a different kind of file.
TEST_F(PictureRun, InsertionFromWhateverTheEditorSaved) {
  // Image 0 is 8-bit with 256:1, where 40 colours repeat, so the edited colour is held by several
  // entries.
  TColourPack P("84");
  Run.Options.Palette = "256:1";
  Extract(P);
  const TBytes Before = P.Record(0);
  const TPicture Extracted = LoadPicture(P.Out("menu_0000.bmp"));
  const std::vector<TRGB> Colours = Extracted.Colours;
  // The edit: row 5 becomes entry 7's colour (one in 40 entries shares it).
  TBytes Indices = Extracted.Pixels;
  // The edit sets row 5 to index 7.
  for (int X = 0; X < 256; ++X) Indices[5 * 256 + X] = 7;
  TBytes Expected = Indices;
  for (int X = 0; X < 256; ++X) {
    const std::uint8_t Now = Before[5 * 256 + X];
    // Where the record already holds an index of the same colour as entry 7, mapping by colour
    // keeps that index rather than 7.
    if (Colours[Now] == Colours[7]) Expected[5 * 256 + X] = Now;  // the record's own index wins
  }
  auto AsRgb = [&](const TBytes& I) {
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(256, 256);
    for (int Y = 0; Y < 256; ++Y) {
      std::uint8_t* Row = B.ScanLine(Y);
      for (int X = 0; X < 256; ++X) {
        const TRGB& C = Colours[I[256 * Y + X]];
        // 24-bit BMP rows store blue, green, red, which is why the channels are written in
        // reverse.
        Row[3 * X] = C.Blue, Row[3 * X + 1] = C.Green, Row[3 * X + 2] = C.Red;
      }
    }
    return B;
  };
  struct TCase {
    const char* Name;
    std::function<void(const std::string& Path)> Save;
    bool Refused;
    std::string Says;      // the results line
    bool ByColour = true;  // false: the indices as saved go in
  };
  const std::vector<TCase> Cases = {
      {"24-bit BMP", [&](const std::string& Path) { AsRgb(Indices).SaveToFile(Path); }, false,
       "menu_0000.bmp: true-colour picture mapped to its 256 colour indices"},
      {"PNG beside the missing BMP",
       [&](const std::string& Path) {
         // With the BMP removed, replay must find the PNG of the same name beside it; its table is
         // the extraction's, so the indices go in as saved.
         fs::remove(Path);
         SaveIndexedPng(P.Out("menu_0000.png"), 256, 256, 8, Indices.data(), 256, Colours);
       },
       false, "menu_0000.bmp not found; menu_0000.png beside it used instead", false},
      {"24-bit with a stray colour",
       [&](const std::string& Path) {
         TBitmap B = AsRgb(Indices);
         // The stray pixel at x 12, y 40 gets blue 0xA0, green 0, red 0xFF, which the message
         // names as #FF00A0.
         B.ScanLine(40)[3 * 12] = 0xA0, B.ScanLine(40)[3 * 12 + 1] = 0,
                            B.ScanLine(40)[3 * 12 + 2] = 0xFF;
         B.SaveToFile(Path);
       },
       true,
       "menu_0000.bmp: 1 pixel has a colour outside its palette (first at x 12, y 40: "
       "#FF00A0); left unchanged; save it as an indexed picture with 256 colours, or in the "
       "colours "
       "of its palette"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Every case starts from the unedited pack and a fresh extraction, so no earlier case's files
    // or writes carry over.
    fs::remove(P.Out("menu_0000.png"));
    WriteBytes(P.Dir.Path("menu.pak"), P.Pack);
    Extract(P);  // back to the unedited pictures
    C.Save(P.Out("menu_0000.bmp"));
    Replay(P);
    const TBytes After = P.Record(0);
    if (C.Refused) {
      // A refused picture leaves its record as it was and counts one refusal.
      EXPECT_EQ(After, Before);
      EXPECT_EQ(Run.Refusals, 1);
    } else {
      EXPECT_EQ(Run.Refusals, 0);
      const TBytes& Want = C.ByColour ? Expected : Indices;
      for (std::size_t I = 0; I < After.size(); ++I)
        ASSERT_EQ(After[I], Want[I]) << "pixel x " << I % 256 << ", y " << I / 256;
    }
    ASSERT_FALSE(View.Results.empty());
    EXPECT_EQ(View.Results.front(), C.Says);
    // A new pack built with the same depths and default seed holds the original record 1, so
    // record 1 must not change.
    EXPECT_EQ(P.Record(1), TColourPack(P.Depths).Record(1)) << "image 1 is not edited";
  }
}

// ---------------------------------------------------------------------------------------------
// Real programs: files they open and files they save

std::string RunCommand(const std::string& Command, int& Status) {
  // Runs the command with stderr folded into stdout; Status is its exit code, or -1 when the pipe
  // cannot open or the process does not exit normally.
  std::string Output;
  FILE* Pipe = ::popen((Command + " 2>&1").c_str(), "r");
  if (!Pipe) {
    Status = -1;
    return Output;
  }
  char Buffer[4096];
  for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
    Output.append(Buffer, N);
  const int Raw = ::pclose(Pipe);
  Status = WIFEXITED(Raw) ? WEXITSTATUS(Raw) : -1;
  return Output;
}

// A Python with Pillow, or empty.
std::string FindPillow() {
  // The first interpreter that can import PIL.Image is used.
  for (const char* Python : {"/usr/bin/python3", "python3"}) {
    int Status = 0;
    RunCommand(std::string(Python) + " -c 'import PIL.Image'", Status);
    if (Status == 0) return Python;
  }
  return {};
}
// The first candidate whose version line names Maker, or empty. The version is checked
// because a "convert" on the path may be GraphicsMagick's compatibility link or a stand-in
// that only knows a few conversions.
std::string FindProgram(std::initializer_list<const char*> Candidates, const std::string& Maker) {
  for (const char* Program : Candidates) {
    int Status = 0;
    // Both the exit status and the maker's name in the output must agree before a candidate is
    // taken.
    const std::string Version = RunCommand(std::string(Program) + " -version", Status);
    if (Status == 0 && Version.find(Maker) != std::string::npos) return Program;
  }
  return {};
}
// ImageMagick 6 installs convert, ImageMagick 7 magick.
std::string FindConvert() {
  return FindProgram({"/usr/bin/convert", "magick", "convert"}, "ImageMagick");
}
std::string FindGraphicsMagick() {
  const std::string Gm = FindProgram({"/usr/bin/gm", "gm"}, "GraphicsMagick");
  // The gm program needs its convert subcommand, so the name is appended only when gm was found.
  return Gm.empty() ? Gm : Gm + " convert";
}

TEST_F(PictureRun, PillowReadsOurPngsWithTheirIndices) {
  // Without Pillow the test is skipped, not failed.
  const std::string Python = FindPillow();
  if (Python.empty()) GTEST_SKIP() << "no python3 with Pillow";
  TColourPack P("48");
  Run.Options.ImageFormat = ifPng;
  Run.Options.Palette = "16:0,256:0";
  Extract(P);
  for (const char* Name : {"menu_0000.png", "menu_0001.png"}) {
    SCOPED_TRACE(Name);
    const TPicture Ours = LoadPicture(P.Out(Name));
    int Status = 0;
    // Pillow prints the mode, the indices as hex, and its palette cut to our table's length, so
    // padding Pillow adds is not compared.
    const std::string Out =
        RunCommand(Python +
                       " -c 'import sys, PIL.Image as I; p = I.open(sys.argv[1]); p.load(); "
                       "sys.stdout.write(p.mode + \" \" + bytes(p.getdata()).hex() + \" \" + "
                       "bytes(p.getpalette()[:3 * " +
                       std::to_string(Ours.Colours.size()) + "]).hex())' " + P.Out(Name),
                   Status);
    ASSERT_EQ(Status, 0) << Out;
    std::string Indices, Table;
    char Hex[3];
    for (std::uint8_t I : Ours.Pixels) std::snprintf(Hex, 3, "%02x", I), Indices += Hex;
    for (const TRGB& C : Ours.Colours)
      for (std::uint8_t V : {C.Red, C.Green, C.Blue})
        std::snprintf(Hex, 3, "%02x", V), Table += Hex;
    // "P" is Pillow's palette mode: Pillow must see an indexed picture with our indices and our
    // colours.
    EXPECT_EQ(Out, "P " + Indices + " " + Table);
  }
}

// Extraction, a real program rewrites every picture, replay: the pack comes back byte for byte.
TEST_F(PictureRun, FilesSavedByImageProgramsComeBackExactly) {
  const std::string Python = FindPillow(), Convert = FindConvert(), Gm = FindGraphicsMagick();
  struct TCase {
    const char* Name;
    TImageFormat Format;
    const char* Palette;
    std::string Command;         // {in} is the picture's path, read and written over
    // A reference to one of the three found program strings, so a missing program leaves it empty
    // and the case is skipped.
    const std::string& Program;  // empty: not installed, the case is skipped
  };
  auto Pil = [&](const std::string& Code) {
    // The picture's path reaches the script as sys.argv[1], and each snippet saves over the same
    // file.
    return Python + " -c 'import sys, PIL.Image as I; p = I.open(sys.argv[1]); " + Code + "' {in}";
  };
  const std::vector<TCase> Cases = {
      {"Pillow RGB PNG", ifPng, "16:0,256:1", Pil("p.convert(\"RGB\").save(sys.argv[1])"), Python},
      {"Pillow RGB BMP", ifBmp, "16:1,256:0", Pil("p.convert(\"RGB\").save(sys.argv[1], \"BMP\")"),
       Python},
      {"Pillow grey PNG of grey pictures", ifPng, "", Pil("p.convert(\"L\").save(sys.argv[1])"),
       Python},
      {"Pillow 8-bit BMP of 4-bit pictures", ifBmp, "16:0,256:1",
       Pil("p.convert(\"P\").save(sys.argv[1])"), Python},
      {"Pillow reversed palette PNG", ifPng, "16:0,256:0",
       Pil("n = len(p.getpalette()) // 3; p.remap_palette(list(range(n))[::-1]).save(sys.argv[1])"),
       Python},
      // quantize() builds a table of its own order from the colours it finds.
      {"Pillow quantize() PNG", ifPng, "16:1,256:1",
       Pil("p.convert(\"RGB\").quantize(256, method=I.Quantize.MEDIANCUT, dither=I.Dither.NONE)"
           ".save(sys.argv[1])"),
       Python},
      {"ImageMagick 24-bit BMP", ifBmp, "16:0,256:1", Convert + " {in} -type TrueColor BMP3:{in}",
       Convert},
      // Through true colour first, so that ImageMagick builds a table of its own order (at 8
      // bits a channel: it reads a 4-bit picture as 4 bits a channel). Its quantizer merges
      // near colours (of a full 256-colour picture, or black and 0, 0, 1), so the 8-bit ones
      // use 41 colours far apart.
      {"ImageMagick palette BMP", ifBmp, "16:1,256:1",
       Convert + " {in} -depth 8 PPM:- | " + Convert + " - -type Palette BMP3:{in}", Convert},
      {"ImageMagick palette PNG", ifPng, "16:0,256:1", Convert + " {in} -type Palette PNG8:{in}",
       Convert},
      {"ImageMagick RGB PNG", ifPng, "", Convert + " {in} -type TrueColor PNG24:{in}", Convert},
      {"ImageMagick grey PNG", ifPng, "", Convert + " {in} -type Grayscale PNG:{in}", Convert},
      {"GraphicsMagick 24-bit BMP", ifBmp, "16:1,256:0", Gm + " {in} -type TrueColor BMP3:{in}",
       Gm},
      // GraphicsMagick writes an indexed BMP run-length encoded, with a table of its own order.
      {"GraphicsMagick palette BMP", ifBmp, "16:0,256:1",
       Gm + " {in} -depth 8 PPM:- | " + Gm + " - -type Palette BMP3:{in}", Gm},
      {"GraphicsMagick palette PNG", ifPng, "16:1,256:1",
       Gm + " {in} -depth 8 PPM:- | " + Gm + " - -type Palette PNG8:{in}", Gm},
      {"GraphicsMagick grey PNG", ifPng, "", Gm + " {in} -type Grayscale PNG:{in}", Gm},
  };
  // Each case extracts a fresh pack with depths 4884 and seed 11, has the program rewrite every
  // picture in the log, then replays.
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    if (C.Program.empty()) {
      std::printf("skipped %s: program missing\n", C.Name);
      continue;
    }
    TColourPack P("4884", 11);
    Run.Options.ImageFormat = C.Format;
    Run.Options.Palette = C.Palette;
    Extract(P);
    TStringList Log;
    Log.LoadFromFile(P.Out("result.log"));
    for (int L = 2; L < Log.Count(); ++L) {
      std::string Command = C.Command;
      // Every {in} is replaced, since a command may read and write the same path.
      for (std::size_t At; (At = Command.find("{in}")) != std::string::npos;)
        Command.replace(At, 4, Log.Get(L));
      int Status = 0;
      const std::string Out = RunCommand(Command, Status);
      ASSERT_EQ(Status, 0) << Command << "\n" << Out;
    }
    View.Results.clear();
    Replay(P);
    EXPECT_EQ(Run.Refusals, 0);
    // The program really changed the files: at least one picture had to be mapped back.
    EXPECT_TRUE(std::any_of(View.Results.begin(), View.Results.end(), [](const std::string& L) {
      return L.find(" mapped to its ") != std::string::npos;
    }));
    const TBytes After = FileBytes(P.Dir.Path("menu.pak"));
    ASSERT_EQ(After.size(), P.Pack.size());
    // The whole pack must come back byte for byte; a failure names the first differing byte and
    // the first result line.
    for (std::size_t I = 0; I < After.size(); ++I)
      ASSERT_EQ(After[I], P.Pack[I])
          << "pack byte " << I
          << "; results: " << (View.Results.empty() ? "" : View.Results.front());
  }
}

// GIMP in batch mode, one start for every picture of three extractions (it takes seconds to
// start): Image > Mode > RGB and Export as PNG; Export again as BMP of the indexed picture; and
// Mode > RGB then Mode > Indexed, which builds a colour table of its own order.
TEST_F(PictureRun, FilesSavedByGimpInBatchModeComeBackExactly) {
  // The console GIMP is found by its version line, and the test is skipped when it is missing.
  const std::string Gimp =
      FindProgram({"/usr/bin/gimp-console", "gimp-console"}, "GNU Image Manipulation Program");
  if (Gimp.empty()) GTEST_SKIP() << "GIMP is not installed";
  struct TCase {
    const char* Name;
    TImageFormat Format;
    const char* Palette;
    const char* Procedure;  // a Script-Fu procedure of the picture's path
    bool Mapped;            // false: GIMP keeps the table, the indices go in as saved
  };
  const std::vector<TCase> Cases = {
      {"RGB PNG", ifPng, "16:0,256:1", "rgb-png", true},
      {"indexed BMP", ifBmp, "16:1,256:0", "indexed-bmp", false},
      {"Mode > Indexed BMP", ifBmp, "16:1,256:1", "reindexed-bmp", true},
  };
  // One Script-Fu program defines a procedure per case and then calls it for every picture, so
  // GIMP starts only once.
  std::string Script =
      "(begin"
      " (define (load path) (car (gimp-file-load RUN-NONINTERACTIVE path path)))"
      " (define (layer img) (car (gimp-image-get-active-drawable img)))"
      " (define (rgb-png path) (let ((img (load path))) (gimp-image-convert-rgb img)"
      "   (file-png-save RUN-NONINTERACTIVE img (layer img) path path 0 9 0 0 0 0 0)))"
      " (define (indexed-bmp path) (let ((img (load path)))"
      "   (file-bmp-save RUN-NONINTERACTIVE img (layer img) path path)))"
      " (define (reindexed-bmp path) (let ((img (load path))) (gimp-image-convert-rgb img)"
      "   (gimp-image-convert-indexed img 0 0 256 FALSE TRUE \"\")"
      "   (file-bmp-save RUN-NONINTERACTIVE img (layer img) path path)))";
  // The packs are kept until replay, since each holds the temporary folder with its pictures.
  std::vector<std::unique_ptr<TColourPack>> Packs;
  for (const TCase& C : Cases) {
    Packs.push_back(std::make_unique<TColourPack>("4884", 11));
    Run.Options.ImageFormat = C.Format;
    Run.Options.Palette = C.Palette;
    Extract(*Packs.back());
    TStringList Log;
    Log.LoadFromFile(Packs.back()->Out("result.log"));
    for (int L = 2; L < Log.Count(); ++L)
      Script += std::string(" (") + C.Procedure + " \"" + Log.Get(L) + "\")";
  }
  Script += ")";
  // A home of its own, so the test neither reads nor changes the user's GIMP settings.
  TTempDir Home;
  int Status = 0;
  // The batch runs with a temporary HOME and no input; a second batch quits GIMP.
  const std::string Out = RunCommand("HOME=" + Home.Path() + " " + Gimp + " -i -d -f -b '" +
                                         Script + "' -b '(gimp-quit 0)' </dev/null",
                                     Status);
  ASSERT_EQ(Status, 0) << Out;
  // An exit status of 0 is not enough: any Script-Fu execution error in the output fails the test.
  ASSERT_EQ(Out.find("execution error"), std::string::npos) << Out;

  for (std::size_t I = 0; I < Cases.size(); ++I) {
    SCOPED_TRACE(Cases[I].Name);
    TColourPack& P = *Packs[I];
    View.Results.clear();
    Replay(P);
    EXPECT_EQ(Run.Refusals, 0);
    // Whether a mapping happened must match the case: the indexed BMP keeps GIMP's table, so its
    // indices go in as saved.
    EXPECT_EQ(std::any_of(View.Results.begin(), View.Results.end(),
                          [](const std::string& L) {
                            return L.find(" mapped to its ") != std::string::npos;
                          }),
              Cases[I].Mapped)
        << (View.Results.empty() ? "" : View.Results.front());
    EXPECT_EQ(FileBytes(P.Dir.Path("menu.pak")), P.Pack);
  }
}

}  // namespace

namespace {

TEST(PictureCli, OptionsAndTheExitStatusOfARefusal) {
  int Status = 0;
  // BRINDLECAST_CLI names the command-line program to run.
  const std::string Cli = BRINDLECAST_CLI;
  for (const char* Wrong : {"--image-format gif", "--palette 32:1", "--palette"}) {
    const std::string Out = RunCommand(Cli + " extract " + Wrong + " a.irl", Status);
    // A bad format, a bad palette kind and a missing palette value each end with exit status 2.
    EXPECT_EQ(Status, 2) << Wrong << ": " << Out;
  }
  TColourPack P("8");
  RunCommand(
      Cli + " extract --image-format png --palette 256:1 -o " + P.Dir.Path("out") + " " + P.List,
      Status);
  ASSERT_EQ(Status, 0);
  const std::string Png = P.Out("menu_0000.png");
  ASSERT_TRUE(FileExists(Png));
  // A 24-bit picture in colours of no palette, under the .png name (read by its content).
  TBitmap Stray;
  Stray.SetPixelFormat(pf24bit);
  Stray.SetSize(256, 256);
  // The first byte of row 3 is blue in BMP order, so the pixel at x 0, y 3 is #00004D.
  Stray.ScanLine(3)[0] = 77;
  Stray.SaveToFile(Png);
  const std::string Out = RunCommand(Cli + " replay " + P.Out("result.log"), Status);
  // A refused picture makes replay exit with 1, and the pack stays as it was.
  EXPECT_EQ(Status, 1) << Out;
  // Black is in the palette (entries 240 and up); the one blue pixel is not.
  EXPECT_NE(Out.find("menu_0000.png: 1 pixel has a colour outside its palette "
                     "(first at x 0, y 3: #00004D); left unchanged"),
            std::string::npos)
      << Out;
  EXPECT_EQ(FileBytes(P.Dir.Path("menu.pak")), P.Pack);
}

// What ImageMagick makes of a 4-bit picture that uses four of its 16 colours, and pictures of
// other sizes, each replayed through the command line: the exit status, the results line and
// the record the pack then holds.
TEST(PictureCli, EditedPicturesAgainstThePictureRules) {
  const std::string Convert = FindConvert(), Cli = BRINDLECAST_CLI;
  if (Convert.empty()) GTEST_SKIP() << "ImageMagick is not installed";
  // Indices 0, 3, 5 and 9 only: ImageMagick then writes a table of the colours in use.
  auto Index = [](int X, int Y) {
    // 8 x 8 blocks cycle through indices 0, 3, 5 and 9, so a picture uses only four of its 16
    // colours.
    static const std::uint8_t Used[4] = {0, 3, 5, 9};
    return Used[(X / 8 + Y / 8) % 4];
  };
  auto Drawn = [&](const char* Colour) {
    // The rectangle from 0,0 to 40,40 takes both corners, 41 x 41 = 1681 pixels, the count the
    // first case expects.
    return Convert + " {in} +antialias -fill '" + Colour + "' -draw 'rectangle 0,0 40,40' ";
  };
  struct TCase {
    const char* Name;
    std::string Command;  // over {in}, the extracted menu_0000.png, written over it
    int Status;
    std::string Says;
    bool Painted;  // the record takes index 7 ({seven}, its colour) at x, y 0 .. 40
  };
  const std::string Sized = "; the game's pictures are 256 x 256: ";
  const std::vector<TCase> Cases = {
      {"a shortened table with a stray red", Drawn("#FF0000") + "{in}", 1,
       "menu_0000.png: 1681 pixels have colours outside its palette (first at x 0, y 0: "
       "#FF0000); left unchanged",
       false},
      {"a shortened table in the palette's colours", Drawn("{seven}") + "{in}", 0,
       "menu_0000.png: picture with a reordered colour table mapped to its 16 colour indices",
       true},
      {"scaled 2x", Convert + " {in} -scale 200% {in}", 1,
       "menu_0000.png is 512 x 512" + Sized + "scale it back to 256 x 256; left unchanged", false},
      {"300 rows", Convert + " {in} -background black -extent 256x300 {in}", 1,
       "menu_0000.png is 256 x 300" + Sized + "crop or scale it to 256 x 256; left unchanged",
       false},
      {"300 columns", Convert + " {in} -background black -extent 300x256 {in}", 1,
       "menu_0000.png is 300 x 256" + Sized + "crop or scale it to 256 x 256; left unchanged",
       false},
      {"200 rows", Drawn("{seven}") + "-crop 256x200+0+0 +repage {in}", 0,
       "menu_0000.png is 200 rows high: rows 0-199 went in, rows 200-255 kept their old content",
       true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TColourPack P("48");
    for (int Y = 0; Y < 256; ++Y)
      for (int X = 0; X < 256; X += 2)
        P.Pack[static_cast<std::size_t>(P.ImageOffset + Y * 128 + X / 2)] =
            static_cast<std::uint8_t>(Index(X, Y) | Index(X + 1, Y) << 4);
    WriteBytes(P.Dir.Path("menu.pak"), P.Pack);
    int Status = 0;
    std::string Out = RunCommand(Cli + " extract --image-format png --palette 16:0 -o " +
                                     P.Dir.Path("out") + " " + P.List,
                                 Status);
    ASSERT_EQ(Status, 0) << Out;
    std::string Command = C.Command;
    for (std::size_t At; (At = Command.find("{in}")) != std::string::npos;)
      Command.replace(At, 4, P.Out("menu_0000.png"));
    for (std::size_t At; (At = Command.find("{seven}")) != std::string::npos;)
      Command.replace(At, 7, ColourName(LoadPicture(P.Out("menu_0000.png")).Colours.at(7)));
    Out = RunCommand(Command, Status);
    ASSERT_EQ(Status, 0) << Command << "\n" << Out;

    Out = RunCommand(Cli + " replay " + P.Out("result.log"), Status);
    EXPECT_EQ(Status, C.Status) << Out;
    EXPECT_NE(Out.find(C.Says), std::string::npos) << Out;
    const TBytes After = P.Record(0);
    for (int Y = 0; Y < 256; ++Y)
      for (int X = 0; X < 256; ++X) {
        const unsigned Byte = After[static_cast<std::size_t>(Y * 128 + X / 2)];
        const unsigned Got = X % 2 == 0 ? Byte & 0x0F : Byte >> 4;
        // A painted case expects index 7 in the 41 x 41 square and the block pattern elsewhere,
        // including the rows a 200-row picture leaves untouched.
        const unsigned Want = C.Painted && X <= 40 && Y <= 40 ? 7 : Index(X, Y);
        ASSERT_EQ(Got, Want) << "pixel x " << X << ", y " << Y << "\n" << Out;
      }
    // A freshly built pack of depths 48 has the same original record 1, which the edit must not
    // change.
    EXPECT_EQ(P.Record(1), TColourPack("48").Record(1)) << "image 1 is not edited";
  }
}

}  // namespace
