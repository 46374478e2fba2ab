/*
 * Shows an image resource list as a scrollable grid of its pictures, beside a list of the pack's
 * palette records, and lets the user pick which palette each picture is drawn with. TPreviewGrid
 * paints tiles straight from the form's TPackPreview and decodes a picture only when its tile is
 * painted. It keeps one colour table per palette entries, record and image depth until
 * ColoursChanged drops them all. TPreviewForm hands its buttons' choices to the core, then calls
 * Chosen so the grid repaints with the new colours. "Save palettes" writes the choice to the
 * core's map file, and closing with unsaved choices asks first. OpenPreview builds the core before
 * the window and shows a warning instead of a window when that fails.
 */
#include "app/ui/PreviewForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

#include "platform/Colour.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// Padding in pixels around each picture inside its tile; GoToClick also adds it to the scroll
// margins.
constexpr int Margin = 6;
// Palette records listed at most per kind: a damaged header may promise millions.
constexpr std::uint32_t MaxListedPalettes = 4096;
// Side in pixels of a palette's swatch icon, and the icon size of the palette list.
constexpr int SwatchSide = 48;

// The core's strings are in the local 8-bit encoding.
QString FromLocal(const std::string& Text) { return QString::fromLocal8Bit(Text); }

// Zero entries is how the list's first row, the grey palette, is stored, so it gets its own name.
QString PaletteName(const TPaletteRef& Ref) {
  if (Ref.Entries == 0) return QStringLiteral("grey");
  return FromLocal(FormatPaletteRef(Ref));
}

// Each channel becomes two zero-padded hex digits, upper-cased at the end: {255, 8, 0} gives
// "#FF0800".
QString HexColour(const TRGB& C) {
  return QStringLiteral("#%1%2%3")
      .arg(C.Red, 2, 16, QLatin1Char('0'))
      .arg(C.Green, 2, 16, QLatin1Char('0'))
      .arg(C.Blue, 2, 16, QLatin1Char('0'))
      .toUpper();
}

// A square of the palette's colours: 4 x 4 cells for 16 entries, 16 x 16 for 256.
QPixmap Swatch(const std::vector<TRGB>& Colours, int Entries) {
  // Any count other than 16 gets the 16 x 16 square, and a cell with no colour takes a default
  // TRGB.
  const int Side = Entries == 16 ? 4 : 16;
  QImage Image(Side, Side, QImage::Format_RGB32);
  for (int I = 0; I < Side * Side; ++I) {
    const TRGB C = static_cast<std::size_t>(I) < Colours.size() ? Colours[I] : TRGB{};
    Image.setPixel(I % Side, I / Side, qRgb(C.Red, C.Green, C.Blue));
  }
  // After scaling, each cell of a 4 x 4 swatch is 12 pixels wide and each cell of a 16 x 16 swatch
  // is 3.
  return QPixmap::fromImage(Image.scaled(SwatchSide, SwatchSide));
}

}  // namespace

// --- the grid of pictures ---

TPreviewGrid::TPreviewGrid(TPackPreview& Preview, QWidget* Parent)
    : QWidget(Parent), Preview(Preview) {
  // Without tracking, mouseMoveEvent fires only while a button is held, so the pixel readout would
  // stay empty.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  // paintEvent fills its whole rectangle with the window colour itself, so Qt does not have to
  // clear it first.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // Lays out one cell width, which gives a single column until the form's viewport filter passes
  // the real width.
  Relayout(CellWidth());
}

// The zoomed picture side plus Margin on both sides.
int TPreviewGrid::CellWidth() const { return PreviewSide * ZoomFactor + 2 * Margin; }
// The distance between column starts: the viewport's spare width is shared out among the columns,
// and it is never less than a cell. A 1000-pixel view with 140-pixel cells gives 7 columns 142
// apart.
int TPreviewGrid::Pitch() const { return std::max(CellWidth(), ViewWidthNow / Columns); }
// Below the picture there is room for two text lines: the file name, and the depth with the
// palette.
int TPreviewGrid::CellHeight() const {
  return PreviewSide * ZoomFactor + 2 * Margin + 2 * fontMetrics().height();
}

