// The pack preview without a window: what it lists, how it decodes pictures through the
// chosen palettes, how it treats damaged packs and maps, and saving the choice.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/PackPreview.h"
#include "app/core/RunContext.h"
#include "formats/FormatHandlers.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Picture.h"
#include "platform/PictureFile.h"
#include "platform/Streams.h"
#include "tests/support/PreviewPack.h"
#include "tests/support/TestSupport.h"

namespace {

TRGB Rgb(int R, int G, int B) {
  return {static_cast<std::uint8_t>(R), static_cast<std::uint8_t>(G), static_cast<std::uint8_t>(B)};
}

// Worked out from the pack's stored bytes, independently of the code under test.
TRGB Colour16(std::uint32_t Record, int Index) {
  return Rgb(10 * Index + static_cast<int>(Record), 100 + static_cast<int>(Record), 200 - Index);
}
TRGB Colour256(std::uint32_t Record, int Index) {
  int Block = Index / 8;
  if (Block % 4 == 1)
    ++Block;
  else if (Block % 4 == 2)
    --Block;
  const int Stored = Block * 8 + Index % 8;
  return Rgb(Stored, static_cast<int>(50 * Record) & 0xFF, 255 - Stored);
}
// The colour index at (X, Y) of image K as the pack stores it.
int PackIndex(const TPreviewPack& Pack, char Depth, std::size_t K, int X, int Y) {
  const std::uint8_t* Record = Pack.Data.data() + Pack.Records[K];
  if (Depth == '8') return Record[Y * 256 + X];
  const std::uint8_t Byte = Record[Y * 128 + X / 2];
  return X % 2 == 0 ? Byte & 0x0F : Byte >> 4;
}

std::string Str(const TRGB& C) {
  return std::to_string(C.Red) + "," + std::to_string(C.Green) + "," + std::to_string(C.Blue);
}

TEST(PackPreview, ListsEveryImageWithItsDepthOffsetAndExtractionName) {
  TTempDir Dir;
  const TPreviewPack Pack = MakePreviewPack("4884", 1, 1);
  struct TCase {
    std::string ListName;
    TImageFormat Format;
    std::string First, Last;
  } Cases[] = {
      {"menu.old.irl", ifBmp, "menu_0000.bmp", "menu_0003.bmp"},
      {"menu.irl", ifPng, "menu_0000.png", "menu_0003.png"},
      {"nodot", ifBmp, "_0000.bmp", "_0003.bmp"},
  };
  for (const TCase& Case : Cases) {
    const std::string List = WritePreviewList(Dir.Path(), Case.ListName, Pack.Data, "4884");
    TPackPreview Preview(List, Case.Format);
    ASSERT_EQ(Preview.Images().size(), 4u) << Case.ListName;
    EXPECT_TRUE(Preview.Problems().empty()) << Case.ListName << ": " << Preview.Problems()[0];
    EXPECT_EQ(Preview.Images().front().FileName, Case.First);
    EXPECT_EQ(Preview.Images().back().FileName, Case.Last);
    const int Depths[] = {4, 8, 8, 4};
    for (std::size_t K = 0; K < 4; ++K) {
      const TPreviewImage& Image = Preview.Images()[K];
      EXPECT_EQ(Image.Number, K);
      EXPECT_EQ(Image.Depth, Depths[K]) << "image " << K;
      EXPECT_EQ(Image.Offset, Pack.Records[K]) << "image " << K;
      EXPECT_FALSE(Image.CutShort()) << "image " << K;
    }
    EXPECT_EQ(Preview.PaletteCount(16), 1u);
    EXPECT_EQ(Preview.PaletteCount(256), 1u);
  }
}

TEST(PackPreview, DecodesThroughTheMapsPalettesAsThePackGivesThem) {
  TTempDir Dir;
  const std::string Depths = "4848";
  const TPreviewPack Pack = MakePreviewPack(Depths, 2, 2);
  const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, Depths);
  // Every way a record colours a picture: 16 on 4-bit, 256 on 8-bit, the first 16 of a 256
  // record on 4-bit, a 16 record padded with black on 8-bit; and image 3 (8-bit) left grey.
  WriteWholeFile(List + ".palettes", "# chosen by hand\n0000 16:1\n1 256:1\n\n0002 256:0\n");
  const std::string Map = ReadWholeFile(List + ".palettes");
  {
    TPackPreview Preview(List);
    ASSERT_TRUE(Preview.MapProblem().empty()) << Preview.MapProblem();
    EXPECT_EQ(Preview.Choice(0), (TPaletteRef{16, 1}));
    EXPECT_EQ(Preview.Choice(1), (TPaletteRef{256, 1}));
    EXPECT_EQ(Preview.Choice(2), (TPaletteRef{256, 0}));
    EXPECT_EQ(Preview.Choice(3), (TPaletteRef{}));
    Preview.Choose({1}, {16, 0});  // a 16-colour record on an 8-bit picture

    auto Expected = [&](std::size_t K, int Index) -> TRGB {
      switch (K) {
        case 0:
          return Colour16(1, Index);
        case 1:
          return Index < 16 ? Colour16(0, Index) : TRGB{};
        case 2:
          return Colour256(0, Index);
        default:
          return Rgb(Index, Index, Index);  // 8-bit grey
      }
    };
    for (std::size_t K = 0; K < Depths.size(); ++K) {
      const std::vector<std::uint8_t> Rgb = Preview.DecodeRgb(K);
      ASSERT_EQ(Rgb.size(), 3u * 256 * 256);
      for (int Y : {0, 1, 200, 255})
        for (int X : {0, 1, 2, 17, 254, 255}) {
          const int Index = PackIndex(Pack, Depths[K], K, X, Y);
          const TRGB Want = Expected(K, Index);
          const std::uint8_t* Got = Rgb.data() + 3 * (Y * 256 + X);
          ASSERT_EQ(Str({Got[0], Got[1], Got[2]}), Str(Want))
              << "image " << K << " at x " << X << ", y " << Y << ", index " << Index;
          ASSERT_EQ(Preview.Indices(K)[Y * 256 + X], Index) << "image " << K << " x " << X;
        }
    }
    // Exchanged blocks: colour index 8 is stored at position 16 and the other way round.
    EXPECT_EQ(Preview.RecordColours({256, 0})[8].Red, 16);
    EXPECT_EQ(Preview.RecordColours({256, 0})[16].Red, 8);
  }
  // The preview opened the map without writing it, and never touched the pack.
  EXPECT_EQ(ReadWholeFile(List + ".palettes"), Map);
  EXPECT_EQ(ReadWholeFile(Dir.Path("menu.irl.pak")),
            std::string(Pack.Data.begin(), Pack.Data.end()));
}

