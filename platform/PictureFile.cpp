/*
 * Reads a BMP or PNG file into a TPicture. LoadPicture(Path) opens a stream, and
 * LoadPicture(Stream) reads the whole file into memory after a size cap. LoadPictureFromBytes
 * picks the reader from the leading bytes: a PNG signature goes to DecodePng, "BM" first to
 * DecodeIndexedBmp and otherwise to TBitmap, whose result FromBitmap converts. Bitmap errors are
 * thrown again with the file name in front.
 */
#include "platform/PictureFile.h"

#include <cstring>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Png.h"
#include "platform/Streams.h"

namespace {

// A loaded bitmap as a picture: indices unpacked to a byte a pixel, direct colours as RGB.
TPicture FromBitmap(const TBitmap& Bitmap) {
  TPicture Picture;
  Picture.File = fkBmp;
  Picture.Width = Bitmap.Width();
  Picture.Height = Bitmap.Height();
  Picture.Bits = Bitmap.BitsPerPixel();
  const std::size_t W = static_cast<std::size_t>(Picture.Width);
  const int H = Picture.Height;
  // Palette formats of 8 bits or fewer become one index a byte, with the palette copied into
  // Colours.
  if (Bitmap.BitsPerPixel() <= 8) {
    Picture.Kind = pkIndexed;
    for (const TPaletteEntry& E : Bitmap.Palette())
      Picture.Colours.push_back({E.Red, E.Green, E.Blue});
    Picture.Pixels.resize(W * static_cast<std::size_t>(H));
    for (int Y = 0; Y < H; ++Y) {
      const std::uint8_t* In = Bitmap.ScanLine(Y);
      std::uint8_t* Out = Picture.Pixels.data() + W * static_cast<std::size_t>(Y);
      switch (Bitmap.PixelFormat()) {
        case pf8bit:
          std::memcpy(Out, In, W);
          break;
        case pf4bit:
          for (std::size_t X = 0; X < W; ++X)
            Out[X] = static_cast<std::uint8_t>((X & 1) ? In[X / 2] & 0x0F : In[X / 2] >> 4);
          break;
        default:  // 1 bit
          for (std::size_t X = 0; X < W; ++X)
            Out[X] = static_cast<std::uint8_t>((In[X / 8] >> (7 - X % 8)) & 1);
          break;
      }
    }
    return Picture;
  }
  Picture.Kind = pkTrueColour;
  Picture.Pixels.resize(3 * W * static_cast<std::size_t>(H));
  // A 32-bit bitmap with the standard masks is stored as B, G, R and a fourth byte, so it is read
  // like 24-bit with a step of 4. Other masks and 15 or 16-bit formats go through PixelColor.
  const bool Plain32 = Bitmap.PixelFormat() == pf32bit && Bitmap.RedMask == 0xFF0000 &&
                       Bitmap.GreenMask == 0xFF00 && Bitmap.BlueMask == 0xFF;
  for (int Y = 0; Y < H; ++Y) {
    const std::uint8_t* In = Bitmap.ScanLine(Y);
    std::uint8_t* Out = Picture.Pixels.data() + 3 * W * static_cast<std::size_t>(Y);
    if (Bitmap.PixelFormat() == pf24bit || Plain32) {
      const std::size_t Step = Plain32 ? 4 : 3;
      for (std::size_t X = 0; X < W; ++X, In += Step, Out += 3) {
        // The bytes of each pixel are stored blue first, so they are swapped into R, G, B.
        Out[0] = In[2];
        Out[1] = In[1];
        Out[2] = In[0];
      }
    } else {
      for (std::size_t X = 0; X < W; ++X, Out += 3) {
        TRGB C = Bitmap.PixelColor(static_cast<int>(X), Y);
        Out[0] = C.Red;
        Out[1] = C.Green;
        Out[2] = C.Blue;
      }
    }
  }
  return Picture;
}

}  // namespace

TPicture LoadPictureFromBytes(const std::uint8_t* Bytes, std::size_t Size,
                              const std::string& Name) {
  // DecodePng's messages already begin with Name, so it stays outside the try.
  if (IsPng(Bytes, Size)) return DecodePng(Bytes, Size, Name);
  if (Size < 2 || Bytes[0] != 'B' || Bytes[1] != 'M')
    throw EInvalidGraphic(Name + ": neither a BMP nor a PNG picture");
  TBitmap Bitmap;
  try {
    TPicture Picture;
    // A false result leaves Picture untouched, and TBitmap then reads the file. Both readers are
    // inside the try, so their messages get the Name prefix.
    if (DecodeIndexedBmp(Bytes, Size, Picture)) return Picture;
    Bitmap.LoadFromBytes(Bytes, Size);
  } catch (const EInvalidGraphic& Error) {
    throw EInvalidGraphic(Name + ": " + Error.what());
  }
  return FromBitmap(Bitmap);
}

TPicture LoadPicture(const std::string& Path) {
  TFileStream Stream(Path, fmOpenRead);
  return LoadPicture(Stream);
}

TPicture LoadPicture(TFileStream& Stream) {
  const std::int64_t Size = Stream.Size();
  const std::string Name = ExtractFileName(Stream.Path());
  // No picture we take back is anywhere near this: larger files are not pictures.
  if (Size > (std::int64_t(300) << 20))
    throw EInvalidGraphic(Name + ": " + std::to_string(Size) + " bytes is too large for a picture");
  // Read over at once: no zeroing first.
  const std::size_t Length = static_cast<std::size_t>(Size);
  const std::unique_ptr<std::uint8_t[]> Bytes(new std::uint8_t[Length]);
  // The stream may have been read or moved already, and the whole file is wanted.
  Stream.Seek(0);
  Stream.ReadBuffer(Bytes.get(), Length);
  return LoadPictureFromBytes(Bytes.get(), Length, Name);
}
