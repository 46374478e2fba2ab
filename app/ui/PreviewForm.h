#pragma once
// The "Preview" window: every image of a list's pack as a picture in the palette chosen for
// it, the pack's palettes as swatches, choosing palettes and saving them as the list's
// palette map. The reading, decoding and the choice live in TPackPreview
// (app/core/PackPreview.h); this window paints what it gives and forwards clicks to it.

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "app/core/PackPreview.h"

// The pictures, laid out in rows as wide as the view allows. Only what is painted is
// decoded, so a pack of thousands of images opens at once and fills in as it is scrolled.
class TPreviewGrid : public QWidget {
  Q_OBJECT
 public:
  TPreviewGrid(TPackPreview& Preview, QWidget* Parent = nullptr);

  // 1, 2 or 4 screen pixels a picture pixel.
  int Zoom() const { return ZoomFactor; }
  void SetZoom(int Zoom);
  // Lays the tiles out for a view ViewWidth pixels wide, as many columns as fit spread over
  // the whole width, and takes the height they need.
  void Relayout(int ViewWidth);
  int ColumnCount() const { return Columns; }
  // Where image K's picture is painted, in this widget's coordinates.
  QRect PictureRect(std::size_t K) const;
  // The image and picture pixel under Point, or false.
  bool PixelAt(const QPoint& Point, std::size_t& K, int& X, int& Y) const;
  // Image K at 1:1 in its chosen palette, as it is painted.
  QImage Picture(std::size_t K);

  const std::set<std::size_t>& Selection() const { return Selected; }
  void Select(const std::set<std::size_t>& Images);
  // Forgets the colour tables made for painting (after a palette choice).
  void ColoursChanged();

 signals:
  void SelectionChanged();
  void Hovered(const QString& Text);
  void ZoomChanged(int Zoom);

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void leaveEvent(QEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;

 private:
  QRect TileRect(std::size_t K) const;
  const QList<QRgb>& ColourTable(std::size_t K);
  int CellWidth() const;
  int CellHeight() const;
  // The distance from one column to the next: a cell and its share of the spare width.
  int Pitch() const;

  TPackPreview& Preview;
  int ZoomFactor = 1;
  int Columns = 1;
  int ViewWidthNow = 0;
  std::set<std::size_t> Selected;
  std::size_t Anchor = 0;
  std::map<std::tuple<int, std::uint32_t, int>, QList<QRgb>> Tables;
};

class TPreviewForm : public QWidget {
  Q_OBJECT
 public:
  // Takes over an opened preview.
  explicit TPreviewForm(std::unique_ptr<TPackPreview> Preview, QWidget* Parent = nullptr);

  TPackPreview& Preview() { return *Core; }

  TPreviewGrid* Grid;
  QScrollArea* Scroll;
  // "grey" first, then every 16-colour and every 256-colour record, each with its swatch.
  QListWidget* Palettes;
  QPushButton* ForSelected;
  QPushButton* For4Bit;
  QPushButton* For8Bit;
  QPushButton* SavePalettes;
  QLabel* Status;
  // "Go to image": an image number in hex, as the file names write it (2A: menu_002A.bmp).
  QLineEdit* GoTo;
  // What is wrong with the pack, the list or the map; hidden when nothing is.
  QPlainTextEdit* Problems;

  // Hooks, defaulting to message boxes; tests replace them.
  // The map beside the list is broken: replace it? (the problem with its file and line)
  std::function<bool(const QString& Problem)> AskReplaceBrokenMap;
  // The choice is not saved and the window closes: 1 save, 0 discard, -1 stay open.
  std::function<int()> AskSaveOnClose;
  std::function<void(const QString& Text)> ShowError;

  // The palette of the list's current row: Entries 0 is grey.
  TPaletteRef CurrentPalette() const;
  void SetZoom(int Zoom);
  // Scrolls to the image GoTo names and selects it; says in the status line when there is
  // no such image.
  void GoToClick();

 public slots:
  void ForSelectedClick();
  void ForDepthClick(int Depth);
  void SavePalettesClick();

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

 private:
  void Guarded(const std::function<void()>& Action);
  void Chosen();
  void FillPalettes();
  void ShowProblems();

  std::unique_ptr<TPackPreview> Core;
};

// Opens the preview of the image resource list at ListPath as a window of its own (deleted
// when closed). A list or pack that cannot be read at all is reported in a message box and
// nothing opens (nullptr). Format gives the file names' extension, as the run's image format
// names the extracted files.
TPreviewForm* OpenPreview(QWidget* Parent, const std::string& ListPath,
                          TImageFormat Format = ifBmp);
