#include "app/ui/CompareForm.h"

#include <QGridLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QShortcut>

#include "platform/Errors.h"
#include "platform/Text.h"

namespace {

QString FromLocal(const std::string& Text) { return QString::fromLocal8Bit(Text); }

QImage RgbImage(int Width, int Height, const std::vector<std::uint8_t>& Rgb) {
  QImage Image(Rgb.data(), Width, Height, 3 * Width, QImage::Format_RGB888);
  return Image.convertToFormat(QImage::Format_RGB32);  // a deep copy: Rgb may go
}

}  // namespace

TCompareForm::TCompareForm(const std::string& ListPath, std::uint32_t Image,
                           const std::string& EditedPath, QWidget* Parent)
    : QWidget(Parent) {
  TPackPreview Preview(ListPath);
  if (Image >= Preview.Images().size())
    throw EFormatError(ListPath + ": image " + IntToHex(Image, 4) +
                       " does not exist (the preview shows " +
                       std::to_string(Preview.Images().size()) + " images)");
  const TPreviewImage& Info = Preview.Images()[Image];
  CurrentImage = RgbImage(PreviewSide, PreviewSide, Preview.DecodeRgb(Image));
  const TRgbPicture File = LoadPictureRgb(EditedPath);
  EditedImage = RgbImage(File.Width, File.Height, File.Rgb);

  setWindowTitle(QStringLiteral("Compare - ") + FromLocal(Info.FileName));
  const TPaletteRef Ref = Preview.Choice(Image);
  CurrentCaption = new QLabel(
      FromLocal("In the pack: " + Info.FileName + ", " + std::to_string(Info.Depth) + "-bit, " +
                (Ref.Entries == 0 ? std::string("grey") : FormatPaletteRef(Ref))),
      this);
  EditedCaption = new QLabel(FromLocal("Edited: " + EditedPath + " (" + std::to_string(File.Width) +
                                       " x " + std::to_string(File.Height) + ")"),
                             this);
  EditedCaption->setWordWrap(true);
  Current = new QLabel(this);
  Edited = new QLabel(this);
  auto* Layout = new QGridLayout(this);
  Layout->addWidget(CurrentCaption, 0, 0);
  Layout->addWidget(EditedCaption, 0, 1);
  for (int Column = 0; Column < 2; ++Column) {
    auto* Scroll = new QScrollArea(this);
    Scroll->setWidget(Column == 0 ? Current : Edited);
    Scroll->setAlignment(Qt::AlignCenter);
    Layout->addWidget(Scroll, 1, Column);
  }
  auto* ZoomIn = new QShortcut(QKeySequence::ZoomIn, this);
  auto* ZoomOut = new QShortcut(QKeySequence::ZoomOut, this);
  auto* ZoomReset = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
  connect(ZoomIn, &QShortcut::activated, this, [this] { SetZoom(ZoomFactor * 2); });
  connect(ZoomOut, &QShortcut::activated, this, [this] { SetZoom(ZoomFactor / 2); });
  connect(ZoomReset, &QShortcut::activated, this, [this] { SetZoom(1); });
  Show();
  resize(2 * PreviewSide + 80, PreviewSide + 90);
}

void TCompareForm::SetZoom(int Zoom) {
  ZoomFactor = Zoom <= 1 ? 1 : Zoom <= 2 ? 2 : 4;
  Show();
}

void TCompareForm::Show() {
  auto Scaled = [this](const QImage& Image) {
    return QPixmap::fromImage(Image.scaled(Image.size() * ZoomFactor));  // nearest pixel
  };
  Current->setPixmap(Scaled(CurrentImage));
  Current->resize(Current->pixmap().size());
  Edited->setPixmap(Scaled(EditedImage));
  Edited->resize(Edited->pixmap().size());
}

TCompareForm* OpenComparison(QWidget* Parent, const std::string& ListPath, std::uint32_t Image,
                             const std::string& EditedPath) {
  TCompareForm* Form = nullptr;
  try {
    Form = new TCompareForm(ListPath, Image, EditedPath, Parent);
  } catch (const std::exception& Error) {
    QMessageBox::warning(Parent, QStringLiteral("Compare"), FromLocal(Error.what()));
    return nullptr;
  }
  Form->setWindowFlag(Qt::Window);
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->show();
  return Form;
}