void TPreviewGrid::SetZoom(int Zoom) {
  // Snaps any request to 1, 2 or 4: 3 and 8 become 4, and anything below 1 becomes 1. Zooming in
  // from 4 therefore changes nothing.
  Zoom = Zoom <= 1 ? 1 : Zoom <= 2 ? 2 : 4;
  if (Zoom == ZoomFactor) return;
  ZoomFactor = Zoom;
  // Once the scroll area has taken the grid, its parent is the viewport, so the columns are fitted
  // to the visible width.
  Relayout(parentWidget() ? parentWidget()->width() : width());
  update();
  // Only sent when the zoom really changes.
  emit ZoomChanged(Zoom);
}

// Fits as many whole cells as the width holds, at least one, and rounds the rows up: 10 images in
// 3 columns make 4 rows. The fixed size keeps at least one row, so an empty pack still has a
// cell's height. The width is at least one cell, so a narrow view scrolls sideways.
void TPreviewGrid::Relayout(int ViewWidth) {
  Columns = std::max(1, ViewWidth / CellWidth());
  ViewWidthNow = ViewWidth;
  const std::size_t Count = Preview.Images().size();
  const int Rows = static_cast<int>((Count + static_cast<std::size_t>(Columns) - 1) /
                                    static_cast<std::size_t>(Columns));
  setFixedSize(std::max(ViewWidth, CellWidth()), std::max(1, Rows) * CellHeight());
}

// Tiles run left to right and then down, so image K sits in column K % Columns of row K / Columns.
QRect TPreviewGrid::TileRect(std::size_t K) const {
  const int Column = static_cast<int>(K % static_cast<std::size_t>(Columns));
  const int Row = static_cast<int>(K / static_cast<std::size_t>(Columns));
  // The picture keeps its place at the left of its column; the column takes the spare width.
  return QRect(Column * Pitch(), Row * CellHeight(), CellWidth(), CellHeight());
}

// The picture sits at the tile's top left, inset by Margin and drawn at the zoomed size.
QRect TPreviewGrid::PictureRect(std::size_t K) const {
  const QRect Tile = TileRect(K);
  return QRect(Tile.left() + Margin, Tile.top() + Margin, PreviewSide * ZoomFactor,
               PreviewSide * ZoomFactor);
}

// Maps a widget point to an image and an unzoomed pixel. It returns false for negative points,
// points past the last column, tiles past the last image, and the margins or captions around a
// picture. At zoom 2, a point 10 pixels right of a picture's left edge is X 5.
bool TPreviewGrid::PixelAt(const QPoint& Point, std::size_t& K, int& X, int& Y) const {
  if (Point.x() < 0 || Point.y() < 0) return false;
  const int Column = Point.x() / Pitch();
  if (Column >= Columns) return false;
  K = static_cast<std::size_t>(Point.y() / CellHeight()) * static_cast<std::size_t>(Columns) +
      static_cast<std::size_t>(Column);
  if (K >= Preview.Images().size()) return false;
  const QRect Picture = PictureRect(K);
  if (!Picture.contains(Point)) return false;
  X = (Point.x() - Picture.left()) / ZoomFactor;
  Y = (Point.y() - Picture.top()) / ZoomFactor;
  return true;
}

// Cached by palette entries, palette record and image depth, so every picture that shares all
// three also shares one table.
const QList<QRgb>& TPreviewGrid::ColourTable(std::size_t K) {
  const TPaletteRef Ref = Preview.Choice(K);
  const auto Key = std::make_tuple(Ref.Entries, Ref.Record, Preview.Images()[K].Depth);
  auto Found = Tables.find(Key);
  if (Found == Tables.end()) {
    QList<QRgb> Table;
    for (const TRGB& C : Preview.ImageColours(K)) Table.push_back(qRgb(C.Red, C.Green, C.Blue));
    Table.resize(256, qRgb(0, 0, 0));  // no index past the picture's entries, but be safe
    Found = Tables.emplace(Key, std::move(Table)).first;
  }
  return Found->second;
}

