#include "app/ui/DirForm.h"

#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>

#include "app/core/FilterText.h"
#include "app/ui/DirectoryChooser.h"
#include "include/SharedConstants.h"

TDirForm::TDirForm(QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      SourceFilterText(SourceFilter) {
  setWindowTitle(QStringLiteral("Directory to add"));
  setFixedSize(418, 53);
  move(298, 293);  // its designed place, until it is shown over the main window

  Bevel1 = new QFrame(this);
  Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
  Bevel1->setGeometry(0, 0, 418, 53);

  Label2 = new QLabel(QStringLiteral("Directory:"), this);
  ScanDir = new QLineEdit(this);
  CallDialog = new QToolButton(this);
  CallDialog->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
  CallDialog->setIconSize(QSize(16, 16));
  CallDialog->setAutoRaise(true);
  CallDialog->setToolTip(QStringLiteral("Choose the directory"));
  BOk = new QPushButton(QStringLiteral("Ok"), this);
  BOk->setEnabled(false);
  BOk->setDefault(true);

  Label1 = new QLabel(QStringLiteral("File Type:"), this);
  Filter = new QComboBox(this);
  Filter->setEditable(false);
  BCancel = new QPushButton(QStringLiteral("Cancel"), this);
  Label2->setBuddy(ScanDir);
  Label1->setBuddy(Filter);

  // Two rows laid out inside the fixed client area, so that no label is hidden under its
  // edit box whatever the font.
  auto* Grid = new QGridLayout(this);
  Grid->setContentsMargins(4, 2, 4, 2);
  Grid->setHorizontalSpacing(4);
  Grid->setVerticalSpacing(1);
  Grid->addWidget(Label2, 0, 0);
  Grid->addWidget(ScanDir, 0, 1);
  Grid->addWidget(CallDialog, 0, 2);
  Grid->addWidget(BOk, 0, 3);
  Grid->addWidget(Label1, 1, 0);
  Grid->addWidget(Filter, 1, 1, 1, 2);
  Grid->addWidget(BCancel, 1, 3);
  Grid->setColumnStretch(1, 1);
  for (QWidget* Control :
       std::initializer_list<QWidget*>{ScanDir, CallDialog, BOk, Filter, BCancel})
    Control->setSizePolicy(Control->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
  BOk->setMinimumWidth(75);
  BCancel->setMinimumWidth(75);

  AskDirectory = [this](const QString& Start) -> std::optional<QString> {
    QString Dir = Start;
    if (!ChooseDirectory(this, tr("Select directory"), Dir)) return std::nullopt;
    return Dir;
  };

  connect(ScanDir, &QLineEdit::textChanged, this, &TDirForm::ScanDirChange);
  connect(CallDialog, &QToolButton::clicked, this, &TDirForm::CallDialogClick);
  connect(Filter, &QComboBox::currentIndexChanged, this, &TDirForm::FilterChange);
  connect(BOk, &QPushButton::clicked, this, &QDialog::accept);
  // The title bar's close box and Escape reject as well, so they count as Cancel.
  connect(BCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::string TDirForm::ScanDirText() const {
  return QFile::encodeName(ScanDir->text()).toStdString();
}

void TDirForm::showEvent(QShowEvent* Event) {
  // A window restored from being minimised is shown again by the system: not a new showing.
  if (!Event->spontaneous()) {
    // Over the main window, where its designed place puts it on a screen that the main
    // window is centred on.
    if (QWidget* Main = parentWidget(); Main && Main->isVisible())
      move(Main->geometry().topLeft() + QPoint(242, 225));
    FormShow();
  }
  QDialog::showEvent(Event);
}

void TDirForm::FormShow() {
  FFilterText = SourceFilterText;
  const QSignalBlocker Blocker(Filter);
  Filter->clear();
  const std::vector<TFilterPair> Pairs = SplitFilterPairs(FFilterText);
  for (const TFilterPair& Pair : Pairs) Filter->addItem(QString::fromStdString(Pair.Description));
  if (Pairs.empty()) {
    // Nothing to choose: no type and nothing to look for.
    FTypeIndex = -1;
    FFileMask.clear();
    return;
  }
  FFileMask = Pairs.front().Pattern;
  Filter->setCurrentIndex(0);
  FTypeIndex = 0;
}

void TDirForm::ScanDirChange() { BOk->setEnabled(!ScanDir->text().isEmpty()); }

void TDirForm::CallDialogClick() {
  if (!AskDirectory) return;
  if (std::optional<QString> Chosen = AskDirectory(ScanDir->text())) ScanDir->setText(*Chosen);
}

void TDirForm::FilterChange(int Index) {
  FTypeIndex = Index;
  FFileMask = FilterPattern(FFilterText, Index);
}
