#pragma once
// Side by side: an image as the pack holds it now, in the palette chosen for it, and the
// edited picture file meant to replace it, so a replay's check or a replay can be looked at.
// Below them, what the replay makes of the file; the pixels it refuses for their colours can
// be marked, and the run's other refused pictures stepped through.

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/CompareSteps.h"
#include "app/core/PackPreview.h"

class TCompareForm : public QWidget {
  Q_OBJECT
 public:
  // Throws what TPackPreview and LoadPictureRgb throw, and EFormatError for an image the
  // pack does not hold.
  TCompareForm(const std::string& ListPath, std::uint32_t Image, const std::string& EditedPath,
               QWidget* Parent = nullptr);

  // 1, 2 or 4 screen pixels a picture pixel (Ctrl++, Ctrl+-, Ctrl+0).
  void SetZoom(int Zoom);
  int Zoom() const { return ZoomFactor; }
  // The run's pictures (TRunContext::ImageReports): Previous and Next then step through the
  // refused ones, the picture shown among them.
  void SetRunPictures(const std::vector<TRunContext::TImageReport>& Reports);
  // Shows the previous or next step; a picture that cannot be read is named in Verdict and
  // the window stays where it was.
  void ShowPrevious();
  void ShowNext();

  QLabel* Current;  // the pack's picture
  QLabel* Edited;   // the file's picture
  QLabel* CurrentCaption;
  QLabel* EditedCaption;
  QLabel* Verdict;         // what the replay makes of the file, a line each
  QCheckBox* MarkRefused;  // paints the refused pixels in MarkColour
  QPushButton* Previous;
  QPushButton* Next;
  QLabel* StepCaption;               // "refused picture 2 of 5"
  QImage CurrentImage, EditedImage;  // at 1:1, unmarked
  // Pixels the replay refuses for their colours, as Y * 256 + X; Refused: the replay leaves
  // the picture out (for its colours, its size or any other reason).
  std::vector<std::uint32_t> RefusedPixels;
  bool Refused = false;
  static constexpr QRgb MarkColour = 0xFFFF00FF;       // magenta
  static constexpr QRgb OtherMarkColour = 0xFF00FF00;  // green, on magenta-like pixels

 private:
  void Load(const std::string& ListPath, std::uint32_t Image, const std::string& EditedPath);
  void Step(bool Forward);
  void ShowSteps();
  void Show();
  int ZoomFactor = 1;
  TRunContext::TImageReport Shown;
  std::optional<TCompareSteps> Steps;
};

// Opens the comparison as a window of its own (deleted when closed); a list, pack or file
// that cannot be read is reported in a message box and nothing opens (nullptr).
TCompareForm* OpenComparison(QWidget* Parent, const std::string& ListPath, std::uint32_t Image,
                             const std::string& EditedPath);
// The same for one of a run's pictures, with Previous and Next over the run's refused ones.
TCompareForm* OpenComparison(QWidget* Parent, const std::vector<TRunContext::TImageReport>& Reports,
                             const TRunContext::TImageReport& Shown);