// Converting to RGB32 gives the result its own pixels; the indexed image only wraps the core's
// buffer.
QImage TPreviewGrid::Picture(std::size_t K) {
  const std::vector<std::uint8_t>& Pixels = Preview.Indices(K);
  QImage Indexed(Pixels.data(), PreviewSide, PreviewSide, PreviewSide, QImage::Format_Indexed8);
  Indexed.setColorTable(ColourTable(K));
  return Indexed.convertToFormat(QImage::Format_RGB32);
}

// To be called after the palette choice changes: the cached tables are rebuilt from the new choice
// on the next paint.
void TPreviewGrid::ColoursChanged() {
  Tables.clear();
  update();
}

// Replaces the whole selection; SelectionChanged is what lets the form switch "Selected images" on
// and off.
void TPreviewGrid::Select(const std::set<std::size_t>& Images) {
  Selected = Images;
  update();
  emit SelectionChanged();
}

void TPreviewGrid::paintEvent(QPaintEvent* Event) {
  QPainter Painter(this);
  Painter.fillRect(Event->rect(), palette().window());
  const std::size_t Count = Preview.Images().size();
  if (Count == 0) return;
  const QRect Area = Event->rect();
  // Only the rows that cross the dirty rectangle are visited; the max keeps a negative top from
  // wrapping round in the unsigned type.
  const std::size_t FirstRow = static_cast<std::size_t>(std::max(0, Area.top() / CellHeight()));
  const std::size_t LastRow = static_cast<std::size_t>(std::max(0, Area.bottom() / CellHeight()));
  const int Line = fontMetrics().height();
  for (std::size_t Row = FirstRow; Row <= LastRow; ++Row)
    for (int Column = 0; Column < Columns; ++Column) {
      const std::size_t K =
          Row * static_cast<std::size_t>(Columns) + static_cast<std::size_t>(Column);
      // Indices only grow from here on, so once one is past the last image, every later tile is
      // empty too.
      if (K >= Count) return;
      const QRect Tile = TileRect(K);
      // Tiles in a visited row that lie outside the dirty rectangle are skipped.
      if (!Tile.intersects(Area)) continue;
      const TPreviewImage& Image = Preview.Images()[K];
      const QRect Where = PictureRect(K);
      // Inset by one pixel, so neighbouring selected tiles still show a gap.
      if (Selected.count(K)) Painter.fillRect(Tile.adjusted(1, 1, -1, -1), palette().highlight());
      try {
        // Decoded here, when first painted: nothing is read for images never scrolled to.
        const std::vector<std::uint8_t>& Pixels = Preview.Indices(K);
        QImage Indexed(Pixels.data(), PreviewSide, PreviewSide, PreviewSide,
                       QImage::Format_Indexed8);
        Indexed.setColorTable(ColourTable(K));
        // Scales the picture to the zoomed Where rectangle.
        Painter.drawImage(Where, Indexed);
      } catch (const std::exception&) {
        Painter.fillRect(Where, Qt::darkRed);  // the pack changed or went away under us
      }
      Painter.setPen(Selected.count(K) ? palette().highlightedText().color()
                                       : palette().windowText().color());
      // Caption lines start just under the picture and are as wide as it; the second line is one
      // text line lower.
      const QRect Caption(Tile.left() + Margin, Where.bottom() + 1, Where.width(), Line);
      Painter.drawText(
          Caption, Qt::AlignLeft | Qt::AlignVCenter,
          fontMetrics().elidedText(FromLocal(Image.FileName), Qt::ElideMiddle, Where.width()));
      QString Second =
          QStringLiteral("%1-bit  %2").arg(Image.Depth).arg(PaletteName(Preview.Choice(K)));
      if (Image.CutShort()) Second += QStringLiteral("  (cut short)");
      Painter.drawText(Caption.translated(0, Line), Qt::AlignLeft | Qt::AlignVCenter, Second);
    }
}