// What the preview shows is what extraction writes with the same map: every pixel's colour
// in the extracted picture's own table equals the preview's decoded colour.
TEST(PackPreview, ShowsEachPictureInTheColoursExtractionGivesIt) {
  TTempDir Dir;
  const std::string Depths = "48";
  const TPreviewPack Pack = MakePreviewPack(Depths, 2, 1);
  const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, Depths);
  {
    TPackPreview Preview(List);
    Preview.Choose({0}, {256, 0});
    Preview.ChooseForDepth(8, {16, 1});
    Preview.SavePalettes();
  }
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = Dir.Path("out");
  ASSERT_TRUE(ForceDirectories(Run.OutputDir));
  ExtractImageList(Run, List);

  TPackPreview Preview(List);
  for (std::size_t K = 0; K < Depths.size(); ++K) {
    const TPicture Picture = LoadPicture(Run.OutputDir + "/" + Preview.Images()[K].FileName);
    ASSERT_TRUE(Picture.Indexed());
    const std::vector<std::uint8_t> Rgb = Preview.DecodeRgb(K);
    for (int Y = 0; Y < 256; ++Y)
      for (int X = 0; X < 256; ++X) {
        const TRGB Want = Picture.Colours[Picture.Row(Y)[X]];
        const std::uint8_t* Got = Rgb.data() + 3 * (Y * 256 + X);
        ASSERT_EQ(Str({Got[0], Got[1], Got[2]}), Str(Want))
            << "image " << K << " at x " << X << ", y " << Y;
      }
  }
}

