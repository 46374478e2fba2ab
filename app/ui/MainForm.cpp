/*
 * Builds and drives the tool's main window: a toolbar of actions and format boxes, the list of
 * sources, the results pane and the process box, with sizes and settings loaded from the window's
 * form description. Handlers edit the source list (Sources) and start runs through BatchRun, which
 * is built on Run; Run is built with this window and calls back into it through SetCurrentMessage,
 * SetProgress, AddResult, ShowEnding and the other members at the end. Dialogs and message boxes
 * are reached only through function members (AskSources, ShowBox and the rest), which the
 * constructor fills in. Every handler first checks RunGoingOn, and ShowButtons recomputes which
 * controls are enabled after each change.
 */
#include "app/ui/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include "app/core/DirScan.h"
#include "app/core/ExampleGame.h"
#include "app/core/ResultLines.h"
#include "app/ui/CompareForm.h"
#include "app/ui/DirForm.h"
#include "app/ui/DirectoryChooser.h"
#include "app/ui/PreviewForm.h"
#include "components/FormDescription.h"
#include "components/Palette.h"
#include "components/Targa.h"
#include "components/TextObject.h"
#include "include/SharedConstants.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

// The window's resources live in a static library: they must be pulled in by name.
static void InitResources() { Q_INIT_RESOURCE(resources); }

namespace {
// Converts using the string's size rather than a terminator, so the whole std::string is converted
// even if it holds a zero byte.
QString FromLocal(const std::string& Text) {
  return QString::fromLocal8Bit(Text.data(), static_cast<qsizetype>(Text.size()));
}
// A message of the core, in the window's words.
QString Said(const std::string& Text) { return InWindowWords(FromLocal(Text)); }
// The inverse of FromLocal: paths handed to the core go back in the same local 8-bit encoding.
std::string ToLocal(const QString& Text) { return Text.toLocal8Bit().toStdString(); }

// The Add dialog's filter in Qt's form: the descriptions already carry their patterns.
QStringList SelectLogFilters() {
  // SourceFilter alternates descriptions and patterns, split on '|'; only the even-numbered parts
  // are kept. For example, "A (*.irl)|*.irl|B (*.itm)|*.itm" gives "A (*.irl)" and "B (*.itm)". A
  // last description with no pattern after it is dropped by the I + 1 test.
  QStringList Filters;
  QStringList Parts =
      QString::fromLatin1(SourceFilter.data(), static_cast<qsizetype>(SourceFilter.size()))
          .split('|');
  for (int I = 0; I + 1 < Parts.size(); I += 2) Filters << Parts[I];
  return Filters;
}

// Keeps every entry as wide as the list, so that a long path is elided (in the middle, by the
// view's elide mode) rather than cut off at the right.
class TElidedEntries : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Caps the hinted width at the viewport's width and keeps narrower hints as they are. For
  // example, a 900-pixel entry in a 600-pixel viewport is hinted at 600, and the view elides it.
  // If the parent is not an item view, the hint is left unchanged.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
    if (auto* View = qobject_cast<QAbstractItemView*>(parent()))
      Size.setWidth(std::min(Size.width(), View->viewport()->width()));
    return Size;
  }
};
}  // namespace

// BatchRun is built from Run, so Run must be declared before BatchRun in the class. The build
// steps depend on each other in order: the empty hint needs LogList, ShowList needs EmptyHint, and
// ShowButtons indexes Explanations, so it must come after BuildExplanations. LayOutWindow then
// spreads the parts over the final size.
TMainForm::TMainForm(QWidget* Parent) : QWidget(Parent), Run(*this), BatchRun(Run) {
  SetUpWindow();
  BuildToolbar();
  BuildSourceList();
  BuildProcessBox();
  BuildResults();
  BuildEmptyHint();
  LoadFormComponents();
  DirForm = new TDirForm(this);
  ConnectActions();
  ChainTabOrder();
  SetFileDialogHooks();
  SetMessageHooks();
  BuildExplanations();
  ShowList();
  ShowButtons();
  LayOutWindow();
  // Centres the window on the primary screen once its start size is set.
  if (QScreen* Screen = QGuiApplication::primaryScreen())
    move(Screen->availableGeometry().center() - rect().center());
}

void TMainForm::SetUpWindow() {
  setWindowTitle("Brindlecast");
  setWindowFlags(Qt::Window);
  setAttribute(Qt::WA_QuitOnClose, true);
  // Opens at its start size; larger, the list and the results take the room.
  setMinimumSize(688, 464);
  resize(688, 464);
  setAcceptDrops(true);
}

// Glyph picks the toolbar icon. With the WindowShortcut context the keys work anywhere in this
// window, not only when the toolbar has focus.
QAction* TMainForm::MakeAction(int Glyph, const QString& Name, const QString& Hint,
                               const QKeySequence& Keys) {
  auto* Action = new QAction(ToolbarGlyph(Glyph), Hint, this);
  Action->setObjectName(Name);
  Action->setShortcut(Keys);
  Action->setShortcutContext(Qt::WindowShortcut);
  // The hint with its key, as a tooltip.
  Action->setToolTip(Hint + " (" + Keys.toString(QKeySequence::NativeText) + ")");
  return Action;
}

