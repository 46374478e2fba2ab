#pragma once
// Side by side: an image as the pack holds it now, in the palette chosen for it, and the
// edited picture file meant to replace it, so a replay's check or a replay can be looked at.

#include <QLabel>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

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

  QLabel* Current;  // the pack's picture
  QLabel* Edited;   // the file's picture
  QLabel* CurrentCaption;
  QLabel* EditedCaption;
  QImage CurrentImage, EditedImage;  // at 1:1

 private:
  void Show();
  int ZoomFactor = 1;
};

// Opens the comparison as a window of its own (deleted when closed); a list, pack or file
// that cannot be read is reported in a message box and nothing opens (nullptr).
TCompareForm* OpenComparison(QWidget* Parent, const std::string& ListPath, std::uint32_t Image,
                             const std::string& EditedPath);
