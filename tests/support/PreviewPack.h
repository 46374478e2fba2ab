#pragma once
// A small image resource pack with recognisable palettes and pixels, for the preview's tests
// (core and window): header, 16-colour records, 256-colour records, then the images.
//
//   16-colour record R, entry I:   red 10 I + R, green 100 + R, blue 200 - I, A 7
//   256-colour record R, stored entry P: red P, green 50 R, blue 255 - P, A 0
//     (so colour index 8 has red 16 after the block exchange)
//   image K, record byte J:        (31 K + 7 J + J / 256) mod 256

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Streams.h"

struct TPreviewPack {
  std::vector<std::uint8_t> Data;
  std::uint32_t Palette16Offset = 0, Palette256Offset = 0, ImageOffset = 0;
  std::vector<std::uint32_t> Records;  // offset of every image record
};

inline void PutWord(std::vector<std::uint8_t>& B, std::size_t At, std::uint32_t V) {
  for (int I = 0; I < 4; ++I) B[At + I] = static_cast<std::uint8_t>(V >> (8 * I));
}

inline TPreviewPack MakePreviewPack(const std::string& Depths, std::uint32_t Pal16,
                                    std::uint32_t Pal256) {
  TPreviewPack P;
  P.Data = std::vector<std::uint8_t>(32);
  P.Palette16Offset = static_cast<std::uint32_t>(P.Data.size());
  for (std::uint32_t R = 0; R < Pal16; ++R)
    for (int I = 0; I < 16; ++I)
      P.Data.insert(P.Data.end(),
                    {static_cast<std::uint8_t>(10 * I + R), static_cast<std::uint8_t>(100 + R),
                     static_cast<std::uint8_t>(200 - I), 7});
  P.Palette256Offset = static_cast<std::uint32_t>(P.Data.size());
  for (std::uint32_t R = 0; R < Pal256; ++R)
    for (int I = 0; I < 256; ++I)
      P.Data.insert(P.Data.end(), {static_cast<std::uint8_t>(I), static_cast<std::uint8_t>(50 * R),
                                   static_cast<std::uint8_t>(255 - I), 0});
  P.ImageOffset = static_cast<std::uint32_t>(P.Data.size());
  for (std::size_t K = 0; K < Depths.size(); ++K) {
    P.Records.push_back(static_cast<std::uint32_t>(P.Data.size()));
    const std::size_t Size = Depths[K] == '4' ? 32768 : 65536;
    for (std::size_t J = 0; J < Size; ++J)
      P.Data.push_back(static_cast<std::uint8_t>(31 * K + 7 * J + J / 256));
  }
  PutWord(P.Data, 0, Pal16);
  PutWord(P.Data, 4, Pal256);
  PutWord(P.Data, 8, static_cast<std::uint32_t>(Depths.size()));
  PutWord(P.Data, 16, P.Palette16Offset);
  PutWord(P.Data, 20, P.Palette256Offset);
  PutWord(P.Data, 24, P.ImageOffset);
  return P;
}

// Writes Pack as Dir/<ListName>.pak and the list Dir/<ListName> naming it with one depth line
// per character of Depths; returns the list's path.
inline std::string WritePreviewList(const std::string& Dir, const std::string& ListName,
                                    const std::vector<std::uint8_t>& Pack,
                                    const std::string& Depths) {
  const std::string PackPath = Dir + "/" + ListName + ".pak";
  WriteWholeFile(PackPath,
                 std::string_view(reinterpret_cast<const char*>(Pack.data()), Pack.size()));
  std::string Text = PackPath + "\r\n";
  for (char D : Depths) Text += std::string(1, D) + "\r\n";
  WriteWholeFile(Dir + "/" + ListName, Text);
  return Dir + "/" + ListName;
}
