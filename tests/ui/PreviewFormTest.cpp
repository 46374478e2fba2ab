// The "Preview" window on Qt's offscreen platform: opening a list, choosing palettes, the
// painted pixels, zoom, hovering, saving the map and reopening, and a broken map; and the
// side-by-side view of a pack's picture and its edited file.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <set>

#include "app/ui/CompareForm.h"
#include "app/ui/PreviewForm.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Png.h"
#include "platform/Streams.h"
#include "tests/support/PreviewPack.h"
#include "tests/support/TestSupport.h"

namespace {

// Colours of the fixture's records (tests/support/PreviewPack.h), worked out by hand.
QRgb Colour16(int Record, int Index) {
  return qRgb(10 * Index + Record, 100 + Record, 200 - Index);
}
QRgb Colour256(int Record, int Index) {
  // Within each run of four 8-entry blocks the second and third change places, so index 8 (block
  // 1) reads stored entry 16 and index 20 (block 2) reads stored entry 12, while blocks 0 and 3
  // keep their place.
  int Block = Index / 8;
  if (Block % 4 == 1)
    ++Block;
  else if (Block % 4 == 2)
    --Block;
  const int Stored = Block * 8 + Index % 8;
  // Green is 50 times the record number cut to one byte, so record 1 at index 8 gives (16, 50,
  // 239).
  return qRgb(Stored, (50 * Record) & 0xFF, 255 - Stored);
}
// Reads picture K's palette index at (X, Y) from the record that starts at Pack.Records[K] in
// Pack.Data.
int PackIndex(const TPreviewPack& Pack, char Depth, std::size_t K, int X, int Y) {
  const std::uint8_t* Record = Pack.Data.data() + Pack.Records[K];
  // An 8-bit picture stores one byte per pixel, 256 bytes per row.
  if (Depth == '8') return Record[Y * 256 + X];
  // A 4-bit picture packs two pixels per byte, 128 bytes per row: X 77 reads byte 38 of the row
  // and, being odd, its high nibble, while even X takes the low nibble.
  const std::uint8_t Byte = Record[Y * 128 + X / 2];
  return X % 2 == 0 ? Byte & 0x0F : Byte >> 4;
}

// Drops alpha and prints the colour as six upper-case hex digits padded with zeros, so qRgb(0, 10,
// 255) gives "#000AFF"; comparing these strings makes a failure readable.
std::string Hex(QRgb C) {
  return QStringLiteral("#%1").arg(C & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper().toStdString();
}

// A form that asks nothing: every question is answered by the test.
std::unique_ptr<TPreviewForm> Open(const std::string& List) {
  auto Form = std::make_unique<TPreviewForm>(std::make_unique<TPackPreview>(List));
  // An error message becomes a test failure instead of a dialog.
  Form->ShowError = [](const QString& Text) { ADD_FAILURE() << Text.toStdString(); };
  // Any question about replacing a map fails the test unless the test installs its own handler
  // first, as the broken-map test does.
  Form->AskReplaceBrokenMap = [](const QString&) {
    ADD_FAILURE() << "asked to replace a map";
    return false;
  };
  // The close question is answered with 0; the closing test shows that -1 keeps the window open
  // and 1 saves.
  Form->AskSaveOnClose = [] { return 0; };
  // A fixed size keeps the grid layout the same from run to run, and processEvents lets the show
  // and layout finish before tests read PictureRect.
  Form->resize(900, 700);
  Form->show();
  QApplication::processEvents();
  return Form;
}

// Finds the row whose Qt::UserRole holds the entry count and whose UserRole + 1 holds the record
// number (grey is 0:0); selecting it only picks the palette, and a For... button then applies it.
void PickPalette(TPreviewForm& Form, int Entries, std::uint32_t Record) {
  for (int Row = 0; Row < Form.Palettes->count(); ++Row) {
    QListWidgetItem* Item = Form.Palettes->item(Row);
    if (Item->data(Qt::UserRole).toInt() == Entries &&
        Item->data(Qt::UserRole + 1).toUInt() == Record) {
      Form.Palettes->setCurrentItem(Item);
      return;
    }
  }
  ADD_FAILURE() << "no palette " << Entries << ":" << Record << " in the list";
}

// Press and release go through sendEvent, so they are handled before Click returns; the release
// reports no buttons held.
void Click(QWidget* Widget, QPoint At, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
  QMouseEvent Press(QEvent::MouseButtonPress, QPointF(At), Widget->mapToGlobal(QPointF(At)),
                    Qt::LeftButton, Qt::LeftButton, Modifiers);
  QMouseEvent Release(QEvent::MouseButtonRelease, QPointF(At), Widget->mapToGlobal(QPointF(At)),
                      Qt::LeftButton, Qt::NoButton, Modifiers);
  QApplication::sendEvent(Widget, &Press);
  QApplication::sendEvent(Widget, &Release);
}

// Every sampled pixel of image K as painted on the grid has the colour Want gives its index.
void ExpectPainted(TPreviewForm& Form, const TPreviewPack& Pack, const std::string& Depths,
                   std::size_t K, const std::function<QRgb(int Index)>& Want) {
  // Grabs only picture K's rectangle, which must be 256 screen pixels per zoom step wide, and
  // samples rows and columns that include both edges and an odd X for the 4-bit high nibble.
  const QRect Where = Form.Grid->PictureRect(K);
  const int Zoom = Form.Grid->Zoom();
  ASSERT_EQ(Where.width(), 256 * Zoom);
  // Converting to RGB32 makes pixel() comparable whatever format the grab returns.
  const QImage Shot = Form.Grid->grab(Where).toImage().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(Shot.width(), 256 * Zoom);
  for (int Y : {0, 3, 128, 255})
    for (int X : {0, 1, 2, 77, 255}) {
      const int Index = PackIndex(Pack, Depths[K], K, X, Y);
      // Both screen pixels of a zoomed picture pixel's corners.
      for (int D : {0, Zoom - 1}) {
        // D of 0 and Zoom - 1 checks opposite corners of each zoomed block: at zoom 2, picture
        // pixel (77, 3) is checked at (154, 6) and (155, 7); at zoom 1 both are the same pixel.
        const QRgb Got = Shot.pixel(X * Zoom + D, Y * Zoom + D) & 0xFFFFFF;
        ASSERT_EQ(Hex(Got), Hex(Want(Index) & 0xFFFFFF))
            << "image " << K << " at x " << X << ", y " << Y << " (index " << Index << ", zoom "
            << Zoom << ")";
      }
    }
}

TEST(PreviewForm, PicksPalettesSavesTheMapAndShowsTheSavedChoiceOnReopening) {
  TTempDir Dir;
  // Images 0 and 2 are 4-bit and image 1 is 8-bit.
  const std::string Depths = "484";
  const TPreviewPack Pack = MakePreviewPack(Depths, 2, 2);
  const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, Depths);
  {
    auto Form = Open(List);
    ASSERT_EQ(Form->Palettes->count(), 5);  // grey, two of 16, two of 256
    EXPECT_FALSE(Form->Problems->isVisible());
    // Grey at first: index i of a 4-bit picture is grey 17 i.
    ExpectPainted(*Form, Pack, Depths, 0, [](int I) { return qRgb(17 * I, 17 * I, 17 * I); });

    // Images 0 and 2 selected by clicks (the second with Ctrl) take 16:1.
    Click(Form->Grid, Form->Grid->PictureRect(0).center());
    // Ctrl adds image 2 to the selection instead of replacing image 0.
    Click(Form->Grid, Form->Grid->PictureRect(2).center(), Qt::ControlModifier);
    EXPECT_EQ(Form->Grid->Selection(), (std::set<std::size_t>{0, 2}));
    // ForSelected gives 16:1 to the two selected images, and For8Bit then gives 256:1 to the only
    // 8-bit image, 1.
    PickPalette(*Form, 16, 1);
    Form->ForSelected->click();
    PickPalette(*Form, 256, 1);
    Form->For8Bit->click();
    for (std::size_t K : {0, 2})
      ExpectPainted(*Form, Pack, Depths, K, [](int I) { return Colour16(1, I); });
    ExpectPainted(*Form, Pack, Depths, 1, [](int I) { return Colour256(1, I); });
    // The grid's own 1:1 picture is what it paints.
    EXPECT_EQ(Form->Grid->Picture(1).pixel(8, 0) & 0xFFFFFF,
              Colour256(1, PackIndex(Pack, '8', 1, 8, 0)) & 0xFFFFFF);

    // Choosing a palette marks the preview modified and saving clears that, so the close that
    // follows needs no question.
    EXPECT_TRUE(Form->Preview().Modified());
    Form->SavePalettes->click();
    EXPECT_FALSE(Form->Preview().Modified());
    EXPECT_TRUE(Form->close());
  }
  const TPaletteMap Saved = ReadPaletteMap(List + ".palettes");
  ASSERT_EQ(Saved.Lines.size(), 3u);
  EXPECT_EQ(FormatPaletteRef(Saved.Lines[1].Palette), "256:1");

  // Reopening reads the saved map back, so image 0 starts on 16:1 without any clicks.
  auto Again = Open(List);
  EXPECT_EQ(Again->Preview().Choice(0), (TPaletteRef{16, 1}));
  ExpectPainted(*Again, Pack, Depths, 1, [](int I) { return Colour256(1, I); });
  // Back to grey for every 4-bit image.
  PickPalette(*Again, 0, 0);
  Again->For4Bit->click();
  ExpectPainted(*Again, Pack, Depths, 2, [](int I) { return qRgb(17 * I, 17 * I, 17 * I); });
  ExpectPainted(*Again, Pack, Depths, 1, [](int I) { return Colour256(1, I); });
}

TEST(PreviewForm, OpensAsAWindowOfItsOwnThatGoesAwayWhenClosed) {
  TTempDir Dir;
  const TPreviewPack Pack = MakePreviewPack("8", 0, 0);
  const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, "8");
  QWidget Main;
  // Even with a parent, the preview is its own window; these lists are opened with ifPng, so the
  // image names end in .png.
  QPointer<TPreviewForm> Form = OpenPreview(&Main, List, ifPng);
  ASSERT_TRUE(Form);
  EXPECT_TRUE(Form->isWindow());
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->windowTitle(), "Preview - menu.irl");
  EXPECT_EQ(Form->Preview().Images()[0].FileName, "menu_0000.png");
  // Closing posts a deferred delete; delivering it destroys the form, which the QPointer then
  // shows as null.
  Form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(Form);
}