void TMainForm::BuildActions() {
  BAddLog = MakeAction(0, "BAddLog", "Add", QKeySequence(Qt::CTRL | Qt::Key_O));
  ProcessDir = MakeAction(5, "ProcessDir", "Process Directory", QKeySequence(Qt::CTRL | Qt::Key_D));
  BSaveList = MakeAction(1, "BSaveList", "Save list", QKeySequence(Qt::CTRL | Qt::Key_S));
  BRemLog = MakeAction(2, "BRemLog", "Remove", QKeySequence(Qt::Key_Delete));
  BClearAll = MakeAction(3, "BClearAll", "Clear all", QKeySequence());
  // With no key, MakeAction would leave an empty pair of brackets in the tooltip.
  BClearAll->setToolTip("Clear all");
  BProcess = MakeAction(4, "BProcess", "Process", QKeySequence(Qt::Key_F5));
  BCheck = MakeAction(7, "BCheck", "Check", QKeySequence(Qt::SHIFT | Qt::Key_F5));
  // Replaces the generated tooltip, so the key is written out by hand.
  BCheck->setToolTip("Check what Process would put back, writing nothing (Shift+F5)");
  BUndo = MakeAction(9, "BUndo", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
  BUndo->setToolTip(
      "Put back the game files as they were before the last replay of these "
      "result logs (Ctrl+Z)");
  BExit = MakeAction(10, "BExit", "Exit", QKeySequence(Qt::CTRL | Qt::Key_Q));
  BPreview = MakeAction(8, "BPreview", "Preview", QKeySequence(Qt::CTRL | Qt::Key_P));
  BPreview->setToolTip(
      "Preview the pictures of the selected image resource list (Ctrl+P, "
      "or Enter or a double-click on it)");
}

// The fixed 688x26 geometry matches the start size; LayOutWindow stretches the toolbar to the
// window's width later.
void TMainForm::BuildToolbar() {
  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->setGeometry(0, 0, 688, 26);
  ToolBar1->setIconSize(QSize(16, 16));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
  BuildActions();
  for (QAction* Action : {BAddLog, ProcessDir, BSaveList, BRemLog, BClearAll, BProcess})
    ToolBar1->addAction(Action);
  // Check and Undo stand beside Process, with their names; Preview follows the seven.
  ToolBar1->addAction(BCheck);
  ToolBar1->addAction(BUndo);
  ToolBar1->addAction(BExit);
  ToolBar1->addSeparator();
  ToolBar1->addAction(BPreview);
  // widgetForAction only returns a button once its action is on the toolbar, so this runs after
  // the addAction calls.
  for (QAction* Action : {BCheck, BUndo})
    if (auto* Button = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(Action)))
      Button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  ToolBar1->addSeparator();
  BuildFormatBoxes();
}

// The item order of ImageFormatBox and TextFormatBox must match TImageFormat and TTextFormat,
// because TakeOptions and ShowPreview cast the current index straight to those enums.
void TMainForm::BuildFormatBoxes() {
  ImageFormatBox = new QComboBox(ToolBar1);
  ImageFormatBox->setObjectName("ImageFormatBox");
  ImageFormatBox->addItems({"BMP pictures", "PNG pictures"});
  ImageFormatBox->setToolTip(
      "What an extraction writes the pictures as: Windows bitmaps or "
      "indexed PNG files, in their palettes");
  TextFormatBox = new QComboBox(ToolBar1);
  TextFormatBox->setObjectName("TextFormatBox");
  TextFormatBox->addItems({"Texts as .txt", "Texts as .po"});
  TextFormatBox->setToolTip(
      "What an extraction writes the texts as: the pair file "
      "complete.txt, or a gettext PO file for translation tools");
  EncodingBox = new QComboBox(ToolBar1);
  EncodingBox->setObjectName("EncodingBox");
  // Editable, so that any encoding name can be typed, not only the listed ones.
  EncodingBox->setEditable(true);
  EncodingBox->addItems(
      {"CP1252", "SHIFT_JIS", "CP1251", "CP1250", "ISO-8859-1", "EUC-KR", "GBK", "BIG5"});
  // None chosen at the start: the empty box shows what that means.
  EncodingBox->setCurrentIndex(-1);
  // The placeholder shows only while the text is empty. TakeOptions trims the text, so a box
  // holding only spaces also gives an empty Encoding.
  EncodingBox->lineEdit()->setPlaceholderText("UTF-8");
  EncodingBox->setToolTip(
      "The game's text encoding (any name iconv knows): PO files and pair files are then "
      "written in UTF-8 and converted back on replay; empty: PO texts are UTF-8 and the pair "
      "file holds the game's bytes");
  for (QComboBox* Box : {ImageFormatBox, TextFormatBox, EncodingBox}) {
    Box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    ToolBar1->addWidget(Box);
  }
  // Keeps room for nine characters, because with AdjustToContents and no current item the box
  // would otherwise shrink to its placeholder.
  EncodingBox->setMinimumContentsLength(9);
}

void TMainForm::BuildSourceList() {
  LogList = new QListWidget(this);
  LogList->setObjectName("LogList");
  LogList->setGeometry(0, 26, 688, 189);
  LogList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Long paths keep their file name: elided in the middle, whole in the tooltip.
  LogList->setTextElideMode(Qt::ElideMiddle);
  // Together with TElidedEntries, this keeps long paths inside the visible width instead of
  // scrolling.
  LogList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Lets the view use one item's size for all rows, which is cheap for long lists; the rows differ
  // only in text.
  LogList->setUniformItemSizes(true);
  LogList->setItemDelegate(new TElidedEntries(LogList));
}

void TMainForm::BuildProcessBox() {
  GroupBox1 = new QGroupBox(" Process ", this);
  GroupBox1->setObjectName("GroupBox1");
  // Placed at the bottom of the 464-pixel start height; LayOutWindow moves it when the window is
  // resized.
  GroupBox1->setGeometry(0, 464 - 66, 688, 66);

  CurrentMessage = new QLabel(GroupBox1);
  CurrentMessage->setObjectName("CurrentMessage");
  CurrentMessage->setMinimumWidth(80);
  // An ignored horizontal size keeps a long message from widening the grid; SetCurrentMessage
  // elides the text to the label's width instead.
  CurrentMessage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Extracted = new QLabel("Extracted: 0", GroupBox1);
  Extracted->setObjectName("Extracted");
  // Wide enough for a seven-digit count, so the layout does not shift as the number grows.
  Extracted->setMinimumWidth(Extracted->fontMetrics().horizontalAdvance("Extracted: 0000000"));
  SaveLog = new QToolButton(GroupBox1);
  SaveLog->setObjectName("SaveLog");
  SaveLog->setText("Save results");
  SaveLog->setToolTip("Save the results as a text file");
  Stop = new QToolButton(GroupBox1);
  Stop->setObjectName("Stop");
  Stop->setText("Stop");
  // Esc only acts while Stop is enabled, which happens only during a run.
  Stop->setShortcut(QKeySequence(Qt::Key_Escape));
  Stop->setToolTip("Stop after the source in progress (Esc)");
  ShowUnchanged = new QCheckBox("Show unchanged", GroupBox1);
  ShowUnchanged->setObjectName("ShowUnchanged");
  ShowUnchanged->setToolTip(
      "Show every picture and line a check or a replay found unchanged, rather than their "
      "count");
  Progress = MakeBar("Progress", "This source");
  Total = MakeBar("Total", "All sources");
  LayOutProcessBox();
  // Both stay disabled until the run enables them through SetStopEnabled and
  // SetSaveResultsEnabled.
  SaveLog->setEnabled(false);
  Stop->setEnabled(false);
}

