#pragma once
// The main window: the toolbar, the source list, the results pane and the process box.
// It shows the state of the core's source list and batch run and forwards clicks to them;
// the dialogs it opens are reachable through replaceable hooks so tests drive it headless.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/core/BatchRun.h"
#include "app/core/RunContext.h"
#include "app/core/RunView.h"
#include "app/core/SourceList.h"
#include "components/Component.h"

class TDirForm;
class TTarga;
class TTextObject;

class TMainForm : public QWidget, public TRunView {
  Q_OBJECT
 public:
  explicit TMainForm(QWidget* Parent = nullptr);
  ~TMainForm() override;

  // Toolbar buttons, left to right.
  QAction* BAddLog;
  QAction* ProcessDir;
  QAction* BSaveList;
  QAction* BRemLog;
  QAction* BClearAll;
  QAction* BProcess;
  QAction* BExit;
  // Beside them: the replay's check (a replay that writes nothing) and the preview of the
  // selected image resource list; the formats an extraction writes, and the game's encoding.
  QAction* BCheck;
  QAction* BUndo;
  QAction* BPreview;
  QComboBox* ImageFormatBox;
  QComboBox* TextFormatBox;
  QComboBox* EncodingBox;
  QToolBar* ToolBar1;
  QListWidget* LogList;
  QPlainTextEdit* Results;
  QGroupBox* GroupBox1;
  QLabel* CurrentMessage;
  QLabel* Extracted;
  QToolButton* SaveLog;
  QToolButton* Stop;
  QProgressBar* Progress;
  QProgressBar* Total;
  // Beside Save results: a check's or a replay's "unchanged" lines are folded into a count
  // unless this is ticked.
  QCheckBox* ShowUnchanged;
  // Over the empty list: what to do first, and the example game's button.
  QWidget* EmptyHint;
  QPushButton* OpenExample;
  // The window's components from its form description; no operation of the window uses them.
  TTextObject* TextObject = nullptr;
  TTarga* Targa = nullptr;
  // The "Directory to add" dialog, made once and reused for every gathering.
  TDirForm* DirForm;

  // Dialog hooks. Each defaults to the real dialog; tests replace them.
  // Add: the chosen filter index (1..4) and files, or nothing when cancelled.
  std::function<std::optional<TAddChoice>(int FilterIndex)> AskSources;
  // Save list / Save results: the chosen file, or nothing when cancelled.
  std::function<std::optional<std::string>()> AskListFile;
  std::function<std::optional<std::string>()> AskResultsFile;
  // Process Directory's dialog: true when the user confirmed it.
  std::function<bool()> AskGathering;
  // The batch run's directory chooser.
  std::function<bool(std::string& Dir)> AskOutputDir;
  // Message boxes: Detail is the box's second paragraph (may be empty); Warning gives the box
  // a warning icon instead of the information one.
  std::function<void(const QString& Text, const QString& Caption, const QString& Detail,
                     bool Warning)>
      ShowBox;
  std::function<void(const QString& Text)> ShowError;
  // A yes/no question; true for yes.
  std::function<bool(const QString& Question)> AskConfirm;
  // The directory chooser those open: the title, a sentence on what the folder is for, and
  // the start directory, which holds the choice when true is returned.
  std::function<bool(const QString& Title, const QString& Explanation, QString& Dir)> AskDirectory;
  // Where to copy the example game to, starting at Dir: true when the user confirmed.
  std::function<bool(QString& Dir)> AskExampleDir;
  // The preview of an image resource list, and a reported picture beside the pack's own.
  std::function<void(const std::string& ListPath)> ShowPreview;
  std::function<void(const TRunContext::TImageReport& Report)> ShowComparison;

  TSourceList& List() { return Sources; }
  // The directory the last confirmed gathering scanned, as typed.
  const std::string& ScanRoot() const { return LastScanRoot; }
  TRunContext& Context() { return Run; }
  TBatchRun& Batch() { return BatchRun; }
  // The Add dialog's filter index, kept from one use to the next (starts at 1).
  int SelectLogFilterIndex = 1;
  // True while a run, an undo or a directory gathering goes on. Every handler that starts
  // work (the toolbar's, Enter or a double-click on an entry, a drop, a double-click in the
  // results) asks it first and does nothing then: a disabled button does not stop a key on
  // the list, a drop or a direct call.
  bool RunGoingOn() const;