TEST(PreviewForm, ZoomsWithTheKeysAndTheWheelWithCtrl) {
  TTempDir Dir;
  const TPreviewPack Pack = MakePreviewPack("8", 0, 1);
  auto Form = Open(WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, "8"));
  PickPalette(*Form, 256, 0);
  Form->For8Bit->click();
  // Looks up the form's QShortcut by key sequence, so that emitting activated() runs exactly what
  // the key would.
  auto Shortcut = [&](const QKeySequence& Keys) {
    for (QShortcut* S : Form->findChildren<QShortcut*>())
      if (S->key() == Keys) return S;
    ADD_FAILURE() << "no shortcut " << Keys.toString().toStdString();
    return static_cast<QShortcut*>(nullptr);
  };
  // Sends one wheel notch (120) over the centre of picture 0.
  auto Wheel = [&](int Delta, Qt::KeyboardModifiers Modifiers) {
    const QPointF At = Form->Grid->PictureRect(0).center();
    QWheelEvent Event(At, Form->Grid->mapToGlobal(At), QPoint(), QPoint(0, Delta), Qt::NoButton,
                      Modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Form->Grid, &Event);
  };
  // Each step is an action and the zoom expected after it: zoom goes 1, 2, 4, stops at both ends,
  // Ctrl+= also zooms in and Ctrl+0 returns to 1:1.
  struct TStep {
    std::function<void()> Do;
    int Zoom;
  } Steps[] = {
      {[&] { emit Shortcut(QKeySequence::ZoomIn)->activated(); }, 2},
      {[&] { emit Shortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal))->activated(); }, 4},
      {[&] { emit Shortcut(QKeySequence::ZoomIn)->activated(); }, 4},  // 4x is the most
      {[&] { emit Shortcut(QKeySequence::ZoomOut)->activated(); }, 2},
      {[&] { emit Shortcut(QKeySequence(Qt::CTRL | Qt::Key_0))->activated(); }, 1},
      {[&] { emit Shortcut(QKeySequence::ZoomOut)->activated(); }, 1},  // 1:1 is the least
      {[&] { Wheel(120, Qt::ControlModifier); }, 2},
      {[&] { Wheel(120, Qt::NoModifier); }, 2},  // a plain wheel scrolls
      {[&] { Wheel(-120, Qt::ControlModifier); }, 1},
  };
  for (std::size_t I = 0; I < std::size(Steps); ++I) {
    Steps[I].Do();
    EXPECT_EQ(Form->Grid->Zoom(), Steps[I].Zoom) << "step " << I;
  }
  // At zoom 4, each picture pixel must still fill a whole 4 by 4 block in its own colour.
  Form->SetZoom(4);
  ExpectPainted(*Form, Pack, "8", 0, [](int I) { return Colour256(0, I); });
}