void TPreviewGrid::mousePressEvent(QMouseEvent* Event) {
  setFocus();
  const QPoint Point = Event->position().toPoint();
  // The pitch can leave a strip right of the last column, and clicks there are ignored.
  if (Point.x() / Pitch() >= Columns) return;
  const std::size_t K =
      static_cast<std::size_t>(Point.y() / CellHeight()) * static_cast<std::size_t>(Columns) +
      static_cast<std::size_t>(Point.x() / Pitch());
  // The hit test uses the whole tile, so a click on the caption or the margin also picks the
  // image.
  if (K >= Preview.Images().size() || !TileRect(K).contains(Point)) return;
  std::set<std::size_t> Next;
  if (Event->modifiers() & Qt::ShiftModifier) {
    // Shift selects the range from Anchor to K, and Ctrl with Shift adds that range to the
    // selection. The anchor stays put, so repeated Shift-clicks all pivot on the same image.
    for (std::size_t I = std::min(Anchor, K); I <= std::max(Anchor, K); ++I) Next.insert(I);
    if (Event->modifiers() & Qt::ControlModifier) Next.insert(Selected.begin(), Selected.end());
  } else if (Event->modifiers() & Qt::ControlModifier) {
    Next = Selected;
    // erase returns 0 when K was not selected; then it is added, so Ctrl toggles one image.
    if (!Next.erase(K)) Next.insert(K);
    Anchor = K;
  } else {
    Next.insert(K);
    Anchor = K;
  }
  Select(Next);
}

void TPreviewGrid::mouseMoveEvent(QMouseEvent* Event) {
  std::size_t K;
  int X, Y;
  // An empty text clears the status line once the pointer is off every picture.
  if (!PixelAt(Event->position().toPoint(), K, X, Y)) {
    emit Hovered(QString());
    return;
  }
  try {
    // The pixel's byte, row by row with a stride of PreviewSide.
    const int Index = Preview.Indices(K)[static_cast<std::size_t>(Y * PreviewSide + X)];
    const std::vector<TRGB> Colours = Preview.ImageColours(K);
    // An index past the palette's colours is reported with a default TRGB.
    const TRGB Colour = static_cast<std::size_t>(Index) < Colours.size() ? Colours[Index] : TRGB{};
    emit Hovered(QStringLiteral("%1: x %2, y %3, index %4 (%5)")
                     .arg(FromLocal(Preview.Images()[K].FileName))
                     .arg(X)
                     .arg(Y)
                     .arg(Index)
                     .arg(HexColour(Colour)));
  } catch (const std::exception& Error) {
    // Reading the pixels can throw; the error text takes the readout's place.
    emit Hovered(FromLocal(Error.what()));
  }
}

void TPreviewGrid::leaveEvent(QEvent*) { emit Hovered(QString()); }

void TPreviewGrid::wheelEvent(QWheelEvent* Event) {
  if (!(Event->modifiers() & Qt::ControlModifier)) {
    Event->ignore();  // plain wheel: the scroll area scrolls
    return;
  }
  // One zoom step per wheel event, however large the delta.
  const int Steps = Event->angleDelta().y();
  if (Steps > 0) SetZoom(ZoomFactor * 2);
  // Halving zoom 1 gives 0, which snaps back to 1, so nothing changes.
  if (Steps < 0) SetZoom(ZoomFactor / 2);
  Event->accept();
}

// --- the window ---