QProgressBar* TMainForm::MakeBar(const QString& Name, const QString& Hint) {
  auto* Bar = new QProgressBar(GroupBox1);
  Bar->setObjectName(Name);
  // The 0..100 range suits Progress; SetTotal replaces Total's maximum on each call.
  Bar->setRange(0, 100);
  Bar->setValue(0);
  Bar->setTextVisible(false);
  Bar->setToolTip(Hint);
  return Bar;
}

// Row 0 holds the message, the count, the check box and the two buttons. Rows 1 and 2 hold the
// bars, each spanning all five columns. Column 0 takes any spare width.
void TMainForm::LayOutProcessBox() {
  // Laid out inside the fixed box, so that nothing overlaps whatever the font.
  auto* Box = new QGridLayout(GroupBox1);
  Box->setContentsMargins(6, 0, 6, 4);
  Box->setHorizontalSpacing(6);
  Box->setVerticalSpacing(2);
  Box->addWidget(CurrentMessage, 0, 0);
  Box->addWidget(Extracted, 0, 1);
  Box->addWidget(ShowUnchanged, 0, 2);
  Box->addWidget(SaveLog, 0, 3);
  Box->addWidget(Stop, 0, 4);
  Box->addWidget(Progress, 1, 0, 1, 5);
  Box->addWidget(Total, 2, 0, 1, 5);
  Box->setColumnStretch(0, 1);
  for (QToolButton* Button : {SaveLog, Stop}) {
    // Expanding vertically lets the buttons fill row 0's height next to the check box.
    Button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    Button->setFocusPolicy(Qt::StrongFocus);
  }
  for (QProgressBar* Bar : {Progress, Total}) Bar->setMaximumHeight(10);
}

void TMainForm::BuildResults() {
  Results = new QPlainTextEdit(this);
  Results->setObjectName("Results");
  // The height is 464 - 66 - 26 - 189 = 183, the StartResults share LayOutWindow uses.
  Results->setGeometry(0, 26 + 189, 688, 464 - 66 - 26 - 189);
  Results->setReadOnly(true);
  Results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Long lines wrap at the pane's width: nothing to scroll sideways for.
  Results->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Results->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Results->setAcceptDrops(false);  // files dropped on it are added to the list
  Results->setToolTip("Double-click a picture's line to see it beside the pack's picture");
  // Double-clicks on the text area reach eventFilter, which opens a comparison for the line
  // clicked.
  Results->viewport()->installEventFilter(this);
}

void TMainForm::BuildEmptyHint() {
  // As a child of the list's viewport, the hint draws over the empty list. ShowList shows it only
  // while there are no entries.
  EmptyHint = new QWidget(LogList->viewport());
  EmptyHint->setObjectName("EmptyHint");
  auto* Column = new QVBoxLayout(EmptyHint);
  // One label a line, so that no line is wrapped or cut at the start size.
  const QStringList Lines = {
      "No sources yet.",
      "Add image resource lists (.irl) or item comparators (.itm) with Add (Ctrl+O),",
      "or drop them here; Process (F5) then extracts their pictures and texts.",
      "To put translations back, add the result.log the extraction wrote.",
  };
  for (const QString& Line : Lines) {
    auto* Label = new QLabel(Line, EmptyHint);
    Label->setAlignment(Qt::AlignCenter);
    // Only the first line, "No sources yet.", is bold.
    if (Line == Lines.first()) {
      QFont Bold = Label->font();
      Bold.setBold(true);
      Label->setFont(Bold);
    }
    Column->addWidget(Label);
  }
  OpenExample = new QPushButton("Try the example game...", EmptyHint);
  OpenExample->setObjectName("OpenExample");
  OpenExample->setToolTip("Copy a small made-up game into a folder of yours and add its sources");
  Column->addSpacing(6);
  Column->addWidget(OpenExample, 0, Qt::AlignCenter);
  connect(OpenExample, &QPushButton::clicked, this, &TMainForm::OpenExampleClick);
  // Each resize of the viewport re-centres the hint in eventFilter.
  LogList->viewport()->installEventFilter(this);
}

// Splits the room between the toolbar and the process box as 189:183, the start proportions. At a
// height of 464 the room is 372, so the list gets 189 and the results 183. At 800 the room is 708,
// the list gets 708 * 189 / 372 = 359 by integer division, and the results get 349. The max keeps
// the room at zero below a height of 92.
void TMainForm::LayOutWindow() {
  const int Width = width(), Height = height();
  constexpr int BarHeight = 26, BoxHeight = 66, StartList = 189, StartResults = 183;
  ToolBar1->setGeometry(0, 0, Width, BarHeight);
  GroupBox1->setGeometry(0, Height - BoxHeight, Width, BoxHeight);
  const int Room = std::max(0, Height - BarHeight - BoxHeight);
  const int ListHeight = Room * StartList / (StartList + StartResults);
  LogList->setGeometry(0, BarHeight, Width, ListHeight);
  Results->setGeometry(0, BarHeight + ListHeight, Width, Room - ListHeight);
}

void TMainForm::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  LayOutWindow();
}

void TMainForm::LoadFormComponents() {
  // The components and their settings come from the window's form description.
  RegisterComponents();
  // The resources must be pulled in before the ":/" path is opened, or the open fails and the
  // constructor throws.
  InitResources();
  QFile Form(":/MainForm.form");
  if (!Form.open(QIODevice::ReadOnly))
    throw EFormatError("The window's form description is missing");
  QByteArray Description = Form.readAll();
  FormComponents = ReadFormDescription(
      std::string_view(Description.constData(), static_cast<std::size_t>(Description.size())),
      nullptr);
  // Keeps the last text object and the last picture component in the description. If there is none
  // of a kind, that member is left as it was.
  for (const auto& Component : FormComponents) {
    if (auto* Text = dynamic_cast<TTextObject*>(Component.get())) TextObject = Text;
    if (auto* Picture = dynamic_cast<TTarga*>(Component.get())) Targa = Picture;
  }
}

