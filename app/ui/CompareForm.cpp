/*
 * Shows one image of a pack, decoded at PreviewSide x PreviewSide in the palette chosen for it,
 * beside the edited picture file that is meant to replace it, with the replay's verdict on that
 * file below them. The constructor lays out the widgets and wires the zoom keys and the buttons,
 * then calls Load. Load reads both pictures and replays the file with PrepareListImage, which
 * fills Verdict, RefusedPixels and Refused, and then Show paints the pictures. Show scales both
 * pictures by ZoomFactor and, while MarkRefused is checked, recolours the refused pixels on a copy
 * of the edited picture. SetRunPictures puts a TCompareSteps over a run's reports, and Step moves
 * through it, reloads, and moves back if loading throws. ShowSteps keeps the buttons and the step
 * caption in line with the steps.
 */
#include "app/ui/CompareForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMessageBox>
#include <QPixmap>
#include <QScrollArea>
#include <QShortcut>

#include "formats/FormatHandlers.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

QString FromLocal(const std::string& Text) { return QString::fromLocal8Bit(Text); }

QImage RgbImage(int Width, int Height, const std::vector<std::uint8_t>& Rgb) {
  // The image only wraps Rgb's bytes: three bytes a pixel, rows of 3 * Width bytes with no
  // padding. A picture 256 pixels wide, for example, takes 768 bytes a row, so Rgb must hold at
  // least 3 * Width * Height bytes.
  QImage Image(Rgb.data(), Width, Height, 3 * Width, QImage::Format_RGB888);
  return Image.convertToFormat(QImage::Format_RGB32);  // a deep copy: Rgb may go
}

// The picture as extraction named it for the file really read: a .png when PNG was extracted.
TImageFormat FormatOfFile(const std::string& Path) {
  const QString Name = FromLocal(ExtractFileName(Path));
  // The test ignores case, so "A.PNG" gives ifPng. Any other name, one without an extension
  // included, gives ifBmp.
  return Name.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive) ? ifPng : ifBmp;
}

}  // namespace

TCompareForm::TCompareForm(const std::string& ListPath, std::uint32_t Image,
                           const std::string& EditedPath, QWidget* Parent)
    : QWidget(Parent) {
  CurrentCaption = new QLabel(this);
  EditedCaption = new QLabel(this);
  EditedCaption->setWordWrap(true);
  Current = new QLabel(this);
  Edited = new QLabel(this);
  Verdict = new QLabel(this);
  Verdict->setWordWrap(true);
  Verdict->setTextInteractionFlags(Qt::TextSelectableByMouse);
  MarkRefused = new QCheckBox(QStringLiteral("&Mark refused pixels"), this);
  MarkRefused->setChecked(true);
  MarkRefused->setToolTip(
      QStringLiteral("Paint the pixels whose colour is in no entry of the "
                     "image's palette in magenta (in green where they are magenta already)"));
  Previous = new QPushButton(QStringLiteral("&Previous"), this);
  Next = new QPushButton(QStringLiteral("&Next"), this);
  Previous->setToolTip(QStringLiteral("The run's refused picture before this one"));
  Next->setToolTip(QStringLiteral("The run's refused picture after this one"));
  StepCaption = new QLabel(this);

  auto* Layout = new QGridLayout(this);
  Layout->addWidget(CurrentCaption, 0, 0);
  Layout->addWidget(EditedCaption, 0, 1);
  for (int Column = 0; Column < 2; ++Column) {
    auto* Scroll = new QScrollArea(this);
    Scroll->setWidget(Column == 0 ? Current : Edited);
    Scroll->setAlignment(Qt::AlignCenter);
    Layout->addWidget(Scroll, 1, Column);
  }
  Layout->setRowStretch(1, 1);
  Layout->addWidget(Verdict, 2, 0, 1, 2);
  auto* Bar = new QHBoxLayout;
  Bar->addWidget(MarkRefused);
  Bar->addStretch(1);
  Bar->addWidget(StepCaption);
  Bar->addWidget(Previous);
  Bar->addWidget(Next);
  Layout->addLayout(Bar, 3, 0, 1, 2);

  auto* ZoomIn = new QShortcut(QKeySequence::ZoomIn, this);
  auto* ZoomOut = new QShortcut(QKeySequence::ZoomOut, this);
  auto* ZoomReset = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this);
  connect(ZoomIn, &QShortcut::activated, this, [this] { SetZoom(ZoomFactor * 2); });
  connect(ZoomOut, &QShortcut::activated, this, [this] { SetZoom(ZoomFactor / 2); });
  connect(ZoomReset, &QShortcut::activated, this, [this] { SetZoom(1); });
  connect(MarkRefused, &QCheckBox::toggled, this, [this] { Show(); });
  connect(Previous, &QPushButton::clicked, this, [this] { ShowPrevious(); });
  connect(Next, &QPushButton::clicked, this, [this] { ShowNext(); });

  Load(ListPath, Image, EditedPath);
  // Shown is filled after Load so that it carries the refused flag Load has just found.
  // SetRunPictures hands it to TCompareSteps as the picture now shown.
  Shown = {ExtractFileName(EditedPath), ListPath, Image, EditedPath, Refused};
  ShowSteps();
  // The width holds the two previews side by side plus margins; the extra height is for the
  // captions, the verdict and the button bar.
  resize(2 * PreviewSide + 80, PreviewSide + 150);
}