TPreviewForm::TPreviewForm(std::unique_ptr<TPackPreview> Preview, QWidget* Parent)
    : QWidget(Parent), Core(std::move(Preview)) {
  setWindowTitle(QStringLiteral("Preview - ") + FromLocal(ExtractFileName(Core->ListPath())));
  // Wide screens get a wide window: more columns of pictures.
  resize(1000, 700);
  if (const QScreen* Screen = QGuiApplication::primaryScreen()) {
    const QSize Room = Screen->availableGeometry().size();
    // Four fifths of the free screen, but never smaller than 1000 x 700: a 2560 x 1440 screen
    // gives 2048 x 1152.
    resize(std::max(1000, Room.width() * 4 / 5), std::max(700, Room.height() * 4 / 5));
  }

  Scroll = new QScrollArea(this);
  Grid = new TPreviewGrid(*Core, Scroll);
  Scroll->setWidget(Grid);
  // The grid sets its own fixed size in Relayout, and the scroll area adds bars around it.
  Scroll->setWidgetResizable(false);
  // Watching the viewport's resizes is what refits the columns to the visible width.
  Scroll->viewport()->installEventFilter(this);
  Scroll->verticalScrollBar()->setSingleStep(32);

  Palettes = new QListWidget(this);
  Palettes->setIconSize(QSize(SwatchSide, SwatchSide));
  Palettes->setMinimumWidth(190);
  FillPalettes();

  ForSelected = new QPushButton(QStringLiteral("Selected images"), this);
  For4Bit = new QPushButton(QStringLiteral("All 4-bit images"), this);
  For8Bit = new QPushButton(QStringLiteral("All 8-bit images"), this);
  SavePalettes = new QPushButton(QStringLiteral("Save palettes"), this);
  SavePalettes->setToolTip(
      FromLocal("Writes the choice to " + Core->MapPath() + ", which extraction uses"));
  Status = new QLabel(this);
  Status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Problems = new QPlainTextEdit(this);
  Problems->setReadOnly(true);
  Problems->setMaximumHeight(90);
  GoTo = new QLineEdit(this);
  GoTo->setPlaceholderText(QStringLiteral("e.g. 2A"));
  GoTo->setToolTip(QStringLiteral(
      "An image's number in hex, as its file name writes it (2A for menu_002A.bmp); Enter "
      "scrolls to it and selects it"));

  auto* Side = new QVBoxLayout;
  Side->addWidget(new QLabel(QStringLiteral("Go to image:"), this));
  Side->addWidget(GoTo);
  Side->addSpacing(8);
  Side->addWidget(new QLabel(QStringLiteral("Palettes:"), this));
  Side->addWidget(Palettes, 1);
  Side->addWidget(new QLabel(QStringLiteral("Use the palette for:"), this));
  Side->addWidget(ForSelected);
  Side->addWidget(For4Bit);
  Side->addWidget(For8Bit);
  Side->addSpacing(12);
  Side->addWidget(SavePalettes);
  auto* Top = new QHBoxLayout;
  Top->addWidget(Scroll, 1);
  Top->addLayout(Side);
  auto* Whole = new QVBoxLayout(this);
  Whole->addWidget(Problems);
  Whole->addLayout(Top, 1);
  Whole->addWidget(Status);

  // Replaceable hooks, like the main window's, so the questions can be answered without a dialog.
  AskReplaceBrokenMap = [this](const QString& Problem) {
    return QMessageBox::question(this, QStringLiteral("Save palettes"),
                                 Problem + QStringLiteral("\n\nReplace this palette map?")) ==
           QMessageBox::Yes;
  };
  AskSaveOnClose = [this] {
    const auto Answer = QMessageBox::question(
        this, QStringLiteral("Preview"), QStringLiteral("Save the palettes you chose?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Save, Discard and Cancel become 1, 0 and -1, which closeEvent acts on.
    return Answer == QMessageBox::Save ? 1 : Answer == QMessageBox::Discard ? 0 : -1;
  };
  ShowError = [this](const QString& Text) {
    QMessageBox::warning(this, QStringLiteral("Preview"), Text);
  };

  connect(ForSelected, &QPushButton::clicked, this, &TPreviewForm::ForSelectedClick);
  connect(For4Bit, &QPushButton::clicked, this, [this] { ForDepthClick(4); });
  connect(For8Bit, &QPushButton::clicked, this, [this] { ForDepthClick(8); });
  connect(SavePalettes, &QPushButton::clicked, this, &TPreviewForm::SavePalettesClick);
  connect(GoTo, &QLineEdit::returnPressed, this, &TPreviewForm::GoToClick);
  connect(Palettes, &QListWidget::itemDoubleClicked, this, &TPreviewForm::ForSelectedClick);
  connect(Grid, &TPreviewGrid::Hovered, Status, &QLabel::setText);
  // "Selected images" is on only while something is selected; it starts off because the selection
  // starts empty.
  connect(Grid, &TPreviewGrid::SelectionChanged, this,
          [this] { ForSelected->setEnabled(!Grid->Selection().empty()); });
  ForSelected->setEnabled(false);

  auto* ZoomIn = new QShortcut(QKeySequence::ZoomIn, this);
  auto* ZoomInToo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this);
  auto* ZoomOut = new QShortcut(QKeySequence::ZoomOut, this);
  auto* ZoomReset = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
  auto* All = new QShortcut(QKeySequence::SelectAll, this);
  auto* CloseKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  auto* CloseKeyToo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
  connect(CloseKey, &QShortcut::activated, this, &QWidget::close);
  connect(CloseKeyToo, &QShortcut::activated, this, &QWidget::close);
  connect(ZoomIn, &QShortcut::activated, this, [this] { SetZoom(Grid->Zoom() * 2); });
  connect(ZoomInToo, &QShortcut::activated, this, [this] { SetZoom(Grid->Zoom() * 2); });
  connect(ZoomOut, &QShortcut::activated, this, [this] { SetZoom(Grid->Zoom() / 2); });
  connect(ZoomReset, &QShortcut::activated, this, [this] { SetZoom(1); });
  // Ctrl+A selects every image index in the pack.
  connect(All, &QShortcut::activated, this, [this] {
    std::set<std::size_t> Every;
    for (std::size_t K = 0; K < Core->Images().size(); ++K) Every.insert(K);
    Grid->Select(Every);
  });
  ShowProblems();
}

void TPreviewForm::Guarded(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& Error) {
    ShowError(FromLocal(Error.what()));
  }
}