TEST(PackPreview, DecodesOnlyWhatIsAskedForAndKeepsRecentImages) {
  TTempDir Dir;
  // A header that promises 2,000 images and a pack that ends after it: opening reads no
  // record, and every picture shows as index 0.
  TPreviewPack Pack = MakePreviewPack("", 0, 0);
  PutWord(Pack.Data, 8, 2000);
  const std::string List =
      WritePreviewList(Dir.Path(), "big.irl", Pack.Data, std::string(2000, '4'));
  TPackPreview Preview(List);
  ASSERT_EQ(Preview.Images().size(), 2000u);
  EXPECT_EQ(Preview.DecodeCount(), 0u);
  EXPECT_EQ(Preview.Indices(1999)[0], 0);
  EXPECT_EQ(Preview.Indices(1999).size(), 65536u);
  Preview.Indices(1999);
  EXPECT_EQ(Preview.DecodeCount(), 1u);
  for (std::size_t K = 0; K < 1000; ++K) Preview.Indices(K);
  EXPECT_EQ(Preview.DecodeCount(), 1001u);
  Preview.Indices(999);  // recent: still decoded
  EXPECT_EQ(Preview.DecodeCount(), 1001u);
  Preview.Indices(0);  // long unused: read again
  EXPECT_EQ(Preview.DecodeCount(), 1002u);
  EXPECT_THROW(Preview.Indices(2000), EFormatError);
}

TEST(PackPreview, ShowsWhatADamagedPackStillHoldsAndSaysWhatIsWrong) {
  const TPreviewPack Good = MakePreviewPack("84", 2, 2);
  struct TCase {
    const char* Fault;
    std::function<void(std::vector<std::uint8_t>&, std::string& Depths)> Damage;
    std::size_t Images, Palettes16, Palettes256;
    std::string Problem;  // part of the message
  } Cases[] = {
      {"negative 16-colour offset", [](auto& B, auto&) { PutWord(B, 16, 0xFFFFFFF0u); }, 2, 0, 2,
       "the 16-colour palette section has a negative offset (-16); that section is not shown"},
      {"negative image offset", [](auto& B, auto&) { PutWord(B, 24, 0x80000000u); }, 0, 2, 2,
       "the image section has a negative offset"},
      {"a depth line missing", [](auto&, auto& D) { D = "8"; }, 1, 2, 2,
       "List index out of bounds (2): "},
      {"image 0's depth unknown", [](auto&, auto& D) { D = "x4"; }, 0, 2, 2,
       "line 2: the depth of image 0 is \"x\", neither \"8\" nor \"4\"; no image can be placed"},
      {"second image cut short", [&](auto& B, auto&) { B.resize(Good.Records[1] + 1000); }, 2, 2, 2,
       "image 0001 (menu_0001.bmp) is cut short by the end of the pack (1000 of 32768 bytes)"},
      {"last 256-colour palette cut short",
       [&](auto& B, auto&) {
         B.resize(Good.Palette256Offset + 1500);
         PutWord(B, 8, 0);
       },
       0, 2, 1, "Stream read error at 256-colour palette record 1 (0001): the pack holds 1 of 2"},
  };
  for (const TCase& Case : Cases) {
    TTempDir Dir;
    std::vector<std::uint8_t> Bytes = Good.Data;
    std::string Depths = "84";
    Case.Damage(Bytes, Depths);
    const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Bytes, Depths);
    TPackPreview Preview(List);
    EXPECT_EQ(Preview.Images().size(), Case.Images) << Case.Fault;
    EXPECT_EQ(Preview.PaletteCount(16), Case.Palettes16) << Case.Fault;
    EXPECT_EQ(Preview.PaletteCount(256), Case.Palettes256) << Case.Fault;
    std::string All;
    for (const std::string& P : Preview.Problems()) All += P + "\n";
    EXPECT_NE(All.find(Case.Problem), std::string::npos) << Case.Fault << ":\n" << All;
    // Whatever can be shown decodes; a cut record's missing rows are index 0.
    for (std::size_t K = 0; K < Preview.Images().size(); ++K) {
      const std::vector<std::uint8_t>& Pixels = Preview.Indices(K);
      EXPECT_EQ(Pixels[0], PackIndex(Good, Depths[K], K, 0, 0)) << Case.Fault;
      if (Preview.Images()[K].CutShort()) {
        EXPECT_EQ(Pixels.back(), 0) << Case.Fault;
      }
    }
  }
}

