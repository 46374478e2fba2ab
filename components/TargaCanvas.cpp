/*
 * Converts pixels between the picture's packed layouts and TColor, and implements the zeroed pixel
 * store, the bitmap's sizing and row access, and the canvas operations. GetPixel and SetPixel rely
 * on ScanLine for the row check and check the column themselves, then convert through ReadPixel or
 * WritePixel. Draw clips the source against this picture and copies whole row spans when the
 * depths match, otherwise converting each pixel through a TColor. SetSize fills a new zeroed block
 * before swapping it in.
 */
#include "components/TargaCanvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Widens a 5- or 6-bit channel to 8 bits by repeating its top bits (31 -> 255, 0 -> 0).
std::uint32_t Widen5(std::uint32_t V) { return (V << 3) | (V >> 2); }
// Same idea for 6 bits: 63 gives 252 | 3 = 255, 32 gives 128 | 2 = 130.
std::uint32_t Widen6(std::uint32_t V) { return (V << 2) | (V >> 4); }

TColor ReadPixel(const std::uint8_t* P, int Depth) {
  std::uint32_t R, G, B;
  switch (Depth) {
    case 15: {
      // The 2-byte layouts are little-endian words; for example 0x7C00 has red 31, so it reads as
      // TColor 0xFF.
      std::uint32_t W = std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8;
      B = Widen5(W & 0x1F);
      G = Widen5((W >> 5) & 0x1F);
      R = Widen5((W >> 10) & 0x1F);
      break;
    }
    case 16: {
      std::uint32_t W = std::uint32_t(P[0]) | std::uint32_t(P[1]) << 8;
      B = Widen5(W & 0x1F);
      G = Widen6((W >> 5) & 0x3F);
      R = Widen5((W >> 11) & 0x1F);
      break;
    }
    // For 32 bits the fourth, spare byte is ignored.
    default:  // 24 and 32: blue, green, red
      B = P[0];
      G = P[1];
      R = P[2];
      break;
  }
  // Red goes to the low byte, the reverse of the blue-first order in memory.
  return R | G << 8 | B << 16;
}

