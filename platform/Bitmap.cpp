#include "platform/Bitmap.h"

// Windows bitmap file layout (all fields little-endian):
//
//   File header, 14 bytes:
//     0  2  "BM"
//     2  4  file size (writers often get it wrong; we only refuse one past the end of the data)
//     6  4  reserved
//     10 4  offset of the pixel data from the start of the file
//   Info header, its size first:
//     12 bytes (OS/2 core): width and height as unsigned 16-bit, planes, bits per pixel;
//       the colour table follows with 3-byte entries (blue, green, red).
//     40 bytes (Windows): width, height (signed 32-bit; negative height = rows top-down),
//       planes (1), bits per pixel, compression (0 none, 1 RLE8, 2 RLE4, 3 bit fields), image
//       size, horizontal and vertical resolution (pixels per metre), colours used, colours
//       important. With bit fields, the red, green and blue masks follow the header.
//     52, 56, 108, 124 bytes: the 40-byte header followed by the masks (red, green, blue,
//       alpha) and colour-space data, which we do not need.
//   Colour table: "colours used" entries of 4 bytes (blue, green, red, 0); 0 means 2^bits for
//     indexed pictures.
//   Pixel data at the offset: rows bottom-up (unless the height is negative), each padded to
//     a multiple of 4 bytes; or an RLE stream (always bottom-up).

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "platform/Errors.h"
#include "platform/Picture.h"

