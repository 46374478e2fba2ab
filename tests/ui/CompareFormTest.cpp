// The "Compare" window on Qt's offscreen platform: the file it names, the refused pixels it
// marks and the run's refused pictures it steps through.
#include <gtest/gtest.h>

#include <QApplication>
#include <vector>

#include "app/ui/CompareForm.h"
#include "platform/Files.h"
#include "platform/Png.h"
#include "platform/Streams.h"
#include "tests/support/PreviewPack.h"
#include "tests/support/TestSupport.h"

namespace {

using TReport = TRunContext::TImageReport;

// Rows holds one palette index per pixel at bit depth 8, with a row stride of Width bytes; Colours
// is the palette.
void WritePng(const std::string& Path, int Width, int Height, const std::vector<std::uint8_t>& Rows,
              const std::vector<TRGB>& Colours) {
  const std::vector<std::uint8_t> File =
      EncodeIndexedPng(Width, Height, 8, Rows.data(), static_cast<std::size_t>(Width), Colours);
  WriteWholeFile(Path, std::string(File.begin(), File.end()));
}

std::vector<TRGB> Greys() {
  std::vector<TRGB> G;
  for (int I = 0; I < 256; ++I) {
    const auto V = static_cast<std::uint8_t>(I);
    G.push_back({V, V, V});
  }
  return G;
}

// Three grey 8-bit images extracted as PNG: 0 black with three red pixels (a two-colour
// table, so mapped by colour and the red refused), 1 as extracted, 2 scaled to 512 x 512.
class CompareWindow : public ::testing::Test {
 protected:
  TTempDir Dir;
  std::string List;
  // These pixels of image 0 get index 1, which is red; x 255 checks the last column.
  const std::vector<std::pair<int, int>> Red = {{3, 4}, {255, 4}, {10, 200}};

  void SetUp() override {
    // "888" asks for three 8-bit images and no palette records.
    const TPreviewPack Pack = MakePreviewPack("888", 0, 0);
    List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, "888");
    std::vector<std::uint8_t> Black(256 * 256, 0);
    // The pixel index is Y * 256 + X, because each row is 256 bytes.
    for (auto [X, Y] : Red) Black[static_cast<std::size_t>(Y * 256 + X)] = 1;
    WritePng(Png(0), 256, 256, Black, {{0, 0, 0}, {255, 0, 0}});
    // Image 1's PNG holds exactly the 65536 bytes of pack record 1, so its indices match what was
    // extracted.
    WritePng(Png(1), 256, 256,
             std::vector<std::uint8_t>(Pack.Data.begin() + Pack.Records[1],
                                       Pack.Data.begin() + Pack.Records[1] + 65536),
             Greys());
    // The 512 x 512 picture, filled with index 9, is refused for its size rather than its colours,
    // so it has no refused pixels.
    WritePng(Png(2), 512, 512, std::vector<std::uint8_t>(512 * 512, 9), Greys());
  }
  // The "menu_000" prefix means this name only fits K from 0 to 9.
  std::string Png(int K) const { return Dir.Path("menu_000" + std::to_string(K) + ".png"); }
  TReport Report(std::uint32_t K, bool Refused) const {
    // The report's fields, in order: the picture's name, the list, the image number, the edited
    // file's path and whether it was refused.
    return {"menu_000" + std::to_string(K) + ".png", List, K, Png(static_cast<int>(K)), Refused};
  }
};

TEST_F(CompareWindow, NamesTheFileReadAndMarksEveryRefusedPixel) {
  TCompareForm Form(List, 0, Png(0));
  EXPECT_EQ(Form.windowTitle(), "Compare - menu_0000.png");
  EXPECT_EQ(Form.CurrentCaption->text(), "In the pack: menu_0000.png, 8-bit, grey");
  EXPECT_EQ(Form.Verdict->text().toStdString(),
            "menu_0000.png: 3 pixels have colours outside its palette (first at x 3, y 4: "
            "#FF0000); left unchanged; save it as an indexed picture with 256 colours, or in the "
            "colours of its palette");
  EXPECT_TRUE(Form.Refused);
  ASSERT_TRUE(Form.MarkRefused->isEnabled());
  for (bool Mark : {true, false}) {
    Form.MarkRefused->setChecked(Mark);
    // At zoom 2 each picture pixel covers 2 x 2 screen pixels, so (2X + 1, 2Y + 1) lies inside the
    // scaled pixel at (X, Y).
    Form.SetZoom(2);
    const QImage Shown = Form.Edited->pixmap().toImage();
    for (auto [X, Y] : Red)
      EXPECT_EQ(Shown.pixel(2 * X + 1, 2 * Y + 1),
                Mark ? TCompareForm::MarkColour : qRgb(255, 0, 0))
          << "x " << X << ", y " << Y << (Mark ? ", marked" : "");
    // The black pixel at (4, 4) is in the palette and stays unmarked.
    EXPECT_EQ(Shown.pixel(2 * 4, 2 * 4), qRgb(0, 0, 0)) << "a pixel in the palette is not marked";
  }

  TCompareForm Whole(List, 1, Png(1));
  EXPECT_EQ(Whole.Verdict->text(), "menu_0001.png: its indices go in as they are");
  EXPECT_FALSE(Whole.Refused);
  EXPECT_FALSE(Whole.MarkRefused->isEnabled());
}