void TMainForm::ConnectActions() {
  connect(BAddLog, &QAction::triggered, this, &TMainForm::BAddLogClick);
  connect(ProcessDir, &QAction::triggered, this, &TMainForm::ProcessDirClick);
  connect(BSaveList, &QAction::triggered, this, &TMainForm::BSaveListClick);
  connect(BRemLog, &QAction::triggered, this, &TMainForm::BRemLogClick);
  connect(BClearAll, &QAction::triggered, this, &TMainForm::BClearAllClick);
  connect(BProcess, &QAction::triggered, this, &TMainForm::BProcessClick);
  connect(BCheck, &QAction::triggered, this, &TMainForm::BCheckClick);
  connect(BUndo, &QAction::triggered, this, &TMainForm::BUndoClick);
  connect(BExit, &QAction::triggered, this, &TMainForm::BExitClick);
  connect(BPreview, &QAction::triggered, this, &TMainForm::BPreviewClick);
  connect(Stop, &QToolButton::clicked, this, &TMainForm::StopClick);
  connect(SaveLog, &QToolButton::clicked, this, &TMainForm::SaveLogClick);
  // Enter or a double-click on an entry previews it; BPreviewClick refuses during a run.
  connect(LogList, &QListWidget::itemActivated, this, [this](QListWidgetItem*) {
    if (Sources.SourceFormat == sfImageList) BPreviewClick();
  });
  // Selection changes go through ShowButtons, so Remove and the other actions follow the current
  // state.
  connect(LogList, &QListWidget::itemSelectionChanged, this, [this] { ShowButtons(); });
  // Redraws only results already presented after a replay, and never during a run, when lines are
  // still being appended.
  connect(ShowUnchanged, &QCheckBox::toggled, this, [this] {
    if (ReplayResults && !RunGoingOn()) PresentResults();
  });
}

void TMainForm::ChainTabOrder() {
  // Keyboard focus goes round the controls in the order they stand.
  setTabOrder(ImageFormatBox, TextFormatBox);
  setTabOrder(TextFormatBox, EncodingBox);
  setTabOrder(EncodingBox, LogList);
  setTabOrder(LogList, Results);
  setTabOrder(Results, SaveLog);
  setTabOrder(SaveLog, Stop);
  // Focus starts on the list, so Delete and Enter act on its entries at once.
  LogList->setFocus();
}

// Each hook is a std::function member. Handlers and the run's callbacks call through these members
// rather than building dialogs themselves.
void TMainForm::SetFileDialogHooks() {
  AskGathering = [this] { return DirForm->exec() == QDialog::Accepted; };
  // FilterIndex counts from 1. value() returns an empty string for an index out of range, which
  // leaves the dialog's default filter selected.
  AskSources = [this](int FilterIndex) -> std::optional<TAddChoice> {
    QFileDialog Dialog(this, "Select file...");
    Dialog.setFileMode(QFileDialog::ExistingFiles);
    Dialog.setNameFilters(SelectLogFilters());
    Dialog.setOption(QFileDialog::ReadOnly, false);
    Dialog.selectNameFilter(SelectLogFilters().value(FilterIndex - 1));
    if (Dialog.exec() != QDialog::Accepted) return std::nullopt;
    TAddChoice Choice;
    // If the chosen filter is not found, indexOf gives -1, so the index becomes 0 and is then
    // raised to 1.
    Choice.FilterIndex =
        static_cast<int>(SelectLogFilters().indexOf(Dialog.selectedNameFilter())) + 1;
    if (Choice.FilterIndex < 1) Choice.FilterIndex = 1;
    for (const QString& File : Dialog.selectedFiles()) Choice.Files.push_back(ToLocal(File));
    return Choice;
  };
  // setDefaultSuffix adds ".lst" when the typed name has no suffix.
  AskListFile = [this]() -> std::optional<std::string> {
    QFileDialog Dialog(this, "Select file...");
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilter("Project list files (*.lst)");
    Dialog.setDefaultSuffix("lst");
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ToLocal(Dialog.selectedFiles().first());
  };
  AskResultsFile = [this]() -> std::optional<std::string> {
    QFileDialog Dialog(this, "Select target...");
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setNameFilter("Text files (*.txt)");
    Dialog.setDefaultSuffix("txt");
    // Starts where the run wrote its files.
    if (!Run.OutputDir.empty()) Dialog.setDirectory(FromLocal(Run.OutputDir));
    if (Dialog.exec() != QDialog::Accepted || Dialog.selectedFiles().isEmpty()) return std::nullopt;
    return ToLocal(Dialog.selectedFiles().first());
  };
  // Dir is both the start folder and the result; ChooseDirectory's return value says whether it
  // was confirmed.
  AskDirectory = [this](const QString& Title, const QString& Explanation, QString& Dir) {
    return ChooseDirectory(this, Title, Dir, Explanation);
  };
  // Dir is changed only when the user confirms; on cancel the caller's value stays and false is
  // returned.
  AskOutputDir = [this](std::string& Dir) {
    QString Chosen = FromLocal(Dir);
    bool Confirmed;
    if (IsReplayFormat(Sources.SourceFormat)) {
      // A replay writes into the game's files; this folder only resolves the log's relative
      // paths, which an extraction wrote from the folder it put result.log in.
      if (!Sources.Entries.empty())
        Chosen = FromLocal(ExtractFileDir(ExpandFileName(Sources.Entries.front())));
      Confirmed =
          AskDirectory("Folder where the log's relative paths start",
                       "The folder the log's relative paths start from: usually the folder holding "
                       "result.log. The game's files are changed where they are.",
                       Chosen);
    } else {
      Confirmed = AskDirectory("Select output directory",
                               "The pictures, the texts and result.log are written here.", Chosen);
    }
    if (!Confirmed) return false;
    Dir = ToLocal(Chosen);
    return true;
  };
  AskExampleDir = [this](QString& Dir) {
    return AskDirectory("Folder for the example game",
                        "A copy of the example game is made here, to try everything on; the "
                        "folder is made if it does not exist.",
                        Dir);
  };
}