void TCompareForm::Load(const std::string& ListPath, std::uint32_t Image,
                        const std::string& EditedPath) {
  TPackPreview Preview(ListPath, FormatOfFile(EditedPath));
  // Image is an index into Preview.Images(), so a value equal to the count is already out of
  // range.
  if (Image >= Preview.Images().size())
    throw EFormatError(ListPath + ": image " + IntToHex(Image, 4) +
                       " does not exist (the preview shows " +
                       std::to_string(Preview.Images().size()) + " images)");
  const TPreviewImage& Info = Preview.Images()[Image];
  // The pack's picture is always decoded at PreviewSide square, whatever the size of the edited
  // file.
  QImage Pack = RgbImage(PreviewSide, PreviewSide, Preview.DecodeRgb(Image));
  // Unlike a replay failure, a file that cannot be read throws out of Load and out of the
  // constructor. The members are assigned only after all of the reading, so a throw leaves the
  // earlier picture on screen, which Step relies on.
  const TRgbPicture File = LoadPictureRgb(EditedPath);

  // What a replay makes of the file; a picture the replay cannot read still shows here.
  std::string Said;
  std::vector<std::uint32_t> RefusedAt;
  bool Left = false;
  try {
    TPreparedRecord Prepared = PrepareListImage(ListPath, Image, EditedPath);
    // The result lines are joined with line breaks; results "a" and "b" give "a\nb".
    for (const std::string& Line : Prepared.Results) Said += (Said.empty() ? "" : "\n") + Line;
    // No result lines from the replay means it keeps the file's indices unchanged.
    if (Said.empty()) Said = ExtractFileName(EditedPath) + ": its indices go in as they are";
    RefusedAt = std::move(Prepared.RefusedPixels);
    Left = Prepared.Refused;
  } catch (const std::exception& Error) {
    // When the replay throws, its message becomes the verdict. RefusedAt stays empty and Left
    // stays false, so there is nothing to mark.
    Said = Error.what();
  }

  CurrentImage = std::move(Pack);
  EditedImage = RgbImage(File.Width, File.Height, File.Rgb);
  RefusedPixels = std::move(RefusedAt);
  Refused = Left;
  setWindowTitle(QStringLiteral("Compare - ") + FromLocal(ExtractFileName(EditedPath)));
  const TPaletteRef Ref = Preview.Choice(Image);
  CurrentCaption->setText(
      FromLocal("In the pack: " + Info.FileName + ", " + std::to_string(Info.Depth) + "-bit, " +
                (Ref.Entries == 0 ? std::string("grey") : FormatPaletteRef(Ref))));
  EditedCaption->setText(FromLocal("Edited: " + EditedPath + " (" + std::to_string(File.Width) +
                                   " x " + std::to_string(File.Height) + ")"));
  Verdict->setText(FromLocal(Said));
  // The checkbox keeps its checked state while it is disabled, so marking comes back for the next
  // picture that has refused pixels.
  MarkRefused->setEnabled(!RefusedPixels.empty());
  Show();
}

void TCompareForm::SetZoom(int Zoom) {
  // Any request is rounded up to 1, 2 or 4. Zooming in from 4 asks for 8 and gets 4; zooming out
  // from 1 asks for 0 and gets 1; 3 becomes 4.
  ZoomFactor = Zoom <= 1 ? 1 : Zoom <= 2 ? 2 : 4;
  Show();
}

void TCompareForm::SetRunPictures(const std::vector<TRunContext::TImageReport>& Reports) {
  // emplace replaces any steps set earlier.
  Steps.emplace(Reports, Shown);
  ShowSteps();
}