void TPreviewForm::FillPalettes() {
  // The grey row stores 0 entries and record 0, the ref PaletteName shows as "grey".
  auto* Grey = new QListWidgetItem(QStringLiteral("grey"), Palettes);
  Grey->setData(Qt::UserRole, 0);
  Grey->setData(Qt::UserRole + 1, 0u);
  Grey->setIcon(Swatch(GreyColours(16), 16));
  for (int Entries : {16, 256}) {
    // At most MaxListedPalettes rows of each kind; ShowProblems adds a line saying so.
    const std::uint32_t Count = std::min(Core->PaletteCount(Entries), MaxListedPalettes);
    for (std::uint32_t R = 0; R < Count; ++R) {
      const TPaletteRef Ref{Entries, R};
      // Named as the colour table file extraction writes for it: menu16_0000.act.
      auto* Item = new QListWidgetItem(
          PaletteName(Ref) + QStringLiteral("   ") +
              FromLocal(Core->Base() + std::to_string(Entries) + "_" + IntToHex(R, 4) + ".act"),
          Palettes);
      Item->setData(Qt::UserRole, Entries);
      Item->setData(Qt::UserRole + 1, R);
      // A record that cannot be read keeps its row, without a swatch, and its error becomes the
      // tooltip.
      try {
        Item->setIcon(Swatch(Core->RecordColours(Ref), Entries));
      } catch (const std::exception& Error) {
        Item->setToolTip(FromLocal(Error.what()));
      }
    }
  }
  // Starting on the grey row means CurrentPalette has an item from the start.
  Palettes->setCurrentRow(0);
}

void TPreviewForm::ShowProblems() {
  QStringList Lines;
  for (const std::string& Line : Core->Problems()) Lines << FromLocal(Line);
  if (!Core->MapProblem().empty())
    Lines << FromLocal(Core->MapProblem()) +
                 QStringLiteral(
                     " (the map is not applied; \"Save palettes\" asks before replacing it)");
  if (Core->PaletteCount(16) > MaxListedPalettes || Core->PaletteCount(256) > MaxListedPalettes)
    Lines << QStringLiteral("Only the first %1 palette records of each kind are listed.")
                 .arg(MaxListedPalettes);
  Problems->setPlainText(Lines.join(QLatin1Char('\n')));
  // The problems pane appears only when there is a line to show.
  Problems->setVisible(!Lines.isEmpty());
}

TPaletteRef TPreviewForm::CurrentPalette() const {
  const QListWidgetItem* Item = Palettes->currentItem();
  // With no current row, a default TPaletteRef is returned.
  if (!Item) return {};
  return {Item->data(Qt::UserRole).toInt(), Item->data(Qt::UserRole + 1).toUInt()};
}

void TPreviewForm::SetZoom(int Zoom) { Grid->SetZoom(Zoom); }