namespace {

constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;
// Max pixel bytes of a picture we make or read: filters out absurd sizes before allocating.
constexpr std::uint64_t MaxPixelBytes = std::uint64_t(256) << 20;
// Max resolution we believe (1,000,000 pixels per metre is 25,400 dpi): larger values only
// occur in damaged headers.
constexpr std::int64_t MaxResolution = 1000000;

enum TCompression : std::uint32_t {
  bcRGB = 0,        // uncompressed
  bcRLE8 = 1,       // run-length encoded, 8 bits per pixel
  bcRLE4 = 2,       // run-length encoded, 4 bits per pixel
  bcBitFields = 3,  // uncompressed 16 or 32 bits with colour masks
};

int FormatBits(TPixelFormat Format) {
  switch (Format) {
    case pf1bit:
      return 1;
    case pf4bit:
      return 4;
    case pf8bit:
      return 8;
    case pf15bit:
    case pf16bit:
      return 16;
    case pf24bit:
      return 24;
    case pf32bit:
      return 32;
  }
  return 24;
}

std::uint64_t StrideFor(std::uint64_t Width, int Bits) { return (Width * Bits + 31) / 32 * 4; }

std::uint16_t Get16(const std::uint8_t* P) { return static_cast<std::uint16_t>(P[0] | P[1] << 8); }
std::uint32_t Get32(const std::uint8_t* P) {
  return std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8 | std::uint32_t(P[2]) << 16 |
         std::uint32_t(P[3]) << 24;
}
void Put16(std::uint8_t* P, std::uint32_t V) {
  P[0] = static_cast<std::uint8_t>(V);
  P[1] = static_cast<std::uint8_t>(V >> 8);
}
void Put32(std::uint8_t* P, std::uint32_t V) {
  Put16(P, V);
  Put16(P + 2, V >> 16);
}

// A mask must be one run of set bits inside the pixel.
bool ValidMask(std::uint32_t Mask, int Bits) {
  if (Mask == 0) return false;
  if (Bits < 32 && (Mask >> Bits) != 0) return false;
  std::uint32_t Shifted = Mask >> std::countr_zero(Mask);
  return (Shifted & (Shifted + 1)) == 0;
}

std::uint8_t ScaleField(std::uint32_t Pixel, std::uint32_t Mask) {
  if (Mask == 0) return 0;
  int Shift = std::countr_zero(Mask);
  std::uint64_t Max = Mask >> Shift;
  std::uint64_t Value = (Pixel & Mask) >> Shift;
  return static_cast<std::uint8_t>((Value * 255 + Max / 2) / Max);
}

void SetIndex(std::uint8_t* Row, int Bits, int X, unsigned Index) {
  if (Bits == 8) {
    Row[X] = static_cast<std::uint8_t>(Index);
  } else {  // 4 bits: left pixel in the high nibble
    std::uint8_t& B = Row[X / 2];
    B = (X & 1) ? static_cast<std::uint8_t>((B & 0xF0) | (Index & 0x0F))
                : static_cast<std::uint8_t>((B & 0x0F) | (Index & 0x0F) << 4);
  }
}

// The parsed headers of a file, checked before anything is allocated.
struct THeader {
  std::int64_t Width = 0, Height = 0;
  bool TopDown = false;
  int Bits = 0;
  std::uint32_t Compression = bcRGB;
  std::uint32_t Masks[3] = {0, 0, 0};
  std::size_t PixelOffset = 0;
  std::size_t ImageSize = 0;
  TPalette Colours;
};

// Every refusal keeps the words callers and users know and adds the check that failed, with
// the values found: "Bitmap image is not valid: 2 colour planes, 1 expected".
[[noreturn]] void Invalid(const std::string& Why) {
  throw EInvalidGraphic(EInvalidGraphic().what() + std::string(": ") + Why);
}

template <typename T>
std::string Str(T Value) {
  return std::to_string(Value);
}

std::string Hex(std::uint32_t Value, int Digits = 8) {
  char Text[16];
  std::snprintf(Text, sizeof Text, "0x%0*X", Digits, static_cast<unsigned>(Value));
  return Text;
}

std::string BytesText(std::uint64_t Count) {
  return Str(Count) + (Count == 1 ? " byte" : " bytes");
}

const char* const MaskNames[] = {"red", "green", "blue"};

// A scan line asked for must be one of the picture's rows.
void CheckRow(int Row, int Height) {
  if (Row < 0 || Row >= Height)
    Invalid("row " + Str(Row) + " asked for, outside its " + Str(Height) + " rows");
}

THeader ParseHeader(const std::uint8_t* Data, std::size_t Size) {
  THeader H;
  if (Size < FileHeaderSize + 12)
    Invalid("the file is " + BytesText(Size) + ", shorter than the smallest headers (" +
            Str(FileHeaderSize + 12) + " bytes)");
  if (Data[0] != 'B' || Data[1] != 'M')
    Invalid("it begins with the bytes " + Hex(Data[0], 2) + " " + Hex(Data[1], 2) + ", not \"BM\"");
  std::uint32_t FileSize = Get32(Data + 2);
  if (FileSize > Size)  // a file cut short, or a damaged header
    Invalid("the header gives a file size of " + BytesText(FileSize) + ", but the file is " +
            BytesText(Size));
  H.PixelOffset = Get32(Data + 10);
  std::uint32_t HeaderSize = Get32(Data + 14);
  bool Core = HeaderSize == 12;
  if (!Core && HeaderSize != 40 && HeaderSize != 52 && HeaderSize != 56 && HeaderSize != 108 &&
      HeaderSize != 124)
    Invalid("an info header of " + BytesText(HeaderSize) +
            " is not supported (12, 40, 52, 56, 108 or 124)");
  if (Size < FileHeaderSize + HeaderSize)
    Invalid("the " + Str(HeaderSize) + "-byte info header runs past the end of the file (" +
            BytesText(Size) + ")");
  const std::uint8_t* Info = Data + FileHeaderSize;
  std::uint32_t ColoursUsed = 0;
  std::size_t TableStart = FileHeaderSize + HeaderSize;
  if (Core) {
    H.Width = Get16(Info + 4);
    H.Height = Get16(Info + 6);
    if (Get16(Info + 8) != 1)
      Invalid(Str(Get16(Info + 8)) + " colour planes in the OS/2 header, 1 expected");
    H.Bits = Get16(Info + 10);
    if (H.Bits != 1 && H.Bits != 4 && H.Bits != 8 && H.Bits != 24)
      Invalid(Str(H.Bits) + " bits per pixel in the OS/2 header, not 1, 4, 8 or 24");
  } else {
    H.Width = static_cast<std::int32_t>(Get32(Info + 4));
    H.Height = static_cast<std::int32_t>(Get32(Info + 8));
    if (Get16(Info + 12) != 1) Invalid(Str(Get16(Info + 12)) + " colour planes, 1 expected");
    H.Bits = Get16(Info + 14);
    H.Compression = Get32(Info + 16);
    H.ImageSize = Get32(Info + 20);
    std::int64_t XRes = static_cast<std::int32_t>(Get32(Info + 24));
    std::int64_t YRes = static_cast<std::int32_t>(Get32(Info + 28));
    ColoursUsed = Get32(Info + 32);
    if (std::abs(XRes) > MaxResolution || std::abs(YRes) > MaxResolution)
      Invalid("a resolution of " + Str(XRes) + " x " + Str(YRes) + " pixels per metre, more than " +
              Str(MaxResolution));
    if (H.Bits != 1 && H.Bits != 4 && H.Bits != 8 && H.Bits != 16 && H.Bits != 24 && H.Bits != 32)
      Invalid(Str(H.Bits) + " bits per pixel, not 1, 4, 8, 16, 24 or 32");
    if (H.ImageSize > Size)
      Invalid("the header gives an image size of " + BytesText(H.ImageSize) +
              ", more than the whole file (" + BytesText(Size) + ")");
    switch (H.Compression) {
      case bcRGB:
        break;
      case bcRLE8:
        if (H.Bits != 8) Invalid("RLE8 compression at " + Str(H.Bits) + " bits per pixel, not 8");
        break;
      case bcRLE4:
        if (H.Bits != 4) Invalid("RLE4 compression at " + Str(H.Bits) + " bits per pixel, not 4");
        break;
      case bcBitFields:
        if (H.Bits != 16 && H.Bits != 32)
          Invalid("bit-field compression at " + Str(H.Bits) + " bits per pixel, not 16 or 32");
        if (HeaderSize == 40) {  // the masks follow the header
          if (Size < TableStart + 12)
            Invalid("the colour masks after the header run past the end of the file (" +
                    BytesText(Size) + ")");
          for (int I = 0; I < 3; ++I) H.Masks[I] = Get32(Data + TableStart + 4 * I);
          TableStart += 12;
        } else {
          for (int I = 0; I < 3; ++I) H.Masks[I] = Get32(Info + 40 + 4 * I);
        }
        for (int I = 0; I < 3; ++I)
          if (!ValidMask(H.Masks[I], H.Bits))
            Invalid("the " + std::string(MaskNames[I]) + " mask " + Hex(H.Masks[I]) +
                    " is not one run of bits within " + Str(H.Bits) + " bits");
        for (int I = 0; I < 3; ++I)
          for (int J = I + 1; J < 3; ++J)
            if (H.Masks[I] & H.Masks[J])
              Invalid("the " + std::string(MaskNames[I]) + " mask " + Hex(H.Masks[I]) +
                      " and the " + MaskNames[J] + " mask " + Hex(H.Masks[J]) + " overlap");
        break;
      default:  // JPEG, PNG, alpha bit fields, Huffman and the rest
        Invalid("compression " + Str(H.Compression) + " is not supported");
    }
  }
  if (H.Compression == bcRGB && H.Bits == 16) {
    H.Masks[0] = 0x7C00, H.Masks[1] = 0x03E0, H.Masks[2] = 0x001F;
  } else if (H.Compression == bcRGB && H.Bits == 32) {
    H.Masks[0] = 0xFF0000, H.Masks[1] = 0xFF00, H.Masks[2] = 0xFF;
  }

  if (H.Width <= 0) Invalid(Str(H.Width) + " pixels wide");
  if (H.Height == 0) Invalid("0 pixels high");
  // Its top-down height would not fit in 32 bits.
  if (H.Height == std::numeric_limits<std::int32_t>::min())
    Invalid("a height of " + Str(H.Height) + " rows, which has no top-down counterpart");
  if (H.Height < 0) {
    H.TopDown = true;
    H.Height = -H.Height;
  }
  // RLE streams are laid out bottom-up only.
  if (H.TopDown && (H.Compression == bcRLE8 || H.Compression == bcRLE4))
    Invalid("an RLE picture stored top-down (height -" + Str(H.Height) + ")");
  const std::uint64_t PixelBytes =
      StrideFor(static_cast<std::uint64_t>(H.Width), H.Bits) * static_cast<std::uint64_t>(H.Height);
  if (PixelBytes > MaxPixelBytes)
    Invalid(Str(H.Width) + " x " + Str(H.Height) + " pixels at " + Str(H.Bits) +
            " bits per pixel take " + BytesText(PixelBytes) +
            ", more than the largest picture read (" + BytesText(MaxPixelBytes) + ")");

  // Colour table.
  std::size_t EntrySize = Core ? 3 : 4;
  if (H.PixelOffset < TableStart)
    Invalid("the pixel data starts at byte " + Str(H.PixelOffset) +
            ", inside the headers, which end at byte " + Str(TableStart));
  if (H.PixelOffset > Size)
    Invalid("the pixel data starts at byte " + Str(H.PixelOffset) + ", past the end of the file (" +
            BytesText(Size) + ")");
  std::size_t Room = (H.PixelOffset - TableStart) / EntrySize;
  std::size_t Count;
  if (H.Bits <= 8) {
    std::size_t Full = std::size_t(1) << H.Bits;
    if (ColoursUsed > Full)
      Invalid("the colour table holds " + Str(ColoursUsed) + " entries, at most " + Str(Full) +
              " for " + Str(H.Bits) + " bits per pixel");
    Count = ColoursUsed == 0 ? Full : ColoursUsed;
    // Core headers carry no count: the table fills the room up to the pixel data.
    if (Core) Count = std::min(Count, Room);
  } else {
    // A table beside direct colours names no pixel's colour: it only has to fit.
    if (ColoursUsed > Room)
      Invalid("a colour table of " + Str(ColoursUsed) + " entries beside " + Str(H.Bits) +
              "-bit colours, but room for " + Str(Room) + " before the pixel data");
    Count = 0;
  }
  if (Count > Room)
    Invalid("the colour table of " + Str(Count) + " entries runs into the pixel data at byte " +
            Str(H.PixelOffset) + " (room for " + Str(Room) + ")");
  H.Colours.resize(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const std::uint8_t* E = Data + TableStart + I * EntrySize;
    H.Colours[I] = {E[2], E[1], E[0], 0};
  }
  return H;
}

// Decodes an RLE8 or RLE4 stream into Rows (top row first, Stride apart, zeroed). Runs that
// leave the picture, indices of Limit or more (past the colour table) and streams that end
// without their end-of-bitmap code are refused. Checking the indices here, as they are
// written, costs nothing for the pixels a stream never reaches: a small file may describe a
// large picture of which it fills only a few rows.
void DecodeRLE(const THeader& H, const std::uint8_t* In, std::size_t Length, std::uint8_t* Rows,
               std::size_t Stride, unsigned Limit) {
  const std::int64_t Width = H.Width, Height = H.Height;
  std::int64_t X = 0, Y = 0;  // Y counts from the bottom row
  std::size_t P = 0;
  // Where the stream is, for messages: the byte of the file and the pixel, counted as the
  // stream counts rows (from the bottom).
  auto At = [&](std::size_t Code) {
    return " (byte " + Str(H.PixelOffset + Code) + ", x " + Str(X) + ", row " + Str(Y) +
           " from the bottom)";
  };
  auto Row = [&](std::size_t Code, const char* What) -> std::uint8_t* {
    if (Y >= Height)
      Invalid(std::string(What) + " above the picture's " + Str(Height) + " rows" + At(Code));
    return Rows + static_cast<std::size_t>(Height - 1 - Y) * Stride;
  };
  const bool Four = H.Compression == bcRLE4;
  const char* const Kind = Four ? "RLE4" : "RLE8";
  while (true) {
    if (P + 2 > Length)
      Invalid(std::string("the ") + Kind + " data ends at byte " + Str(H.PixelOffset + Length) +
              " without an end-of-bitmap code");
    const std::size_t Code = P;
    unsigned Count = In[P], Value = In[P + 1];
    P += 2;
    if (Count > 0) {
      if (X + Count > Width)
        Invalid("a run of " + Str(Count) + " pixels passes the right edge at " + Str(Width) +
                At(Code));
      std::uint8_t* R = Row(Code, "a run");
      const unsigned First = Four ? Value >> 4 : Value, Second = Four ? Value & 0x0F : Value;
      if (First >= Limit || (Count > 1 && Second >= Limit))
        Invalid("a run of index " + Str(First >= Limit ? First : Second) + ", past the " +
                Str(Limit) + "-colour table" + At(Code));
      for (unsigned I = 0; I < Count; ++I, ++X)
        SetIndex(R, H.Bits, static_cast<int>(X), (I & 1) ? Second : First);
      continue;
    }
    if (Value == 0) {  // end of line
      X = 0;
      ++Y;
    } else if (Value == 1) {  // end of bitmap
      return;
    } else if (Value == 2) {  // delta: move right and up
      if (P + 2 > Length) Invalid("a delta cut short by the end of the data" + At(Code));
      const unsigned Right = In[P], Up = In[P + 1];
      X += Right;
      Y += Up;
      P += 2;
      if (X > Width)
        Invalid("a delta of " + Str(Right) + " pixels right passes the right edge at " +
                Str(Width) + At(Code));
      if (Y >= Height)
        Invalid("a delta of " + Str(Up) + " rows up leaves the picture's " + Str(Height) + " rows" +
                At(Code));
    } else {  // absolute run of Value pixels, padded to a whole 16-bit word
      std::size_t Bytes = Four ? (Value + 1) / 2 : Value;
      if (P + Bytes > Length)
        Invalid("an absolute run of " + Str(Value) + " pixels cut short by the end of the data" +
                At(Code));
      if (X + Value > Width)
        Invalid("an absolute run of " + Str(Value) + " pixels passes the right edge at " +
                Str(Width) + At(Code));
      std::uint8_t* R = Row(Code, "an absolute run");
      for (unsigned I = 0; I < Value; ++I, ++X) {
        unsigned Index = Four ? ((I & 1) ? In[P + I / 2] & 0x0F : In[P + I / 2] >> 4) : In[P + I];
        if (Index >= Limit)
          Invalid("an absolute run holds index " + Str(Index) + ", past the " + Str(Limit) +
                  "-colour table" + At(Code));
        SetIndex(R, H.Bits, static_cast<int>(X), Index);
      }
      P += (Bytes + 1) & ~std::size_t(1);
    }
  }
}

// Every pixel of row Y (top first, as stored in the picture) must name an entry of a colour
// table of Limit entries.
void CheckIndices(const THeader& H, const std::uint8_t* Row, std::size_t Y, unsigned Limit) {
  for (std::int64_t X = 0; X < H.Width; ++X) {
    unsigned Index = H.Bits == 8   ? Row[X]
                     : H.Bits == 4 ? ((X & 1) ? Row[X / 2] & 0x0F : Row[X / 2] >> 4)
                                   : (Row[X / 8] >> (7 - X % 8)) & 1;
    if (Index >= Limit)
      Invalid("pixel at x " + Str(X) + ", y " + Str(Y) + " has index " + Str(Index) +
              ", past its " + Str(Limit) + "-colour table");
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
void TBitmap::SetPixelFormat(TPixelFormat NewFormat) {
  Format = NewFormat;
  RedMask = GreenMask = BlueMask = 0;
  if (Format == pf15bit) RedMask = 0x7C00, GreenMask = 0x03E0, BlueMask = 0x001F;
  if (Format == pf16bit) RedMask = 0xF800, GreenMask = 0x07E0, BlueMask = 0x001F;
  if (Format == pf32bit) RedMask = 0xFF0000, GreenMask = 0xFF00, BlueMask = 0xFF;
  Allocate();
}

int TBitmap::BitsPerPixel() const { return FormatBits(Format); }

void TBitmap::SetSize(int NewWidth, int NewHeight) {
  if (NewWidth < 0 || NewHeight < 0)
    Invalid("a negative size, " + Str(NewWidth) + " x " + Str(NewHeight) + " pixels");
  if (StrideFor(static_cast<std::uint64_t>(NewWidth), 32) * static_cast<std::uint64_t>(NewHeight) >
      MaxPixelBytes)
    Invalid("a size of " + Str(NewWidth) + " x " + Str(NewHeight) +
            " pixels is larger than any picture we make");
  W = NewWidth;
  H = NewHeight;
  Allocate();
}

void TBitmap::Allocate() {
  RowStride = static_cast<std::size_t>(StrideFor(static_cast<std::uint64_t>(W), BitsPerPixel()));
  Pixels.assign(RowStride * static_cast<std::size_t>(H), 0);
}

std::size_t TBitmap::RowBytes() const {
  return (static_cast<std::size_t>(W) * static_cast<std::size_t>(BitsPerPixel()) + 7) / 8;
}

std::uint8_t* TBitmap::ScanLine(int Row) {
  CheckRow(Row, H);
  return Pixels.data() + static_cast<std::size_t>(Row) * RowStride;
}

const std::uint8_t* TBitmap::ScanLine(int Row) const {
  CheckRow(Row, H);
  return Pixels.data() + static_cast<std::size_t>(Row) * RowStride;
}

unsigned TBitmap::PixelIndex(int X, int Y) const {
  if (X < 0 || X >= W) return 0;
  const std::uint8_t* Row = ScanLine(Y);
  switch (Format) {
    case pf1bit:
      return (Row[X / 8] >> (7 - X % 8)) & 1;
    case pf4bit:
      return (X & 1) ? Row[X / 2] & 0x0F : Row[X / 2] >> 4;
    case pf8bit:
      return Row[X];
    default:
      return 0;
  }
}

TRGB TBitmap::PixelColor(int X, int Y) const {
  if (X < 0 || X >= W) return {};
  const std::uint8_t* Row = ScanLine(Y);
  switch (Format) {
    case pf1bit:
    case pf4bit:
    case pf8bit: {
      unsigned Index = PixelIndex(X, Y);
      if (Index >= Colours.size()) return {};
      return {Colours[Index].Red, Colours[Index].Green, Colours[Index].Blue};
    }
    case pf24bit:
      return {Row[3 * X + 2], Row[3 * X + 1], Row[3 * X]};
    case pf15bit:
    case pf16bit:
    case pf32bit: {
      std::uint32_t P = Format == pf32bit ? Get32(Row + 4 * X) : Get16(Row + 2 * X);
      return {ScaleField(P, RedMask), ScaleField(P, GreenMask), ScaleField(P, BlueMask)};
    }
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
void TBitmap::LoadFromFile(const std::string& Path) {
  TFileStream Stream(Path, fmOpenRead);
  LoadFromStream(Stream);
}

void TBitmap::LoadFromStream(TStream& Stream) {
  std::int64_t Left = Stream.Size() - Stream.Position();
  // A bitmap file larger than the largest picture we accept plus its headers is not one.
  if (Left < 0) Invalid("the stream's position is past its end");
  if (static_cast<std::uint64_t>(Left) > MaxPixelBytes + (1 << 20))
    Invalid("the file is " + BytesText(static_cast<std::uint64_t>(Left)) +
            ", larger than the largest picture read and its headers");
  std::vector<std::uint8_t> Bytes(static_cast<std::size_t>(Left));
  Bytes.resize(Stream.Read(Bytes.data(), Bytes.size()));
  LoadFromBytes(Bytes.data(), Bytes.size());
}

void TBitmap::LoadFromBytes(const std::uint8_t* Data, std::size_t Size) {
  THeader Hd = ParseHeader(Data, Size);
  const std::size_t Stride =
      static_cast<std::size_t>(StrideFor(static_cast<std::uint64_t>(Hd.Width), Hd.Bits));
  const std::size_t Height = static_cast<std::size_t>(Hd.Height);
  const std::uint8_t* In = Data + Hd.PixelOffset;
  const std::size_t Available = Size - Hd.PixelOffset;
  std::vector<std::uint8_t> Rows;
  // An index past a short colour table names no colour: the file is damaged.
  const bool ShortTable = Hd.Bits <= 8 && Hd.Colours.size() < (std::size_t(1) << Hd.Bits);
  const unsigned Limit = ShortTable ? static_cast<unsigned>(Hd.Colours.size()) : 256;
  const bool Rle = Hd.Compression == bcRLE8 || Hd.Compression == bcRLE4;

  if (Rle) {
    // Pixels the stream never reaches keep index 0, which needs one colour.
    if (Limit == 0) Invalid("an RLE picture without a colour table");
    Rows.assign(Stride * Height, 0);
    DecodeRLE(Hd, In, Available, Rows.data(), Stride, Limit);
  } else {
    // Uncompressed: the file must hold every row before we allocate for them.
    if (Stride * Height > Available)
      Invalid(Str(Height) + " rows of " + BytesText(Stride) + " need " +
              BytesText(Stride * Height) + ", but " + BytesText(Available) +
              " follow the pixel offset");
    Rows.resize(Stride * Height);
    for (std::size_t R = 0; R < Height; ++R) {
      std::size_t Target = Hd.TopDown ? R : Height - 1 - R;
      std::memcpy(Rows.data() + Target * Stride, In + R * Stride, Stride);
    }
  }

  if (ShortTable && !Rle)
    for (std::size_t R = 0; R < Height; ++R) CheckIndices(Hd, Rows.data() + R * Stride, R, Limit);

  // Everything checked: take the picture over.
  switch (Hd.Bits) {
    case 1:
      Format = pf1bit;
      break;
    case 4:
      Format = pf4bit;
      break;
    case 8:
      Format = pf8bit;
      break;
    case 16:
      Format = Hd.Masks[0] == 0x7C00 && Hd.Masks[1] == 0x03E0 && Hd.Masks[2] == 0x001F ? pf15bit
                                                                                       : pf16bit;
      break;
    case 24:
      Format = pf24bit;
      break;
    default:
      Format = pf32bit;
      break;
  }
  RedMask = Hd.Masks[0];
  GreenMask = Hd.Masks[1];
  BlueMask = Hd.Masks[2];
  W = static_cast<int>(Hd.Width);
  H = static_cast<int>(Hd.Height);
  RowStride = Stride;
  Pixels = std::move(Rows);
  Colours = std::move(Hd.Colours);
}

// The usual edited picture, an uncompressed 1, 4 or 8-bit file, goes from the file's bytes to
// the picture's rows in one pass: no padded copy of the rows in between. The checks and their
// order are TBitmap::LoadFromBytes's, so a file is refused with the same message either way.
bool DecodeIndexedBmp(const std::uint8_t* Data, std::size_t Size, TPicture& Picture) {
  THeader Hd = ParseHeader(Data, Size);
  if (Hd.Bits > 8 || Hd.Compression != bcRGB) return false;
  const std::size_t Stride =
      static_cast<std::size_t>(StrideFor(static_cast<std::uint64_t>(Hd.Width), Hd.Bits));
  const std::size_t Height = static_cast<std::size_t>(Hd.Height);
  const std::uint8_t* In = Data + Hd.PixelOffset;
  const std::size_t Available = Size - Hd.PixelOffset;
  // The file must hold every row before we allocate for them.
  if (Stride * Height > Available)
    Invalid(Str(Height) + " rows of " + BytesText(Stride) + " need " + BytesText(Stride * Height) +
            ", but " + BytesText(Available) + " follow the pixel offset");
  const bool ShortTable = Hd.Colours.size() < (std::size_t(1) << Hd.Bits);
  const unsigned Limit = ShortTable ? static_cast<unsigned>(Hd.Colours.size()) : 256;
  auto Source = [&](std::size_t R) { return In + (Hd.TopDown ? R : Height - 1 - R) * Stride; };
  // Checked row by row from the top, so the stray pixel named is the one the bitmap reader
  // names; and before the pixels are allocated.
  if (ShortTable)
    for (std::size_t R = 0; R < Height; ++R) CheckIndices(Hd, Source(R), R, Limit);

  TPicture Out;
  Out.File = fkBmp;
  Out.Kind = pkIndexed;
  Out.Width = static_cast<int>(Hd.Width);
  Out.Height = static_cast<int>(Hd.Height);
  Out.Bits = Hd.Bits;
  Out.Colours.reserve(Hd.Colours.size());
  for (const TPaletteEntry& E : Hd.Colours) Out.Colours.push_back({E.Red, E.Green, E.Blue});
  const std::size_t W = static_cast<std::size_t>(Hd.Width);
  if (Hd.Bits == 8) {  // row by row onto the end: the pixels are written once, not zeroed first
    Out.Pixels.reserve(W * Height);
    for (std::size_t R = 0; R < Height; ++R)
      Out.Pixels.insert(Out.Pixels.end(), Source(R), Source(R) + W);
    Picture = std::move(Out);
    return true;
  }
  Out.Pixels.resize(W * Height);
  for (std::size_t R = 0; R < Height; ++R) {
    const std::uint8_t* Row = Source(R);
    std::uint8_t* To = Out.Pixels.data() + W * R;
    if (Hd.Bits == 4) {  // left pixel in the high nibble
      for (std::size_t X = 0; X < W; ++X)
        To[X] = static_cast<std::uint8_t>((X & 1) ? Row[X / 2] & 0x0F : Row[X / 2] >> 4);
    } else {  // 1 bit, leftmost pixel in bit 7
      for (std::size_t X = 0; X < W; ++X)
        To[X] = static_cast<std::uint8_t>((Row[X / 8] >> (7 - X % 8)) & 1);
    }
  }
  Picture = std::move(Out);
  return true;
}

// ---------------------------------------------------------------------------------------------
bool TBitmap::UsesBitFields() const {
  if (Format == pf16bit) return true;
  if (Format == pf32bit) return !(RedMask == 0xFF0000 && GreenMask == 0xFF00 && BlueMask == 0xFF);
  return false;
}

namespace {
std::size_t TableEntries(const TBitmap& B) {
  if (B.BitsPerPixel() > 8) return 0;
  std::size_t Full = std::size_t(1) << B.BitsPerPixel();
  return B.Palette().empty() ? Full : std::min(B.Palette().size(), Full);
}
}  // namespace

std::size_t TBitmap::FileSize() const {
  return FileHeaderSize + InfoHeaderSize + (UsesBitFields() ? 12 : 0) + 4 * TableEntries(*this) +
         RowStride * static_cast<std::size_t>(H);
}

void TBitmap::SaveToStream(TStream& Stream) const {
  const std::size_t Entries = TableEntries(*this);
  const std::size_t Offset = FileSize() - RowStride * static_cast<std::size_t>(H);
  std::vector<std::uint8_t> Head(Offset, 0);
  std::uint8_t* P = Head.data();
  P[0] = 'B';
  P[1] = 'M';
  Put32(P + 2, static_cast<std::uint32_t>(FileSize()));
  Put32(P + 10, static_cast<std::uint32_t>(Offset));
  P += FileHeaderSize;
  Put32(P, InfoHeaderSize);
  Put32(P + 4, static_cast<std::uint32_t>(W));
  Put32(P + 8, static_cast<std::uint32_t>(H));
  Put16(P + 12, 1);
  Put16(P + 14, static_cast<std::uint32_t>(BitsPerPixel()));
  Put32(P + 16, UsesBitFields() ? bcBitFields : bcRGB);
  Put32(P + 20, static_cast<std::uint32_t>(RowStride * static_cast<std::size_t>(H)));
  Put32(P + 32, static_cast<std::uint32_t>(Entries));
  P += InfoHeaderSize;
  if (UsesBitFields()) {
    Put32(P, RedMask);
    Put32(P + 4, GreenMask);
    Put32(P + 8, BlueMask);
    P += 12;
  }
  for (std::size_t I = 0; I < Entries; ++I, P += 4) {
    if (Colours.empty()) {  // no table given: greys
      std::uint8_t Grey = static_cast<std::uint8_t>(I * 255 / (Entries - 1));
      P[0] = P[1] = P[2] = Grey;
    } else {
      P[0] = Colours[I].Blue;
      P[1] = Colours[I].Green;
      P[2] = Colours[I].Red;
    }
  }
  Stream.WriteBuffer(Head.data(), Head.size());
  for (int R = H; R-- > 0;)
    Stream.WriteBuffer(Pixels.data() + static_cast<std::size_t>(R) * RowStride, RowStride);
}

void TBitmap::SaveToFile(const std::string& Path) const {
  TFileWriter Writer(Path);
  SaveToStream(Writer);
  Writer.Commit();
}