// Narrowing drops low bits, so a round trip can change a channel: 200 becomes 25 in 5 bits and
// reads back as 206.
void WritePixel(std::uint8_t* P, int Depth, TColor Color) {
  std::uint32_t R = Color & 0xFF, G = (Color >> 8) & 0xFF, B = (Color >> 16) & 0xFF;
  switch (Depth) {
    case 15: {
      // Bit 15 is always written as 0.
      std::uint32_t W = (B >> 3) | (G >> 3) << 5 | (R >> 3) << 10;
      P[0] = std::uint8_t(W);
      P[1] = std::uint8_t(W >> 8);
      break;
    }
    case 16: {
      std::uint32_t W = (B >> 3) | (G >> 2) << 5 | (R >> 3) << 11;
      P[0] = std::uint8_t(W);
      P[1] = std::uint8_t(W >> 8);
      break;
    }
    case 24:
      P[0] = std::uint8_t(B);
      P[1] = std::uint8_t(G);
      P[2] = std::uint8_t(R);
      break;
    default:
      P[0] = std::uint8_t(B);
      P[1] = std::uint8_t(G);
      P[2] = std::uint8_t(R);
      P[3] = 0;
      break;
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
TZeroedBytes::TZeroedBytes(std::size_t Size) : Length(Size) {
  // A zero size leaves Memory null; free on null in the destructor does nothing.
  if (Size == 0) return;
  Memory = static_cast<std::uint8_t*>(std::calloc(Size, 1));
  if (!Memory) throw std::bad_alloc();
}

// Delegating gives the copy its own zeroed block; bad_alloc leaves Other untouched.
TZeroedBytes::TZeroedBytes(const TZeroedBytes& Other) : TZeroedBytes(Other.Length) {
  if (Length != 0) std::memcpy(Memory, Other.Memory, Length);
}

TZeroedBytes::~TZeroedBytes() { std::free(Memory); }

void TZeroedBytes::Swap(TZeroedBytes& Other) noexcept {
  std::swap(Memory, Other.Memory);
  std::swap(Length, Other.Length);
}

// ---------------------------------------------------------------------------------------------
TTargaBitmap::TTargaBitmap(int Width, int Height, int Depth)
    : PixelWidth(std::max(Width, 0)),
      PixelHeight(std::max(Height, 0)),
      PixelDepth(SupportedDepth(Depth)),
      Bits(RowBytes() * std::size_t(PixelHeight)) {}

TTargaBitmap::TTargaBitmap(const TTargaBitmap& Other)
    : PixelWidth(Other.PixelWidth),
      PixelHeight(Other.PixelHeight),
      PixelDepth(Other.PixelDepth),
      Bits(Other.Bits) {}

int TTargaBitmap::SupportedDepth(int Depth) {
  // Any other request, such as 8, becomes 32.
  return Depth == 15 || Depth == 16 || Depth == 24 ? Depth : 32;
}

std::uint8_t* TTargaBitmap::ScanLine(int Row) {
  // A zero width gives a block of no memory, so even a row in range yields nullptr.
  if (Row < 0 || Row >= PixelHeight || PixelWidth == 0) return nullptr;
  return Bits.data() + std::size_t(Row) * RowBytes();
}

const std::uint8_t* TTargaBitmap::ScanLine(int Row) const {
  if (Row < 0 || Row >= PixelHeight || PixelWidth == 0) return nullptr;
  return Bits.data() + std::size_t(Row) * RowBytes();
}

void TTargaBitmap::SetSize(int Width, int Height) {
  Width = std::max(Width, 0);
  Height = std::max(Height, 0);
  // An unchanged size keeps the pixels as they are.
  if (Width == PixelWidth && Height == PixelHeight) return;
  const std::size_t Bpp = BytesPerPixel();
  const std::size_t NewRow = std::size_t(Width) * Bpp;
  // Allocating before touching Bits means a throw leaves the old picture whole.
  TZeroedBytes NewBits(NewRow * std::size_t(Height));
  // Shrinking a 24-bit width from 10 to 4 keeps 12 of each row's 30 bytes; growing keeps all 30
  // and leaves the rest zero.
  const std::size_t Keep = std::min(NewRow, RowBytes());
  const int KeepRows = std::min(Height, PixelHeight);
  // Keep > 0 avoids copying from a null block when either width is 0.
  for (int Y = 0; Y < KeepRows && Keep > 0; ++Y)
    std::memcpy(NewBits.data() + std::size_t(Y) * NewRow, Bits.data() + std::size_t(Y) * RowBytes(),
                Keep);
  Bits.Swap(NewBits);
  PixelWidth = Width;
  PixelHeight = Height;
}

// ---------------------------------------------------------------------------------------------
TColor TTargaCanvas::GetPixel(int X, int Y) const {
  if (X < 0 || X >= Picture.Width()) return 0;
  const std::uint8_t* Row = Picture.ScanLine(Y);
  if (!Row) return 0;
  return ReadPixel(Row + std::size_t(X) * Picture.BytesPerPixel(), Picture.Depth());
}

void TTargaCanvas::SetPixel(int X, int Y, TColor Color) {
  if (X < 0 || X >= Picture.Width()) return;
  std::uint8_t* Row = Picture.ScanLine(Y);
  if (!Row) return;
  WritePixel(Row + std::size_t(X) * Picture.BytesPerPixel(), Picture.Depth(), Color);
}

void TTargaCanvas::Draw(int X, int Y, const TTargaBitmap& Source) {
  // Work out the overlap in 64 bits so that far-off positions cannot overflow.
  const long long Left = std::max<long long>(X, 0);
  const long long Top = std::max<long long>(Y, 0);
  // With X = -3, a source 10 wide and this picture 5 wide, Left is 0 and Right is 5, and copying
  // starts at source column 3.
  const long long Right = std::min<long long>((long long)X + Source.Width(), Picture.Width());
  const long long Bottom = std::min<long long>((long long)Y + Source.Height(), Picture.Height());
  // This also returns for an empty source or picture.
  if (Left >= Right || Top >= Bottom) return;
  const int SrcBpp = Source.BytesPerPixel();
  const int DstBpp = Picture.BytesPerPixel();
  for (long long DY = Top; DY < Bottom; ++DY) {
    // DY - Y lies in [0, Source.Height()) because Top >= Y and Bottom <= Y + Source.Height().
    const std::uint8_t* From = Source.ScanLine(int(DY - Y));
    std::uint8_t* To = Picture.ScanLine(int(DY));
    // Equal depths copy raw bytes, including the spare bits.
    if (Source.Depth() == Picture.Depth()) {
      std::memcpy(To + Left * DstBpp, From + (Left - X) * SrcBpp,
                  std::size_t(Right - Left) * DstBpp);
      continue;
    }
    for (long long DX = Left; DX < Right; ++DX)
      WritePixel(To + DX * DstBpp, Picture.Depth(),
                 ReadPixel(From + (DX - X) * SrcBpp, Source.Depth()));
  }
}