void TPreviewForm::GoToClick() {
  const QString Typed = GoTo->text().trimmed();
  bool Number = false;
  // Parsed as hex, as the file names write it: "2A" is image 42. Text that is not a number, or a
  // number past the last image, only sets a message.
  const qulonglong K = Typed.toULongLong(&Number, 16);
  const std::size_t Count = Core->Images().size();
  if (!Number || K >= Count) {
    Status->setText(
        Count == 0
            ? QStringLiteral("The pack holds no image")
            : QStringLiteral("No image %1: type a hex number from 0 to %2, as in the file names")
                  .arg(Typed, FromLocal(IntToHex(Count - 1, 1))));
    return;
  }
  Grid->Select({static_cast<std::size_t>(K)});
  const QRect Where = Grid->PictureRect(static_cast<std::size_t>(K));
  // The margins of half the picture plus Margin bring the whole picture and its padding into view.
  Scroll->ensureVisible(Where.center().x(), Where.center().y(), Where.width() / 2 + Margin,
                        Where.height() / 2 + Margin);
  Status->setText(
      QStringLiteral("Image %1: %2").arg(Typed.toUpper(), FromLocal(Core->Images()[K].FileName)));
}

void TPreviewForm::Chosen() {
  Grid->ColoursChanged();
  // The status line may still show a pixel's colour under the old palette, so it is cleared.
  Status->setText(QString());
}

void TPreviewForm::ForSelectedClick() {
  // The set gives the selected indices in increasing order.
  const std::vector<std::size_t> Ks(Grid->Selection().begin(), Grid->Selection().end());
  if (Ks.empty()) return;
  // Chosen runs whether or not the core threw.
  Guarded([&] { Core->Choose(Ks, CurrentPalette()); });
  Chosen();
}

void TPreviewForm::ForDepthClick(int Depth) {
  Guarded([&] { Core->ChooseForDepth(Depth, CurrentPalette()); });
  Chosen();
}

// While the map has a problem, the user is asked first, and declining returns without saving, so
// Modified stays set. Passing true to SavePalettes replaces the map. ShowProblems then rebuilds
// the pane from the core's current problems.
void TPreviewForm::SavePalettesClick() {
  Guarded([&] {
    if (!Core->MapProblem().empty()) {
      if (!AskReplaceBrokenMap(FromLocal(Core->MapProblem()))) return;
      Core->SavePalettes(true);
    } else {
      Core->SavePalettes();
    }
    ShowProblems();
    Status->setText(QStringLiteral("Saved ") + FromLocal(Core->MapPath()));
  });
}

bool TPreviewForm::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Scroll->viewport() && Event->type() == QEvent::Resize)
    Grid->Relayout(Scroll->viewport()->width());
  // The event still goes on after the relayout.
  return QWidget::eventFilter(Watched, Event);
}

// Cancel keeps the window open, Discard closes it unsaved, and Save closes it only if Modified is
// clear afterwards, so a save that failed or was declined keeps the window open.
void TPreviewForm::closeEvent(QCloseEvent* Event) {
  if (Core->Modified()) {
    const int Answer = AskSaveOnClose();
    if (Answer < 0) {
      Event->ignore();
      return;
    }
    if (Answer == 1) {
      SavePalettesClick();
      if (Core->Modified()) {  // not saved: stay open so nothing is lost
        Event->ignore();
        return;
      }
    }
  }
  Event->accept();
}

// Builds the core first, and a failure shows a warning and returns nullptr. The form is a separate
// top-level window although it has a parent, and closing it deletes it.
TPreviewForm* OpenPreview(QWidget* Parent, const std::string& ListPath, TImageFormat Format) {
  std::unique_ptr<TPackPreview> Preview;
  try {
    Preview = std::make_unique<TPackPreview>(ListPath, Format);
  } catch (const std::exception& Error) {
    QMessageBox::warning(Parent, QStringLiteral("Preview"), FromLocal(Error.what()));
    return nullptr;
  }
  auto* Form = new TPreviewForm(std::move(Preview), Parent);
  Form->setWindowFlag(Qt::Window);
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->show();
  return Form;
}