TEST(PreviewForm, HoveringAPixelShowsItsPositionIndexAndColour) {
  TTempDir Dir;
  const std::string Depths = "48";
  const TPreviewPack Pack = MakePreviewPack(Depths, 1, 0);
  auto Form = Open(WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, Depths));
  PickPalette(*Form, 16, 0);
  Form->For4Bit->click();
  for (int Zoom : {1, 2}) {
    Form->SetZoom(Zoom);
    // Picture pixel (13, 40) sits 13 and 40 zoom steps from the picture's corner, so the status
    // must name the same pixel at either zoom.
    const QPoint At = Form->Grid->PictureRect(0).topLeft() + QPoint(13 * Zoom, 40 * Zoom);
    QMouseEvent Move(QEvent::MouseMove, QPointF(At), Form->Grid->mapToGlobal(QPointF(At)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Form->Grid, &Move);
    // X 13 is odd, so the index is the high nibble of byte 40 * 128 + 6.
    const int Index = PackIndex(Pack, '4', 0, 13, 40);
    EXPECT_EQ(Form->Status->text().toStdString(), "menu_0000.bmp: x 13, y 40, index " +
                                                      std::to_string(Index) + " (" +
                                                      Hex(Colour16(0, Index)) + ")")
        << "zoom " << Zoom;
  }
}