TEST_F(CompareWindow, AMagentaStrayPixelIsMarkedInAnotherColour) {
  std::vector<std::uint8_t> Pixels(256 * 256, 0);
  Pixels[20 * 256 + 30] = 1;
  const std::string Magenta = Dir.Path("magenta.png");
  WritePng(Magenta, 256, 256, Pixels, {{0, 0, 0}, {255, 0, 255}});
  // The refused pixel here is magenta, and at zoom 1 it is expected in OtherMarkColour.
  TCompareForm Form(List, 0, Magenta);
  ASSERT_TRUE(Form.Refused);
  Form.SetZoom(1);
  EXPECT_EQ(Form.Edited->pixmap().toImage().pixel(30, 20), TCompareForm::OtherMarkColour);
}

TEST_F(CompareWindow, StepsThroughTheRunsRefusedPictures) {
  // The run met image 0 twice (two blocks of one list); opened on image 1, which went in.
  const std::vector<TReport> Run = {Report(0, true), Report(1, false), Report(0, true),
                                    Report(2, true)};
  TCompareForm Form(List, 1, Png(1));
  // Before SetRunPictures there is only one step, so both step buttons are off.
  EXPECT_FALSE(Form.Previous->isEnabled());
  EXPECT_FALSE(Form.Next->isEnabled());
  Form.SetRunPictures(Run);
  EXPECT_EQ(Form.StepCaption->text(), "picture 2 of 3 (2 refused)");

  Form.Previous->click();
  EXPECT_EQ(Form.windowTitle(), "Compare - menu_0000.png");
  EXPECT_EQ(Form.RefusedPixels.size(), Red.size());
  // Image 0 is the first step, so Previous turns off.
  EXPECT_FALSE(Form.Previous->isEnabled());
  Form.Next->click();
  // Two steps forward from image 0 reach image 2, the last step.
  Form.Next->click();
  EXPECT_EQ(Form.windowTitle(), "Compare - menu_0002.png");
  EXPECT_EQ(Form.StepCaption->text(), "picture 3 of 3 (2 refused)");
  EXPECT_FALSE(Form.Next->isEnabled());
  EXPECT_EQ(Form.Verdict->text().toStdString(),
            "menu_0002.png is 512 x 512; the game's pictures are 256 x 256: scale it back to "
            "256 x 256; left unchanged");
  EXPECT_TRUE(Form.Refused);
  EXPECT_TRUE(Form.RefusedPixels.empty());
  EXPECT_EQ(Form.EditedImage.size(), QSize(512, 512));

  // A picture gone since the run: named, and the window stays where it was.
  DeleteFile(Png(1));
  // The step onto a deleted picture fails: the title and caption stay on menu_0002.png, and the
  // verdict names the missing file.
  Form.Previous->click();
  EXPECT_EQ(Form.windowTitle(), "Compare - menu_0002.png");
  EXPECT_NE(Form.Verdict->text().indexOf("menu_0001.png"), -1)
      << Form.Verdict->text().toStdString();
  EXPECT_EQ(Form.StepCaption->text(), "picture 3 of 3 (2 refused)");
}

TEST(CompareSteps, APictureTheRunDidNotMeetIsTheOnlyStep) {
  const TReport Shown{"a.png", "a.irl", 3, "/x/a.png", false};
  // The run's only report is image 4, but the shown picture is image 3, so the shown picture
  // becomes the sole step and there is nowhere to go on.
  const TCompareSteps Steps({{"b.png", "a.irl", 4, "/x/b.png", true}}, Shown);
  EXPECT_EQ(Steps.Count(), 1u);
  EXPECT_EQ(Steps.Current().EditedPath, "/x/a.png");
  EXPECT_FALSE(Steps.CanGoOn());
}

}  // namespace