TEST(PackPreview, RefusesWhatCannotBeShownAtAll) {
  TTempDir Dir;
  EXPECT_THROW(TPackPreview(Dir.Path("none.irl")), EFOpenError);
  WriteWholeFile(Dir.Path("lost.irl"), Dir.Path("lost.pak") + "\r\n8\r\n");
  try {
    TPackPreview Preview(Dir.Path("lost.irl"));
    FAIL() << "opened a list whose pack is missing";
  } catch (const EFOpenError& Error) {
    EXPECT_EQ(std::string(Error.what()), "Cannot open file " + Dir.Path("lost.pak"));
  }
  const std::string Short =
      WritePreviewList(Dir.Path(), "short.irl", std::vector<std::uint8_t>(31), "8");
  try {
    TPackPreview Preview{Short};
    FAIL() << "opened a pack shorter than its header";
  } catch (const EReadError& Error) {
    // Extraction's words: the pack, and what is wrong with it.
    EXPECT_EQ(std::string(Error.what()),
              Short +
                  ".pak: Stream read error: the pack is 31 bytes, shorter than its 32-byte "
                  "header");
  }
}

TEST(PackPreview, ReportsABrokenMapWithItsLineAndNeverReplacesItUnasked) {
  const TPreviewPack Pack = MakePreviewPack("48", 1, 1);
  struct TCase {
    std::string Map, Problem;
  } Cases[] = {
      {"0000 16:0\n0001 blue\n", "menu.irl.palettes line 2: Invalid palette \"blue\""},
      {"0000 16:0\n0000 256:0\n", "line 2: image 0000 already has a palette on line 1"},
      {"\n\n0001 256:5\n",
       "line 3: 256-colour palette record 5 (0005) does not exist (the pack holds 1)"},
      {"0002 16:0\n", "line 1: image 0002 does not exist (the pack holds 2 images)"},
  };
  for (const TCase& Case : Cases) {
    TTempDir Dir;
    const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, "48");
    WriteWholeFile(List + ".palettes", Case.Map);
    TPackPreview Preview(List);
    EXPECT_NE(Preview.MapProblem().find(Case.Problem), std::string::npos)
        << "map:\n"
        << Case.Map << "problem: " << Preview.MapProblem();
    EXPECT_EQ(Preview.Choice(0), TPaletteRef{}) << "a broken map is not applied";
    Preview.Choose({1}, {16, 0});
    EXPECT_THROW(Preview.SavePalettes(), EFormatError);
    EXPECT_EQ(ReadWholeFile(List + ".palettes"), Case.Map);
    Preview.SavePalettes(true);
    EXPECT_TRUE(Preview.MapProblem().empty());
    EXPECT_EQ(TPackPreview(List).Choice(1), (TPaletteRef{16, 0}));
  }
}

TEST(PackPreview, SavesTheChoiceAsTheListsPaletteMapAndReadsItBack) {
  TTempDir Dir;
  const std::string Depths = "44884";
  const TPreviewPack Pack = MakePreviewPack(Depths, 3, 2);
  const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, Depths);
  {
    TPackPreview Preview(List);
    EXPECT_FALSE(Preview.Modified());
    Preview.ChooseForDepth(4, {16, 2});
    Preview.ChooseForDepth(8, {256, 1});
    Preview.Choose({1, 3}, {});  // grey again
    Preview.Choose({4}, {256, 0});
    EXPECT_TRUE(Preview.Modified());
    // Records the pack does not hold, and images it does not hold, are refused.
    EXPECT_THROW(Preview.Choose({0}, {16, 3}), EFormatError);
    EXPECT_THROW(Preview.Choose({5}, {16, 0}), EFormatError);
    EXPECT_THROW(Preview.ChooseForDepth(8, {256, 2}), EFormatError);
    EXPECT_THROW(Preview.Choose({0}, {32, 0}), EFormatError);
    Preview.SavePalettes();
    EXPECT_FALSE(Preview.Modified());
  }
  const TPaletteMap Saved = ReadPaletteMap(List + ".palettes");
  ASSERT_EQ(Saved.Lines.size(), 3u);
  EXPECT_EQ(Saved.Lines[0].Image, 0u);
  EXPECT_EQ(Saved.Lines[1].Image, 2u);
  EXPECT_EQ(Saved.Lines[2].Image, 4u);

  TPackPreview Again(List);
  const TPaletteRef Want[] = {{16, 2}, {}, {256, 1}, {}, {256, 0}};
  for (std::size_t K = 0; K < Depths.size(); ++K)
    EXPECT_EQ(FormatPaletteRef(Again.Choice(K)), FormatPaletteRef(Want[K])) << "image " << K;
  EXPECT_FALSE(Again.Modified());
}

}  // namespace