void TMainForm::SetMessageHooks() {
  ShowBox = [this](const QString& Text, const QString& Caption, const QString& Detail,
                   bool Warning) {
    // The Warning flag picks between the warning and information icons.
    QMessageBox Box(Warning ? QMessageBox::Warning : QMessageBox::Information, Caption, Text,
                    QMessageBox::Ok, this);
    if (!Detail.isEmpty()) {
      Box.setInformativeText(Detail);
      // Wide enough for a path on a line and for its caption in the title bar.
      if (auto* Grid = qobject_cast<QGridLayout*>(Box.layout()))
        Grid->addItem(new QSpacerItem(420, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      Grid->rowCount(), 0, 1, Grid->columnCount());
    }
    Box.exec();
  };
  ShowError = [this](const QString& Text) {
    // Errors pass through InWindowWords, so the core's option wording is turned into the names of
    // the toolbar controls.
    QMessageBox::critical(this, "Brindlecast", InWindowWords(Text));
  };
  AskConfirm = [this](const QString& Question) {
    // Only Yes confirms; No, or closing the box, gives false.
    return QMessageBox::question(this, "Brindlecast", Question) == QMessageBox::Yes;
  };
  ShowPreview = [this](const std::string& ListPath) {
    // The index is cast to TImageFormat, the same cast TakeOptions uses.
    OpenPreview(this, ListPath, static_cast<TImageFormat>(ImageFormatBox->currentIndex()));
  };
  ShowComparison = [this](const TRunContext::TImageReport& Report) {
    // OpenComparison receives every image report of the run along with the one picked.
    OpenComparison(this, Run.ImageReports, Report);
  };
}

TMainForm::~TMainForm() = default;

// Also true while a directory is being scanned, which runs outside BatchRun.
bool TMainForm::RunGoingOn() const { return BatchRun.Running() || Gathering; }

// Only std::exception is caught and shown; the caller carries on afterwards with whatever state
// the action left.
void TMainForm::Guarded(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& Error) {
    ShowError(QString::fromLocal8Bit(Error.what()));
  }
}

// Adds a second shortcut with the same keys for Process, Check and Undo. ShowButtons enables it
// only while its action is disabled, so a key pressed on a disabled action explains why instead of
// doing nothing. With at most one of each pair enabled, Qt never sees two active shortcuts for the
// same key.
void TMainForm::BuildExplanations() {
  for (QAction* Button : {BProcess, BCheck, BUndo}) {
    auto* Key = new QShortcut(Button->shortcut(), this);
    Key->setContext(Qt::WindowShortcut);
    Key->setEnabled(false);
    connect(Key, &QShortcut::activated, this, [this, Button] {
      // WhyNot can be empty, for example when the list holds entries but the core disabled
      // Process; the message line is then cleared.
      if (!RunGoingOn()) SetCurrentMessage(ToLocal(WhyNot(Button)));
    });
    // The order here (Process, Check, Undo) is the order ShowButtons uses to pair each shortcut
    // with its action.
    Explanations << Key;
  }
}

// Returns an empty string when it has no reason, and callers take empty as permission to go on.
// With an empty list, any button other than Process or Check gets the Undo text. Check and Undo
// with a list that is not of a replay kind get a sentence naming the kind the list holds.
QString TMainForm::WhyNot(QAction* Button) const {
  const bool Replays = IsReplayFormat(Sources.SourceFormat);
  if (Sources.Entries.empty()) {
    if (Button == BProcess)
      return "Nothing to process: the list is empty. Add image resource lists or item "
             "comparators with Add (Ctrl+O), or drop them on the window";
    if (Button == BCheck)
      return "Nothing to check: the list is empty. Add a result log with Add (Ctrl+O, "
             "\"Log files\") to see what Process would put back";
    return "Nothing to undo: the list is empty. Add the result log whose replay to undo with "
           "Add (Ctrl+O, \"Log files\")";
  }
  if (Button != BProcess && !Replays)
    return QString(Button == BCheck ? "Check" : "Undo") + " works on result logs; the list holds " +
           FromLocal(KindName(Sources.SourceFormat)) + "s, which Process extracts";
  return {};
}

// Rebuilds the whole list from Sources each time, so the old selection is lost. The current row is
// restored with NoUpdate, which makes it current without selecting it.
void TMainForm::ShowList() {
  LogList->clear();
  QStringList Items;
  Items.reserve(static_cast<qsizetype>(Sources.Entries.size()));
  for (const std::string& Entry : Sources.Entries) Items << FromLocal(Entry);
  LogList->addItems(Items);
  for (int Row = 0; Row < LogList->count(); ++Row)
    LogList->item(Row)->setToolTip(LogList->item(Row)->text());
  if (Sources.Current >= 0) LogList->setCurrentRow(Sources.Current, QItemSelectionModel::NoUpdate);
  EmptyHint->setVisible(Sources.Entries.empty());
}

// Derives every enabled state from whether a run is going on and from Sources.Buttons. Exit always
// stays enabled, so the window can be closed during a run.
void TMainForm::ShowButtons() {
  bool Idle = !RunGoingOn();
  BAddLog->setEnabled(Idle);
  ProcessDir->setEnabled(Idle);
  BClearAll->setEnabled(Idle && Sources.Buttons.ClearAll);
  BRemLog->setEnabled(Idle && Sources.Buttons.Remove);
  BProcess->setEnabled(Idle && Sources.Buttons.Process);
  BSaveList->setEnabled(Idle && Sources.Buttons.SaveList);
  BExit->setEnabled(true);
  const bool Replays = IsReplayFormat(Sources.SourceFormat);
  // Check and Undo need a list of a replay kind as well as the core's permission to process.
  BCheck->setEnabled(Idle && Replays && Sources.Buttons.Process);
  BUndo->setEnabled(Idle && Replays && Sources.Buttons.Process);
  BPreview->setEnabled(Idle && Sources.SourceFormat == sfImageList && !Sources.Entries.empty());
  for (QComboBox* Box : {ImageFormatBox, TextFormatBox, EncodingBox}) Box->setEnabled(Idle);
  OpenExample->setEnabled(Idle);
  const QList<QAction*> Explained = {BProcess, BCheck, BUndo};
  // Explanations and Explained share the order set up in BuildExplanations.
  for (int I = 0; I < Explanations.size(); ++I)
    Explanations[I]->setEnabled(Idle && !Explained[I]->isEnabled());
  // Which kind of run Process starts, so that nobody starts the wrong one by surprise.
  if (Idle) {
    // Only rewritten when idle, so a running job's messages are not overwritten.
    CurrentMessage->setText(FromLocal(Sources.ProcessDescription()));
    CurrentMessage->setToolTip(CurrentMessage->text());
  }
}