  // TRunView: what the batch run and the replay drive.
  void SetCurrentMessage(const std::string& Text) override;
  void SetExtracted(const std::string& Text) override;
  void SetProgress(int Position) override;
  void SetTotal(int Position, int Maximum) override;
  void ClearResults() override;
  void AddResult(const std::string& Line) override;
  void ProcessMessages() override;
  void SetStopEnabled(bool Enabled) override;
  void SetSaveResultsEnabled(bool Enabled) override;
  void FocusResults() override;
  bool ChooseOutputDir(std::string& Dir) override;
  void ShowMessage(const std::string& Text, const std::string& Caption) override;
  bool AskYesNo(const std::string& Question) override;
  void ShowEnding(const std::string& Text, const std::string& Caption, bool LeftOut) override;

 public slots:
  void BAddLogClick();
  void ProcessDirClick();
  void BSaveListClick();
  void BRemLogClick();
  void BClearAllClick();
  void BProcessClick();
  void BExitClick();
  void StopClick();
  void SaveLogClick();
  void BCheckClick();
  void BUndoClick();
  void BPreviewClick();
  // Copies the example game to a folder the user chooses and adds its sources.
  void OpenExampleClick();

 protected:
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  // The constructor's parts, in the order the controls are made.
  void SetUpWindow();
  void BuildToolbar();
  void BuildActions();
  // One toolbar action with its glyph, object name, text, shortcut and the text with its key
  // as tooltip.
  QAction* MakeAction(int Glyph, const QString& Name, const QString& Hint,
                      const QKeySequence& Keys);
  void BuildFormatBoxes();
  void BuildSourceList();
  void BuildProcessBox();
  QProgressBar* MakeBar(const QString& Name, const QString& Hint);
  void LayOutProcessBox();
  void BuildResults();
  void BuildEmptyHint();
  // The toolbar across the top, the process box along the bottom, and the list and the
  // results sharing the room between them in the start size's proportions.
  void LayOutWindow();
  // F5, Shift+F5 and Ctrl+Z while their buttons are off: say why nothing starts.
  void BuildExplanations();
  // Why Process (or Check, or Undo) cannot start on the list as it is; empty when it can.
  QString WhyNot(QAction* Button) const;
  void LoadFormComponents();
  void ConnectActions();
  void ChainTabOrder();
  // What the hooks open by default: the file and directory dialogs; the message boxes, the
  // Preview and the comparison.
  void SetFileDialogHooks();
  void SetMessageHooks();

  // Runs Action and shows any error it raises; no exception reaches the event loop.
  void Guarded(const std::function<void()>& Action);
  // Shows the core list and the list buttons' state.
  void ShowList();
  void ShowButtons();
  // Runs the batch run over the list with the toolbar off; DryRun checks a replay instead.
  void RunList(bool DryRun);
  // Runs a run (or an undo) with the toolbar held and given back afterwards: an error it
  // raises is shown in its box and kept as the results pane's last line, and the labels, bars
  // and Stop go back to idle. The only place that holds the controls during a run; the
  // handlers' own guard is RunGoingOn.
  void GuardedRun(const std::function<void()>& Action);
  // The labels, bars and Stop as they are while no run goes on.
  void ShowIdle();
  // Opens the comparison for the picture a results line names, if it names one.
  void CompareReported(const QString& Line);
  void TakeOptions();
  // Shows the results of a check or a replay: the run's last line first, the problems
  // standing out, the "unchanged" lines folded into a count unless ShowUnchanged is ticked.
  void PresentResults();
  void AppendResultLine(const QString& Line, int Kind);

  TSourceList Sources;
  TRunContext Run;
  TBatchRun BatchRun;
  std::vector<std::unique_ptr<TComponent>> FormComponents;
  bool CloseAfterRun = false;
  // Process Directory's scan is going on (it keeps the window painted, so events are handled).
  bool Gathering = false;
  std::string LastScanRoot;
  // What the results pane holds is a check's or a replay's, shown by PresentResults.
  bool ReplayResults = false;
  QList<QShortcut*> Explanations;
};

// A message of the core as the window says it: the command line's options that a message
// names become the window's controls that do the same ("--encoding" the encoding box).
QString InWindowWords(const QString& Message);

// The toolbar's glyphs: 0 to 6 the seven buttons' (open folder, drive, bin, bin with its
// contents crossed out, window, folder, pencil on a sheet), 7 Check's, 8 Preview's, 9 Undo's,
// 10 Exit's (an open door with an arrow out). Drawn for 16 x 16 and sharp at 2x.
QIcon ToolbarGlyph(int Index);