TEST(PreviewForm, ReportsABrokenMapAndReplacesItOnlyWhenTheUserAgrees) {
  TTempDir Dir;
  const TPreviewPack Pack = MakePreviewPack("8", 1, 1);
  const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, "8");
  const std::string Broken = "0000 256:0\n0000 16:9\n";
  WriteWholeFile(List + ".palettes", Broken);
  auto Form = Open(List);
  EXPECT_TRUE(Form->Problems->isVisible());
  EXPECT_TRUE(Form->Problems->toPlainText().contains("menu.irl.palettes line 2"))
      << Form->Problems->toPlainText().toStdString();
  // The handler reads Asked and Agree by reference, so the test can change its answer between the
  // two saves.
  int Asked = 0;
  bool Agree = false;
  Form->AskReplaceBrokenMap = [&](const QString& Problem) {
    ++Asked;
    EXPECT_TRUE(Problem.contains("line 2")) << Problem.toStdString();
    return Agree;
  };
  PickPalette(*Form, 16, 0);
  Form->For8Bit->click();
  // Refusing leaves the broken file exactly as it was written.
  Form->SavePalettes->click();
  EXPECT_EQ(Asked, 1);
  EXPECT_EQ(ReadWholeFile(List + ".palettes"), Broken);
  Agree = true;
  // Agreeing rewrites the map and hides the problems pane, and a fresh TPackPreview then reads
  // image 0 as 16:0.
  Form->SavePalettes->click();
  EXPECT_EQ(Asked, 2);
  EXPECT_FALSE(Form->Problems->isVisible());
  EXPECT_EQ(TPackPreview(List).Choice(0), (TPaletteRef{16, 0}));
}