void TMainForm::BAddLogClick() {
  if (RunGoingOn()) return;
  // BeginAdd comes before the dialog and FinishAdd after it, with null when the dialog is
  // cancelled, so every add that begins also ends. The ShowList and ShowButtons calls in between
  // show the state BeginAdd leaves.
  Sources.BeginAdd();
  ShowList();
  ShowButtons();
  std::optional<TAddChoice> Choice = AskSources(SelectLogFilterIndex);
  // The chosen filter is remembered and preselected the next time.
  if (Choice) SelectLogFilterIndex = Choice->FilterIndex;
  // Files that all say they are another kind than the filter's are added as what they are.
  const std::string KindNote = Choice ? TSourceList::TakeKindOfFiles(*Choice) : std::string();
  Guarded([&] { Sources.FinishAdd(Choice ? &*Choice : nullptr); });
  ShowList();
  ShowButtons();
  if (!KindNote.empty()) {
    SetCurrentMessage(KindNote);
    ShowBox(FromLocal(KindNote), "Add", QString(), false);
    return;
  }
  // The dialog's filter decides the kind: say so when a name says otherwise.
  if (Choice) {
    QString Names;
    for (const std::string& File : TSourceList::NamesOfAnotherKind(*Choice))
      Names += (Names.isEmpty() ? "" : ", ") + FromLocal(ExtractFileName(File));
    if (!Names.isEmpty())
      SetCurrentMessage(
          ToLocal(CurrentMessage->text() + " (the filter's kind, also for " + Names + ")"));
  }
}

