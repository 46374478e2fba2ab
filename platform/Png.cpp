#include "platform/Png.h"

// PNG layout, as far as we rely on it: the 8-byte signature 89 50 4E 47 0D 0A 1A 0A, then
// chunks (length, type, data, CRC). IHDR gives width, height, bit depth, colour type
// (0 grey, 2 RGB, 3 indexed, 4 grey + alpha, 6 RGBA) and interlacing; PLTE the colour table
// of an indexed picture (red, green, blue, up to 2^depth entries); IDAT the deflated,
// filtered rows. libspng checks every chunk and CRC; we add the size limits and the check
// that each index names an entry of PLTE.

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/Errors.h"
#include "platform/Streams.h"

namespace {

struct TSpngFree {
  void operator()(spng_ctx* Ctx) const { spng_ctx_free(Ctx); }
};
using TSpng = std::unique_ptr<spng_ctx, TSpngFree>;

// Chunk limits: an honest file of a 256 x 256 picture has chunks of a few hundred kilobytes.
constexpr std::size_t MaxChunkSize = 64u << 20;
constexpr std::size_t MaxChunkCache = 64u << 20;
// Decoded pixel bytes we accept (RGB of a MaxPngSide square is 768 MB: far past any record).
constexpr std::size_t MaxDecodedBytes = 256u << 20;

[[noreturn]] void Invalid(const std::string& Name, const std::string& Why) {
  throw EInvalidGraphic(Name + ": PNG image is not valid: " + Why);
}

void Check(int Error, const std::string& Name) {
  if (Error != 0) Invalid(Name, spng_strerror(Error));
}

}  // namespace

bool IsPng(const std::uint8_t* Bytes, std::size_t Size) {
  static const std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return Size >= 8 && std::memcmp(Bytes, Signature, 8) == 0;
}