TEST(PreviewForm, OpensALargePackAtOnceAndDecodesOnlyWhatIsShown) {
  TTempDir Dir;
  TPreviewPack Pack = MakePreviewPack("", 0, 0);
  // The word at byte 8 claims 2,000 images although no image data follows the header, so image 0
  // is reported as cut short.
  PutWord(Pack.Data, 8, 2000);  // 2,000 images promised, the pack ends after its header
  auto Form = Open(WritePreviewList(Dir.Path(), "big.irl", Pack.Data, std::string(2000, '8')));
  // grab forces a paint, and only painted pictures are decoded, so fewer than 40 of the 2,000 are.
  Form->grab();  // paints what is in view
  const std::size_t Shown = Form->Preview().DecodeCount();
  EXPECT_GT(Shown, 0u);
  EXPECT_LT(Shown, 40u);
  EXPECT_TRUE(Form->Problems->toPlainText().contains("image 0000 (big_0000.bmp) is cut short"));
  // Scrolling to the end paints the last pictures.
  Form->Scroll->verticalScrollBar()->setValue(Form->Scroll->verticalScrollBar()->maximum());
  Form->grab();
  EXPECT_GT(Form->Preview().DecodeCount(), Shown);
  EXPECT_LT(Form->Preview().DecodeCount(), 2 * Shown + 10);
}

TEST(PreviewForm, ClosingWithAnUnsavedChoiceAsksFirst) {
  TTempDir Dir;
  const TPreviewPack Pack = MakePreviewPack("8", 0, 1);
  const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, "8");
  auto Form = Open(List);
  PickPalette(*Form, 256, 0);
  Form->For8Bit->click();
  // -1 cancels: close fails and no map file is written.
  int Answer = -1;
  Form->AskSaveOnClose = [&] { return Answer; };
  EXPECT_FALSE(Form->close()) << "Cancel keeps the window open";
  EXPECT_FALSE(FileExists(List + ".palettes"));
  // 1 saves the unsaved choice before the window closes.
  Answer = 1;
  EXPECT_TRUE(Form->close());
  EXPECT_EQ(TPackPreview(List).Choice(0), (TPaletteRef{256, 0}));
}

}  // namespace

namespace {

TEST(CompareForm, ShowsThePacksPictureInItsPaletteBesideTheEditedFile) {
  TTempDir Dir;
  const TPreviewPack Pack = MakePreviewPack("48", 0, 1);
  const std::string List = WritePreviewList(Dir.Path(), "menu.irl", Pack.Data, "48");
  // The map gives image 1, the 8-bit picture, the palette 256:0.
  WriteWholeFile(List + ".palettes", "0001 256:0\n");
  // The edited picture: 200 x 100, index x, colours (i, 255 - i, 7).
  std::vector<TRGB> Colours;
  for (int I = 0; I < 256; ++I)
    Colours.push_back({static_cast<std::uint8_t>(I), static_cast<std::uint8_t>(255 - I), 7});
  std::vector<std::uint8_t> Rows(200 * 100);
  // Each of the 100 rows runs through indexes 0 to 199, so the pixel at x has index x and colour
  // (x, 255 - x, 7).
  for (std::size_t I = 0; I < Rows.size(); ++I) Rows[I] = static_cast<std::uint8_t>(I % 200);
  const std::string Edited = Dir.Path("menu_0001.png");
  const std::vector<std::uint8_t> File = EncodeIndexedPng(200, 100, 8, Rows.data(), 200, Colours);
  WriteWholeFile(Edited, std::string(File.begin(), File.end()));

  // The form compares image 1 of the list with the edited file.
  TCompareForm Form(List, 1, Edited);
  EXPECT_EQ(Form.CurrentCaption->text(), "In the pack: menu_0001.png, 8-bit, 256:0");
  ASSERT_EQ(Form.EditedImage.size(), QSize(200, 100));
  for (int Zoom : {1, 2}) {
    Form.SetZoom(Zoom);
    const QImage Left = Form.Current->pixmap().toImage();
    const QImage Right = Form.Edited->pixmap().toImage();
    ASSERT_EQ(Left.size(), QSize(256, 256) * Zoom);
    ASSERT_EQ(Right.size(), QSize(200, 100) * Zoom);
    for (int X : {0, 9, 199}) {
      const int Index = PackIndex(Pack, '8', 1, X, 50);
      // Left is the pack picture at the block's first screen pixel; right is sampled at the
      // block's last screen pixel in x, X * Zoom + Zoom - 1, to check that the zoomed block is
      // filled.
      EXPECT_EQ(Hex(Left.pixel(X * Zoom, 50 * Zoom)), Hex(Colour256(0, Index))) << "x " << X;
      EXPECT_EQ(Hex(Right.pixel(X * Zoom + Zoom - 1, 50 * Zoom)), Hex(qRgb(X, 255 - X, 7)))
          << "x " << X;
    }
  }
  // Asking for image 2 of a two-image pack throws EFormatError, and a missing edited file throws
  // EFOpenError.
  EXPECT_THROW(TCompareForm(List, 2, Edited), EFormatError);
  EXPECT_THROW(TCompareForm(List, 0, Dir.Path("missing.png")), EFOpenError);
}

}  // namespace