void TMainForm::ProcessDirClick() {
  if (RunGoingOn()) return;
  // BeginGather is always paired with FinishGather. On cancel it gets null and the current format,
  // so the list is kept as it was.
  Sources.BeginGather();
  ShowButtons();
  if (!AskGathering()) {
    Sources.FinishGather(nullptr, Sources.SourceFormat);
    ShowButtons();
    return;
  }
  // Once the scan is confirmed, the old entries go before scanning. If the scan throws,
  // FinishGather receives an empty result.
  Sources.Entries.clear();
  Sources.ListGathered = false;
  ShowList();
  LastScanRoot = DirForm->ScanDirText();
  // A large tree takes a moment: keep the window painted and show the count, but take no
  // clicks until the list is complete.
  ToolBar1->setEnabled(false);
  // Makes RunGoingOn true, so any handler reached from processEvents refuses to act.
  Gathering = true;
  TGatherResult Found;
  Guarded([&] {
    Found =
        GatherDirectory(LastScanRoot, DirForm->FileMask(), DirForm->TypeIndex(), [this](int Count) {
          CurrentMessage->setText(QString("Found %1 files...").arg(Count));
          // Repaints the window without handling clicks or keys while the scan is still going.
          QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
  });
  // Reset after Guarded has caught any std::exception, so the flag and the toolbar come back even
  // when the scan fails.
  Gathering = false;
  ToolBar1->setEnabled(true);
  CurrentMessage->clear();
  Sources.FinishGather(&Found.Paths, Found.Format);
  ShowList();
  ShowButtons();
}

void TMainForm::BSaveListClick() {
  if (RunGoingOn()) return;
  std::optional<std::string> Path = AskListFile();
  if (Path) Guarded([&] { Sources.SaveList(*Path); });
}

void TMainForm::BRemLogClick() {
  if (RunGoingOn()) return;
  std::vector<int> Selected;
  // Rows are collected in selection order, not sorted, and handed to Sources.Remove as they are.
  for (QListWidgetItem* Item : LogList->selectedItems()) Selected.push_back(LogList->row(Item));
  Sources.Remove(Selected);
  ShowList();
  ShowButtons();
}

void TMainForm::BClearAllClick() {
  if (RunGoingOn()) return;
  Sources.ClearAll();
  ShowList();
  ShowButtons();
}

void TMainForm::BProcessClick() { RunList(false); }

void TMainForm::BCheckClick() { RunList(true); }

void TMainForm::BUndoClick() {
  if (RunGoingOn()) return;
  if (const QString Why = WhyNot(BUndo); !Why.isEmpty()) {
    SetCurrentMessage(ToLocal(Why));
    return;
  }
  // Names the log when there is one, such as "result.log"; otherwise it says "these 3 result
  // logs".
  const QString Logs = Sources.Count() == 1 ? FromLocal(ExtractFileName(Sources.Entries[0]))
                                            : QString("these %1 result logs").arg(Sources.Count());
  if (!AskConfirm("Put back every game file as it was before the last replay of " + Logs + "?"))
    return;
  GuardedRun([&] { BatchRun.Undo(Sources); });
}

// The encoding name is taken as UTF-8 bytes, not through ToLocal.
void TMainForm::TakeOptions() {
  Run.Options.ImageFormat = static_cast<TImageFormat>(ImageFormatBox->currentIndex());
  Run.Options.TextFormat = static_cast<TTextFormat>(TextFormatBox->currentIndex());
  Run.Options.Encoding = EncodingBox->currentText().trimmed().toStdString();
}

void TMainForm::RunList(bool DryRun) {
  if (RunGoingOn()) return;
  if (const QString Why = WhyNot(DryRun ? BCheck : BProcess); !Why.isEmpty()) {
    SetCurrentMessage(ToLocal(Why));
    return;
  }
  TakeOptions();
  Run.Options.DryRun = DryRun;
  // False, so AppendResultLine keeps scrolling to the newest line during the run; PresentResults
  // sets it back to true.
  ReplayResults = false;
  GuardedRun([&] { BatchRun.Execute(Sources); });
  // Reset, so a later Undo or Process does not inherit the dry-run flag.
  Run.Options.DryRun = false;
  // Queued, so the close happens after this handler returns; closeEvent refused the close while
  // the run was going on.
  if (CloseAfterRun) QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// Disables the controls, then restores them through TRestore's destructor on every way out,
// including after an error.
void TMainForm::GuardedRun(const std::function<void()>& Action) {
  // No list edits, no other run and no option changes while it goes on; Exit stays.
  for (QAction* Button :
       {BAddLog, ProcessDir, BClearAll, BRemLog, BProcess, BSaveList, BCheck, BUndo, BPreview})
    Button->setEnabled(false);
  for (QComboBox* Box : {ImageFormatBox, TextFormatBox, EncodingBox}) Box->setEnabled(false);
  struct TRestore {
    TMainForm* Form;
    ~TRestore() { Form->ShowButtons(); }
  } Restore{this};
  try {
    Action();
  } catch (const std::exception& Error) {
    // The error ends the results too, so that Save results keeps it; nothing stale is left.
    Run.AddResult(std::string("Error: ") + Error.what());
    SaveLog->setEnabled(true);
    ShowIdle();
    ShowError(QString::fromLocal8Bit(Error.what()));
  }
}

void TMainForm::ShowIdle() {
  Extracted->clear();
  Progress->setValue(0);
  Total->setValue(0);
  Stop->setEnabled(false);
  // The run's stored positions are reset together with the bars, so the next run starts from zero.
  Run.ProgressPosition = Run.TotalPosition = 0;
}

void TMainForm::OpenExampleClick() {
  if (RunGoingOn()) return;
  // Proposes a folder named brindlecast-example in the home folder; the user may change it.
  QString Dir = QDir::home().filePath("brindlecast-example");
  if (!AskExampleDir(Dir)) return;
  std::vector<std::string> Found;
  try {
    Found = CopyExampleGame(ToLocal(Dir));
  } catch (const std::exception& Error) {
    ShowError("The example game could not be copied into " + Dir + ".\n\n" +
              QString::fromLocal8Bit(Error.what()));
    return;
  }
  if (Found.empty()) return;
  // The list holds one kind of source: the first one's; the others are named for later.
  TAddChoice Choice{FilterIndexOf(KindOfFile(Found.front())), {}};
  QStringList Later;
  for (const std::string& File : Found) {
    if (FilterIndexOf(KindOfFile(File)) == Choice.FilterIndex)
      Choice.Files.push_back(File);
    else
      Later << FromLocal(File);
  }
  Sources.BeginAdd();
  Guarded([&] { Sources.FinishAdd(&Choice); });
  ShowList();
  ShowButtons();
  QString Note =
      "The example game was copied into " + Dir + ". " + CurrentMessage->toolTip() + " (press F5).";
  if (!Later.isEmpty())
    Note += " Then add " + Later.join(", ") + " with Add (Ctrl+O) for the texts.";
  SetCurrentMessage(ToLocal(Note));
  ShowBox("The example game is ready", "Example game", Note, false);
}

void TMainForm::BPreviewClick() {
  if (RunGoingOn() || Sources.SourceFormat != sfImageList || Sources.Entries.empty()) return;
  // Falls back from the current row to the first selected row, then to row 0. With nothing current
  // and nothing selected, the first entry is previewed.
  int Row = LogList->currentRow();
  if (Row < 0 && !LogList->selectedItems().isEmpty())
    Row = LogList->row(LogList->selectedItems().first());
  if (Row < 0 || Row >= Sources.Count()) Row = 0;
  ShowPreview(Sources.Entries[static_cast<std::size_t>(Row)]);
}

void TMainForm::CompareReported(const QString& Line) {
  if (RunGoingOn()) return;
  // A picture's line begins with its file name: "menu_0003.png: ...".
  const QString Trimmed = Line.trimmed();
  // Cuts at the first colon or space: "menu_0003.png: changed" gives "menu_0003.png".
  const qsizetype End = Trimmed.indexOf(QRegularExpression("[: ]"));
  const std::string Name = ToLocal(End < 0 ? Trimmed : Trimmed.left(End));
  if (Name.empty()) return;
  // Searches from the newest report, so the latest report for a name wins. The search stops at the
  // first match even when that report has no edited path, in which case nothing opens.
  for (auto Report = Run.ImageReports.rbegin(); Report != Run.ImageReports.rend(); ++Report) {
    if (Report->File != Name && ExtractFileName(Report->EditedPath) != Name) continue;
    if (!Report->EditedPath.empty()) ShowComparison(*Report);
    return;
  }
}

bool TMainForm::eventFilter(QObject* Watched, QEvent* Event) {
  // Centres the hint in the viewport at its wanted size, capped at the viewport's size. A 500x120
  // hint in a 688x189 viewport is moved by (94, 35). The resize event is not consumed.
  if (Watched == LogList->viewport() && Event->type() == QEvent::Resize) {
    const QSize Wanted = EmptyHint->sizeHint();
    const QRect Room = LogList->viewport()->rect();
    EmptyHint->setGeometry(
        QRect(QPoint(0, 0), Wanted.boundedTo(Room.size()))
            .translated(Room.center() -
                        QRect(QPoint(0, 0), Wanted.boundedTo(Room.size())).center()));
  }
  if (Watched == Results->viewport() && Event->type() == QEvent::MouseButtonDblClick) {
    const auto* Mouse = static_cast<QMouseEvent*>(Event);
    CompareReported(Results->cursorForPosition(Mouse->position().toPoint()).block().text());
    // The double-click is consumed, so the text edit does not also select a word.
    return true;
  }
  return QWidget::eventFilter(Watched, Event);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* Event) {
  // Drops are only offered while idle and only when they carry URLs.
  if (!RunGoingOn() && Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* Event) {
  std::vector<std::string> Files;
  // Only local files are kept; other URLs are skipped without a message.
  for (const QUrl& Url : Event->mimeData()->urls())
    if (Url.isLocalFile()) Files.push_back(ToLocal(Url.toLocalFile()));
  if (Files.empty() || RunGoingOn()) return;
  Event->acceptProposedAction();
  std::vector<std::string> LeftOut;
  // AddDropped returns the files it did not take; they are named on the message line.
  Guarded([&] { LeftOut = Sources.AddDropped(Files); });
  ShowList();
  ShowButtons();
  if (!LeftOut.empty()) {
    QString Names;
    for (const std::string& File : LeftOut)
      Names += (Names.isEmpty() ? "" : ", ") + FromLocal(ExtractFileName(File));
    SetCurrentMessage(ToLocal("Not added (another kind of source): " + Names));
  }
}

void TMainForm::BExitClick() { close(); }

void TMainForm::StopClick() { BatchRun.Stop(); }

void TMainForm::SaveLogClick() {
  std::optional<std::string> Path = AskResultsFile();
  if (!Path) return;
  Guarded([&] {
    // Both calls are inside Guarded, so the box only appears when saving did not throw.
    BatchRun.SaveResults(*Path);
    ShowBox(FromLocal(ExtractFileName(*Path)), "Operation status",
            "Saved as " + FromLocal(ExpandFileName(*Path)), false);
  });
}

void TMainForm::closeEvent(QCloseEvent* Event) {
  // While a run is going on the close is refused. CloseAfterRun tells RunList to post the close,
  // and tells ShowEnding to show no box, once the run returns.
  if (BatchRun.Running()) {
    // Stop the run first; the window closes when the run has returned.
    CloseAfterRun = true;
    BatchRun.Stop();
    Event->ignore();
    return;
  }
  Event->accept();
}

// ------------------------------------------------------------------------------------------
// What the batch run and the replay drive.

void TMainForm::SetCurrentMessage(const std::string& Text) {
  // Elided in the middle when it is too long for the line; whole in the tooltip.
  const QString Whole = FromLocal(Text);
  // Elided only when visible, because the label's width means nothing before it is shown.
  CurrentMessage->setText(CurrentMessage->isVisible()
                              ? CurrentMessage->fontMetrics().elidedText(Whole, Qt::ElideMiddle,
                                                                         CurrentMessage->width())
                              : Whole);
  CurrentMessage->setToolTip(Whole);
}
void TMainForm::SetExtracted(const std::string& Text) { Extracted->setText(FromLocal(Text)); }
void TMainForm::SetProgress(int Position) { Progress->setValue(Position); }
void TMainForm::SetTotal(int Position, int Maximum) {
  // The maximum is set first: QProgressBar ignores a value outside its current range.
  Total->setMaximum(Maximum);
  Total->setValue(Position);
}
void TMainForm::ClearResults() { Results->clear(); }
void TMainForm::AddResult(const std::string& Line) {
  // The kind is taken from the core's own line, before InWindowWords rewrites its words.
  AppendResultLine(Said(Line), KindOfResult(Line));
}

void TMainForm::AppendResultLine(const QString& Line, int Kind) {
  QTextCharFormat Format;
  // Problem lines are shown in dark red and bold; every other kind uses the default format.
  if (Kind == rkProblem) {
    Format.setForeground(QColor(170, 20, 20));
    Format.setFontWeight(QFont::Bold);
  }
  QTextCursor Cursor(Results->document());
  Cursor.movePosition(QTextCursor::End);
  // A new block is opened only when the pane already holds text, so there is no leading empty
  // line. An empty Line adds a blank line.
  if (!Results->document()->isEmpty()) Cursor.insertBlock(QTextBlockFormat(), Format);
  Cursor.insertText(Line, Format);
  if (!ReplayResults)
    Results->verticalScrollBar()->setValue(Results->verticalScrollBar()->maximum());
}

// Rebuilds the pane from Run.Results. For example, the lines "a" (unchanged), "b" and "Done", with
// the box unticked, give "Done", then "(1 unchanged place not shown...)", a blank line, "b" and
// "Done". With a single line, no summary or blank line comes first.
void TMainForm::PresentResults() {
  ReplayResults = true;
  Results->clear();
  if (Run.Results.empty()) return;
  int Unchanged = 0;
  for (const std::string& Line : Run.Results) Unchanged += KindOfResult(Line) == rkUnchanged;
  // What came of it first, as the box says it; then the lines in their order, ending with it.
  // A single line is its own summary.
  const std::string& Ending = Run.Results.back();
  if (Run.Results.size() > 1) AppendResultLine(Said(Ending), KindOfResult(Ending));
  if (Unchanged != 0 && !ShowUnchanged->isChecked()) {
    AppendResultLine(QString("(%1 unchanged %2 not shown: tick \"Show unchanged\" below)")
                         .arg(Unchanged)
                         .arg(Unchanged == 1 ? "place" : "places"),
                     rkPlain);
  }
  if (Run.Results.size() > 1) AppendResultLine(QString(), rkPlain);
  for (const std::string& Line : Run.Results) {
    const int Kind = KindOfResult(Line);
    if (Kind == rkUnchanged && !ShowUnchanged->isChecked()) continue;
    AppendResultLine(Said(Line), Kind);
  }
  // Scrolls back to the top, so the summary is what shows first.
  Results->moveCursor(QTextCursor::Start);
}
// Unlike the directory scan, this handles user input too, which is how Stop can be clicked during
// a run.
void TMainForm::ProcessMessages() { QApplication::processEvents(); }
void TMainForm::SetStopEnabled(bool Enabled) { Stop->setEnabled(Enabled); }
void TMainForm::SetSaveResultsEnabled(bool Enabled) { SaveLog->setEnabled(Enabled); }
void TMainForm::FocusResults() { Results->setFocus(); }
bool TMainForm::ChooseOutputDir(std::string& Dir) { return AskOutputDir(Dir); }
bool TMainForm::AskYesNo(const std::string& Question) { return AskConfirm(FromLocal(Question)); }
void TMainForm::ShowMessage(const std::string& Text, const std::string& Caption) {
  ShowBox(FromLocal(Text), FromLocal(Caption), QString(), false);
}
void TMainForm::ShowEnding(const std::string& Text, const std::string& Caption, bool LeftOut) {
  // After a replay, the results are redrawn in summary form before the box appears.
  if (IsReplayFormat(Sources.SourceFormat) && !Run.Results.empty()) PresentResults();
  // A window closed during the run goes away without a further box.
  if (CloseAfterRun) return;
  // A run that left a picture, a line or a block out is not "complete": the box says so.
  QString Shown = FromLocal(Text);
  // Any non-zero count among refusals, logs without a block or check errors replaces the core's
  // text. The detail line is the last result, and LeftOut picks the warning icon.
  if (Run.Refusals != 0 || Run.LogsWithoutBlock != 0 || Run.CheckErrors != 0)
    Shown = Run.Options.DryRun ? "Check done: something would be left out (see the results)"
                               : "Done, but something was left out (see the results)";
  ShowBox(Shown, FromLocal(Caption), Run.Results.empty() ? QString() : Said(Run.Results.back()),
          LeftOut);
}

// Rewrites the core's command-line wording into the window's words. Replacements are applied in
// the order of the table, so the long sentences come before "--encoding" and "--text-format".
// Otherwise a short entry would rewrite part of a sentence first, and the longer match would no
// longer apply.
QString InWindowWords(const QString& Message) {
  // The options' sentences as the core writes them, and what the window has instead.
  static const std::pair<const char*, const char*> Words[] = {
      {"name the game's encoding with --encoding, for example --encoding CP1252 or "
       "--encoding SHIFT_JIS",
       "choose the game's encoding in the encoding box on the toolbar (right of the text "
       "format), for example CP1252 or SHIFT_JIS"},
      {"extract with --text-format txt", "extract with \"Texts as .txt\" chosen on the toolbar"},
      {"--encoding", "the encoding box"},
      {"--text-format", "the text format box"},
      {"--image-format", "the picture format box"},
  };
  QString Out = Message;
  for (const auto& [Option, Control] : Words) Out.replace(QString::fromUtf8(Option), Control);
  return Out;
}