void TCompareForm::ShowPrevious() { Step(false); }
void TCompareForm::ShowNext() { Step(true); }

void TCompareForm::Step(bool Forward) {
  // Without steps, or at either end, a step does nothing.
  if (!Steps || !(Forward ? Steps->CanGoOn() : Steps->CanGoBack())) return;
  // The position is remembered so that a failed Load can walk back to it one move at a time. Shown
  // then stays on the last picture that loaded, while Verdict names the error.
  const std::size_t Was = Steps->Position();
  Forward ? Steps->On() : Steps->Back();
  const TRunContext::TImageReport& To = Steps->Current();
  try {
    Load(To.ListPath, To.Image, To.EditedPath);
    Shown = To;
  } catch (const std::exception& Error) {
    while (Steps->Position() != Was) Forward ? Steps->Back() : Steps->On();
    Verdict->setText(FromLocal(Error.what()));
  }
  ShowSteps();
}

void TCompareForm::ShowSteps() {
  // The buttons are enabled only when there are at least two pictures to step between.
  const bool Stepping = Steps && Steps->Count() > 1;
  Previous->setEnabled(Stepping && Steps->CanGoBack());
  Next->setEnabled(Stepping && Steps->CanGoOn());
  if (!Steps) {
    StepCaption->clear();
    return;
  }
  // Position is zero-based, so the first picture reads "picture 1 of N".
  StepCaption->setText(FromLocal("picture " + std::to_string(Steps->Position() + 1) + " of " +
                                 std::to_string(Steps->Count()) + " (" +
                                 std::to_string(Steps->RefusedCount()) + " refused)"));
}

void TCompareForm::Show() {
  auto Scaled = [this](const QImage& Image) {
    return QPixmap::fromImage(Image.scaled(Image.size() * ZoomFactor));  // nearest pixel
  };
  Current->setPixmap(Scaled(CurrentImage));
  // The label sits in a scroll area that does not resize it, so it is sized to its pixmap here;
  // without that, the scroll area would not see a zoomed picture's new size.
  Current->resize(Current->pixmap().size());
  if (MarkRefused->isChecked() && !RefusedPixels.empty()) {
    // A copy is marked so that EditedImage stays clean for unchecking and for zoom changes.
    QImage Marked = EditedImage;
    for (std::uint32_t At : RefusedPixels) {
      // The index is Y * 256 + X: 515 gives X 3 and Y 2.
      const int X = static_cast<int>(At % 256), Y = static_cast<int>(At / 256);
      // Indices outside a picture smaller than 256 in either direction are skipped.
      if (X >= Marked.width() || Y >= Marked.height()) continue;
      // A stray colour near the mark's own would hide it: such pixels are marked in green.
      const QRgb Own = Marked.pixel(X, Y);
      const bool NearMark = qRed(Own) > 160 && qGreen(Own) < 96 && qBlue(Own) > 160;
      Marked.setPixel(X, Y, NearMark ? OtherMarkColour : MarkColour);
    }
    Edited->setPixmap(Scaled(Marked));
  } else {
    Edited->setPixmap(Scaled(EditedImage));
  }
  Edited->resize(Edited->pixmap().size());
}

TCompareForm* OpenComparison(QWidget* Parent, const std::string& ListPath, std::uint32_t Image,
                             const std::string& EditedPath) {
  TCompareForm* Form = nullptr;
  try {
    // A constructor that throws opens nothing; the error goes to a message box and the caller gets
    // nullptr.
    Form = new TCompareForm(ListPath, Image, EditedPath, Parent);
  } catch (const std::exception& Error) {
    QMessageBox::warning(Parent, QStringLiteral("Compare"), FromLocal(Error.what()));
    return nullptr;
  }
  // The flag makes the form a top-level window of its own while Parent still owns it.
  // WA_DeleteOnClose frees it on close, so the returned pointer is valid only while the window is
  // open.
  Form->setWindowFlag(Qt::Window);
  Form->setAttribute(Qt::WA_DeleteOnClose);
  Form->show();
  return Form;
}

TCompareForm* OpenComparison(QWidget* Parent, const std::vector<TRunContext::TImageReport>& Reports,
                             const TRunContext::TImageReport& Shown) {
  TCompareForm* Form = OpenComparison(Parent, Shown.ListPath, Shown.Image, Shown.EditedPath);
  // When opening fails, Form is null and no run pictures are set.
  if (Form) Form->SetRunPictures(Reports);
  return Form;
}