namespace {
// Go to image and the columns of a wide window, over a pack of 2,000 images, and the keys that
// close the window.
TEST(PreviewForm, GoesToAnImageByItsHexNumberAndFillsAWideWindow) {
  TTempDir Dir;
  TPreviewPack Pack = MakePreviewPack("", 0, 0);
  PutWord(Pack.Data, 8, 2000);
  auto Form = Open(WritePreviewList(Dir.Path(), "big.irl", Pack.Data, std::string(2000, '8')));
  Form->resize(1900, 900);
  QApplication::processEvents();
  const int View = Form->Scroll->viewport()->width();
  // Cell is the distance between the left edges of neighbouring pictures: one picture plus its
  // spacing.
  const int Cell = Form->Grid->PictureRect(1).left() - Form->Grid->PictureRect(0).left();
  const int Columns = Form->Grid->ColumnCount();
  EXPECT_GE(Columns, 5) << "a view " << View << " pixels wide";
  // The columns spread over the whole width: no room for one more at the right.
  EXPECT_GT(Form->Grid->PictureRect(static_cast<std::size_t>(Columns - 1)).right() + Cell, View)
      << Columns << " columns " << Cell << " apart in " << View;
  // Image number Columns wraps to the second row, under image 0.
  EXPECT_EQ(Form->Grid->PictureRect(static_cast<std::size_t>(Columns)).left(),
            Form->Grid->PictureRect(0).left())
      << "image " << Columns << " starts the second row";

  struct TCase {
    QString Typed;
    std::size_t Image;  // selected and in view; 0 for none (the status line says why)
    QString Status;
  };
  // The 2,000 images are numbered 0 to 7CF in hex (1999), and lower case is accepted; 7D0 is 2000,
  // one past the end, and 2G is not hex; image 0 is never a wanted answer, so 0 can mean none.
  const std::vector<TCase> Cases = {
      {"2A", 42, "Image 2A: big_002A.bmp"},
      {"7cf", 1999, "Image 7CF: big_07CF.bmp"},
      {"7D0", 0, "No image 7D0: type a hex number from 0 to 7CF, as in the file names"},
      {"2G", 0, "No image 2G: type a hex number from 0 to 7CF, as in the file names"},
  };
  for (const TCase& Case : Cases) {
    // Clearing the selection first shows that a rejected number selects nothing.
    Form->Grid->Select({});
    Form->GoTo->setText(Case.Typed);
    QTest::keyClick(Form->GoTo, Qt::Key_Return);
    EXPECT_EQ(Form->Status->text(), Case.Status);
    if (Case.Image == 0) {
      EXPECT_TRUE(Form->Grid->Selection().empty()) << Case.Typed.toStdString();
      continue;
    }
    EXPECT_EQ(Form->Grid->Selection(), std::set<std::size_t>{Case.Image});
    // The visible part of the grid, in its own coordinates, must hold the whole picture, so GoTo
    // has scrolled to it.
    const QRect Seen = Form->Grid->visibleRegion().boundingRect();
    EXPECT_TRUE(Seen.contains(Form->Grid->PictureRect(Case.Image)))
        << Case.Typed.toStdString() << " lies outside the view";
  }

  for (const QKeySequence& Keys :
       {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
    // The window is shown and activated again before each key sequence, because the one before hid
    // it and the keys go only to the active window.
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    QTest::keySequence(Form.get(), Keys);
    EXPECT_FALSE(Form->isVisible()) << Keys.toString().toStdString() << " leaves it open";
  }
}
}  // namespace