std::vector<std::uint8_t> EncodeIndexedPng(int Width, int Height, int Bits,
                                           const std::uint8_t* Rows, std::size_t Stride,
                                           const std::vector<TRGB>& Colours) {
  if ((Bits != 4 && Bits != 8) || Width <= 0 || Height <= 0 ||
      static_cast<std::uint32_t>(Width) > MaxPngSide ||
      static_cast<std::uint32_t>(Height) > MaxPngSide || Colours.empty() ||
      Colours.size() > (std::size_t(1) << Bits))
    throw EFormatError("Cannot write an indexed PNG of " + std::to_string(Width) + " x " +
                       std::to_string(Height) + " pixels, " + std::to_string(Bits) + " bits and " +
                       std::to_string(Colours.size()) + " colours");
  const std::size_t Packed = (static_cast<std::size_t>(Width) * Bits + 7) / 8;
  // libspng takes the rows packed without padding, which is how records are laid out.
  std::vector<std::uint8_t> Copy;
  const std::uint8_t* Image = Rows;
  if (Stride != Packed) {
    Copy.resize(Packed * static_cast<std::size_t>(Height));
    for (int Y = 0; Y < Height; ++Y)
      std::memcpy(Copy.data() + Packed * static_cast<std::size_t>(Y),
                  Rows + Stride * static_cast<std::size_t>(Y), Packed);
    Image = Copy.data();
  }

  TSpng Ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!Ctx) throw std::bad_alloc();
  const std::string Name = "PNG encoder";
  auto Fail = [&](int Error) {
    if (Error != 0) throw EFormatError(Name + ": " + spng_strerror(Error));
  };
  Fail(spng_set_option(Ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  // Indexed rows gain nothing from filters (the PNG book says so, and Pillow agrees); a fast
  // deflate keeps a 512-image extraction within a few times the bitmaps' cost.
  Fail(spng_set_option(Ctx.get(), SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING));
  Fail(spng_set_option(Ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, 1));
  Fail(spng_set_option(Ctx.get(), SPNG_IMG_COMPRESSION_STRATEGY, 3));  // Z_RLE: runs of a colour
  spng_ihdr Header{};
  Header.width = static_cast<std::uint32_t>(Width);
  Header.height = static_cast<std::uint32_t>(Height);
  Header.bit_depth = static_cast<std::uint8_t>(Bits);
  Header.color_type = SPNG_COLOR_TYPE_INDEXED;
  Fail(spng_set_ihdr(Ctx.get(), &Header));
  spng_plte Table{};
  Table.n_entries = static_cast<std::uint32_t>(Colours.size());
  for (std::size_t I = 0; I < Colours.size(); ++I)
    Table.entries[I] = {Colours[I].Red, Colours[I].Green, Colours[I].Blue, 255};
  Fail(spng_set_plte(Ctx.get(), &Table));
  Fail(spng_encode_image(Ctx.get(), Image, Packed * static_cast<std::size_t>(Height), SPNG_FMT_PNG,
                         SPNG_ENCODE_FINALIZE));
  std::size_t Length = 0;
  int Error = 0;
  void* Buffer = spng_get_png_buffer(Ctx.get(), &Length, &Error);
  Fail(Error);
  std::unique_ptr<void, decltype(&std::free)> Owned(Buffer, &std::free);
  const std::uint8_t* Begin = static_cast<const std::uint8_t*>(Buffer);
  return std::vector<std::uint8_t>(Begin, Begin + Length);
}

void SaveIndexedPng(const std::string& Path, int Width, int Height, int Bits,
                    const std::uint8_t* Rows, std::size_t Stride,
                    const std::vector<TRGB>& Colours) {
  const std::vector<std::uint8_t> Bytes =
      EncodeIndexedPng(Width, Height, Bits, Rows, Stride, Colours);
  TFileWriter Writer(Path);
  Writer.WriteBuffer(Bytes.data(), Bytes.size());
  Writer.Commit();
}

TPicture DecodePng(const std::uint8_t* Bytes, std::size_t Size, const std::string& Name) {
  if (!IsPng(Bytes, Size)) Invalid(Name, "no PNG signature");
  TSpng Ctx(spng_ctx_new(0));
  if (!Ctx) throw std::bad_alloc();
  spng_ctx* C = Ctx.get();
  Check(spng_set_image_limits(C, MaxPngSide, MaxPngSide), Name);
  Check(spng_set_chunk_limits(C, MaxChunkSize, MaxChunkCache), Name);
  Check(spng_set_png_buffer(C, Bytes, Size), Name);
  spng_ihdr Header{};
  Check(spng_get_ihdr(C, &Header), Name);

  TPicture Picture;
  Picture.File = fkPng;
  Picture.Width = static_cast<int>(Header.width);
  Picture.Height = static_cast<int>(Header.height);
  const std::size_t Pixels = std::size_t(Header.width) * Header.height;
  const bool Indexed = Header.color_type == SPNG_COLOR_TYPE_INDEXED;
  const int Format = Indexed ? SPNG_FMT_PNG : SPNG_FMT_RGB8;
  std::size_t Length = 0;
  Check(spng_decoded_image_size(C, Format, &Length), Name);
  // Checked before allocating: the decoded size follows from the header alone.
  if (Length > MaxDecodedBytes || Pixels * 3 > MaxDecodedBytes)
    Invalid(Name, std::to_string(Header.width) + " x " + std::to_string(Header.height) +
                      " pixels is too large");
  std::vector<std::uint8_t> Decoded(Length);
  Check(spng_decode_image(C, Decoded.data(), Decoded.size(), Format, 0), Name);

  if (!Indexed) {
    const bool Grey = Header.color_type == SPNG_COLOR_TYPE_GRAYSCALE ||
                      Header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA;
    Picture.Kind = Grey ? pkGrey : pkTrueColour;
    const int Channels = Header.color_type == SPNG_COLOR_TYPE_GRAYSCALE         ? 1
                         : Header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                         : Header.color_type == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                                                                                : 4;
    Picture.Bits = Header.bit_depth * Channels;
    if (Decoded.size() != Pixels * 3) Invalid(Name, "decoded size does not match its header");
    Picture.Pixels = std::move(Decoded);
    return Picture;
  }

  spng_plte Table{};
  Check(spng_get_plte(C, &Table), Name);
  Picture.Kind = pkIndexed;
  Picture.Bits = Header.bit_depth;
  Picture.Colours.resize(Table.n_entries);
  for (std::uint32_t I = 0; I < Table.n_entries; ++I)
    Picture.Colours[I] = {Table.entries[I].red, Table.entries[I].green, Table.entries[I].blue};
  // Unpack to one index a pixel, leftmost pixel in the highest bits of its byte.
  const int Bits = Header.bit_depth;
  const std::size_t Packed = (std::size_t(Header.width) * Bits + 7) / 8;
  if (Decoded.size() != Packed * Header.height)
    Invalid(Name, "decoded size does not match its header");
  const unsigned Mask = (1u << Bits) - 1;
  const unsigned Limit = Table.n_entries;
  auto PastTable = [&](std::uint32_t X, std::uint32_t Y, unsigned Index) {
    Invalid(Name, "pixel at x " + std::to_string(X) + ", y " + std::to_string(Y) + " has index " +
                      std::to_string(Index) + ", past its " + std::to_string(Limit) +
                      "-colour table");
  };
  if (Bits == 8) {  // decoded as one index a byte already: checked, and kept as they are
    if (Limit < 256)
      for (std::size_t I = 0; I < Decoded.size(); ++I)
        if (Decoded[I] >= Limit)
          PastTable(static_cast<std::uint32_t>(I % Header.width),
                    static_cast<std::uint32_t>(I / Header.width), Decoded[I]);
    Picture.Pixels = std::move(Decoded);
    return Picture;
  }
  Picture.Pixels.resize(Pixels);
  for (std::uint32_t Y = 0; Y < Header.height; ++Y) {
    const std::uint8_t* In = Decoded.data() + Packed * Y;
    std::uint8_t* Out = Picture.Pixels.data() + std::size_t(Header.width) * Y;
    for (std::uint32_t X = 0; X < Header.width; ++X) {
      const std::size_t Bit = std::size_t(X) * Bits;
      const unsigned Index = (In[Bit / 8] >> (8 - Bits - Bit % 8)) & Mask;
      if (Index >= Limit) PastTable(X, Y, Index);
      Out[X] = static_cast<std::uint8_t>(Index);
    }
  }
  return Picture;
}
