/*
 * Tests of the main window that drive it the way a person would, through its actions, keys, drops
 * and mouse clicks. TWindow replaces every dialog hook with a lambda that answers from a field and
 * records what the window shows. A test sets NextAdd or OutputDir before triggering an action,
 * then reads the recorded boxes, errors, previews and comparisons. Many tests also replace
 * Batch().ProcessSource, to look at the window in the middle of a run or to feed results into it.
 * ExpectLaidOut is shared by the layout tests at the end: it checks that text fits its control,
 * that no two sibling controls overlap, and that each child lies inside its parent.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>

#include "app/core/ResultLines.h"
#include "app/ui/DirForm.h"
#include "app/ui/MainForm.h"
#include "components/Targa.h"
#include "components/TextObject.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/Text.h"
#include "tests/support/PreviewPack.h"

namespace {
// A main window whose dialogs answer from the test instead of a person.
struct TWindow {
  // The window under test. The constructor body replaces its hooks, so no dialog ever waits for a
  // person.
  TMainForm Form;
  // The answer AskSources gives. An empty optional acts as a cancelled Add dialog, which the
  // button checks below rely on.
  std::optional<TAddChoice> NextAdd;
  // When this is empty, AskOutputDir answers as if the folder dialog was cancelled.
  std::string OutputDir;
  // Infos and Details grow together, one entry per box, so Infos[i] and Details[i] always describe
  // the same box. Errors holds only what ShowError received.
  QStringList Infos, Errors, Details;
  std::vector<std::string> Previews;
  std::vector<TRunContext::TImageReport> Comparisons;

  TWindow() {
    // The lambda captures this and reads NextAdd only when called, so a later change to NextAdd
    // affects the next Add. The filter index argument is ignored.
    Form.AskSources = [this](int) { return NextAdd; };
    // The chosen folder is handed back through the out parameter, and true means a folder was
    // chosen.
    Form.AskOutputDir = [this](std::string& Dir) {
      if (OutputDir.empty()) return false;
      Dir = OutputDir;
      return true;
    };
    Form.ShowBox = [this](const QString& Text, const QString& Caption, const QString& Detail,
                          bool Warning) {
      // A warning box with caption "Process status:" and text "Operation complete!" is recorded as
      // "warning Process status:|Operation complete!". A plain box has no prefix.
      Infos << (Warning ? "warning " : "") + Caption + "|" + Text;
      Details << Detail;
    };
    Form.ShowPreview = [this](const std::string& List) { Previews.push_back(List); };
    Form.ShowComparison = [this](const TRunContext::TImageReport& R) { Comparisons.push_back(R); };
    Form.ShowError = [this](const QString& Text) { Errors << Text; };
  }
  // Stores the choice and then triggers Add, so the AskSources hook hands back exactly these files
  // and this filter index.
  void Add(int Filter, std::vector<std::string> Files) {
    NextAdd = TAddChoice{Filter, std::move(Files)};
    Form.BAddLog->trigger();
  }
  // One character per action in a fixed order: Add, Process Directory, Save list, Remove, Clear
  // all, Process, Exit. For example "1100001" means only Add, Process Directory and Exit are
  // enabled. Check, Undo and Preview are not part of the string.
  QString Buttons() const {
    QString Out;
    for (QAction* A : {Form.BAddLog, Form.ProcessDir, Form.BSaveList, Form.BRemLog, Form.BClearAll,
                       Form.BProcess, Form.BExit})
      Out += A->isEnabled() ? '1' : '0';
    return Out;
  }
};

TEST(MainForm, StartsWithTheSpecifiedWindow) {
  TWindow W;
  W.Form.show();
  // Lets the show and layout events run before sizes are read.
  QApplication::processEvents();
  EXPECT_EQ(W.Form.windowTitle(), "Brindlecast");
  EXPECT_EQ(W.Form.size(), QSize(688, 464));
  QImage Shot = W.Form.grab().toImage();
  // The grabbed image is in device pixels, so dividing by its ratio compares the logical size at
  // any display scale.
  EXPECT_EQ(Shot.size() / Shot.devicePixelRatio(), QSize(688, 464));
  EXPECT_EQ(W.Buttons(), "1100001");  // Add, Process Directory, Exit
  // The seven buttons stand in their order, with Check beside Process; the rest follow Exit.
  QStringList Order;
  // Unnamed actions, such as separators, are left out, so only the named buttons are compared in
  // their order.
  for (QAction* A : W.Form.ToolBar1->actions())
    if (!A->objectName().isEmpty()) Order << A->objectName();
  EXPECT_EQ(Order.join(","),
            "BAddLog,ProcessDir,BSaveList,BRemLog,BClearAll,BProcess,BCheck,BUndo,BExit,BPreview");
  for (QAction* A : W.Form.ToolBar1->actions()) {
    if (!A->isSeparator() && !A->objectName().isEmpty()) {
      // Each named toolbar icon can be drawn at the full 16x16 size and is not scaled down.
      EXPECT_EQ(A->icon().actualSize(QSize(16, 16)), QSize(16, 16));
    }
  }
  EXPECT_EQ(W.Form.ProcessDir->text(), "Process Directory");
  EXPECT_EQ(W.Form.ProcessDir->toolTip(), "Process Directory (Ctrl+D)");
  EXPECT_EQ(W.Form.GroupBox1->title(), " Process ");
  EXPECT_EQ(W.Form.Extracted->text(), "Extracted: 0");
  EXPECT_EQ(W.Form.CurrentMessage->text(), "");
  EXPECT_EQ(W.Form.SaveLog->text(), "Save results");
  EXPECT_EQ(W.Form.Stop->text(), "Stop");
  EXPECT_FALSE(W.Form.SaveLog->isEnabled());
  EXPECT_FALSE(W.Form.Stop->isEnabled());
  EXPECT_EQ(W.Form.LogList->selectionMode(), QAbstractItemView::ExtendedSelection);
  // These start heights match the start-size case of TheListAndTheResultsGrowWithTheWindow.
  EXPECT_EQ(W.Form.LogList->height(), 189);
  EXPECT_EQ(W.Form.GroupBox1->height(), 66);
  for (QWidget* Control : std::initializer_list<QWidget*>{
           W.Form.LogList, W.Form.Results, W.Form.GroupBox1, W.Form.CurrentMessage,
           W.Form.Extracted, W.Form.SaveLog, W.Form.Stop, W.Form.Progress, W.Form.Total})
    EXPECT_TRUE(Control->isVisible()) << Control->objectName().toStdString();
  // Checks placement order only: Save results sits left of Stop, and the progress bar sits above
  // the total bar.
  EXPECT_LT(W.Form.SaveLog->x(), W.Form.Stop->x());
  EXPECT_LT(W.Form.Progress->y(), W.Form.Total->y());
}

TEST(MainForm, EnablingFollowsTheList) {
  TWindow W;
  W.Add(1, {"/g/a.irl", "/g/b.irl", "/g/c.irl"});
  EXPECT_EQ(W.Form.LogList->count(), 3);
  // Three sources enable all seven buttons, Remove and Clear all included.
  EXPECT_EQ(W.Buttons(), "1111111");
  // Rows 0 and 2 are selected together, so one Remove takes both and leaves b.irl, which becomes
  // the current row.
  W.Form.LogList->item(0)->setSelected(true);
  W.Form.LogList->item(2)->setSelected(true);
  W.Form.BRemLog->trigger();
  ASSERT_EQ(W.Form.LogList->count(), 1);
  EXPECT_EQ(W.Form.LogList->item(0)->text(), "/g/b.irl");
  EXPECT_EQ(W.Form.LogList->currentRow(), 0);
  W.Form.BClearAll->trigger();
  // Clear all returns the buttons to the start state of an empty list.
  EXPECT_EQ(W.Buttons(), "1100001");
  // A cancelled Add leaves the buttons as they are.
  W.NextAdd.reset();
  W.Form.BAddLog->trigger();
  EXPECT_EQ(W.Buttons(), "1100001");
}

TEST(MainForm, ProcessRunsEverySourceAndGivesTheToolbarBack) {
  TWindow W;
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  W.Add(1, {"/g/a.irl", "/g/b.irl"});
  QStringList SeenDuringRun;
  // The replaced handler records the buttons at each source and adds one result file per path, so
  // the run has output to log.
  W.Form.Batch().ProcessSource = [&](TSourceFormat, const std::string& Path) {
    SeenDuringRun << W.Buttons();
    W.Form.Context().ResultList.Add(Path + ".bmp");
  };
  W.Form.BProcess->trigger();
  // Both calls see the run state: only Exit is enabled while sources are processed.
  EXPECT_EQ(SeenDuringRun, QStringList({"0000001", "0000001"}));
  EXPECT_EQ(W.Buttons(), "1111111");
  EXPECT_EQ(W.Infos, QStringList{"Process status:|Operation complete!"});
  // The result log is written into the folder that the AskOutputDir hook returned.
  EXPECT_TRUE(FileExists(W.OutputDir + "/result.log"));
  // After the run the extracted counter is blank and the total bar is back at zero.
  EXPECT_EQ(W.Form.Extracted->text(), "");
  EXPECT_EQ(W.Form.Total->value(), 0);
  // The box names what was done; the results pane ends with it.
  EXPECT_EQ(W.Details.last(), W.Form.Results->toPlainText().split('\n').last());
  EXPECT_TRUE(W.Details.last().contains(QString::fromStdString(W.OutputDir + "/result.log")))
      << W.Details.last().toStdString();
}

TEST(MainForm, HandlerErrorsAreShownAndTheWindowStaysUsable) {
  TWindow W;
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  // The default handler is kept here, so the missing file makes the run fail. The window must
  // report it once through ShowError.
  W.Add(1, {"/nonexistent/a.irl"});
  W.Form.BProcess->trigger();
  ASSERT_EQ(W.Errors.size(), 1);
  EXPECT_TRUE(W.Errors[0].contains("a.irl")) << W.Errors[0].toStdString();
  // Nothing stale after the error: Stop, the counter and the bars are idle again.
  EXPECT_FALSE(W.Form.Stop->isEnabled());
  EXPECT_EQ(W.Form.Extracted->text(), "");
  EXPECT_EQ(W.Form.Progress->value(), 0);
  EXPECT_EQ(W.Form.Total->value(), 0);
  EXPECT_EQ(W.Buttons(), "1111111");
  // A failed run shows no completion box.
  EXPECT_TRUE(W.Infos.isEmpty());
  // The error is the results pane's last line too, and can be saved with it.
  EXPECT_EQ(W.Form.Results->toPlainText().split('\n').last(), "Error: " + W.Errors[0]);
  EXPECT_TRUE(W.Form.SaveLog->isEnabled());
}

TEST(MainForm, StopDuringARunAndExitDuringARunClose) {
  TWindow W;
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  W.Add(4, {"/l/1.log", "/l/2.log", "/l/3.log"});
  int Calls = 0;
  W.Form.show();
  W.Form.Batch().ProcessSource = [&](TSourceFormat, const std::string&) {
    // Exit is triggered from inside the first source. Calls stays at 1, so the other two sources
    // never run.
    if (++Calls == 1) W.Form.BExit->trigger();  // Exit while the run goes on
  };
  W.Form.BProcess->trigger();
  // Delivers the close that Exit queued, before the window's visibility is checked.
  QApplication::processEvents();
  EXPECT_EQ(Calls, 1);
  EXPECT_FALSE(W.Form.isVisible());
  // Closing during a run must not leave a completion box behind.
  EXPECT_TRUE(W.Infos.isEmpty()) << "no box after closing: " << W.Infos.join(";").toStdString();
}

TEST(MainForm, ProjectListsAreSavedAndReadBack) {
  TWindow W;
  QTemporaryDir Dir;
  std::string List = Dir.path().toStdString() + "/p.lst";
  W.Add(4, {"/l/1.log", "/l/2.log"});
  // Save list writes the two logs to p.lst. Adding p.lst with filter 3 reads it back as a project
  // list with the same two entries.
  W.Form.AskListFile = [&] { return std::optional<std::string>(List); };
  W.Form.BSaveList->trigger();
  W.Add(3, {List});
  EXPECT_EQ(W.Form.List().SourceFormat, sfProjectList);
  EXPECT_EQ(W.Form.LogList->count(), 2);
  // The window remembers the filter of the last Add.
  EXPECT_EQ(W.Form.SelectLogFilterIndex, 3);
}
}  // namespace

namespace {
TEST(MainForm, ProcessDirectoryGathersAndTheNextAddStartsEmpty) {
  TWindow W;
  QTemporaryDir Root;
  std::string Dir = Root.path().toStdString();
  // One file at the root and one in a sub-folder. The ".ITM" name is upper case, so the count of 2
  // below shows that the extension match ignores case.
  ForceDirectories(Dir + "/sub");
  WriteWholeFile(Dir + "/a.itm", "");
  WriteWholeFile(Dir + "/sub/b.ITM", "");
  W.Add(1, {"/g/x.irl"});
  // Fills the scan folder and the filter of the directory form as a person would before confirming
  // it.
  W.Form.DirForm->ScanDir->setText(Root.path());
  W.Form.DirForm->FormShow();
  W.Form.DirForm->FilterChange(1);  // "Item Comparator (*.itm)"
  bool Confirm = true;
  QString ButtonsWhileAsked;
  // Records the buttons while the gathering question is open and answers with Confirm, which the
  // second half of this test turns to false.
  W.Form.AskGathering = [&] {
    ButtonsWhileAsked = W.Buttons();
    return Confirm;
  };
  W.Form.ProcessDir->trigger();
  EXPECT_EQ(ButtonsWhileAsked, "1100101");  // Remove, Process and Save list off; Clear all kept
  ASSERT_EQ(W.Form.LogList->count(), 2);
  // The sub-folder's file is listed before the root's file.
  EXPECT_EQ(W.Form.LogList->item(0)->text().toStdString(), Dir + "/sub/b.ITM");
  EXPECT_EQ(W.Form.LogList->item(1)->text().toStdString(), Dir + "/a.itm");
  EXPECT_EQ(W.Form.List().SourceFormat, sfItemComparator);
  // The form remembers the folder it scanned.
  EXPECT_EQ(W.Form.ScanRoot(), Dir);
  EXPECT_EQ(W.Buttons(), "1111111");
  // Cancel gives the buttons back and changes nothing.
  Confirm = false;
  // A cancelled gathering keeps the two gathered entries and enables every button again.
  W.Form.ProcessDir->trigger();
  EXPECT_EQ(W.Form.LogList->count(), 2);
  EXPECT_EQ(W.Buttons(), "1111111");
  // The next Add empties the gathered list before its dialog, even when cancelled.
  W.NextAdd.reset();
  // With NextAdd empty the Add dialog is cancelled, yet the gathered list is already empty by
  // then.
  W.Form.BAddLog->trigger();
  EXPECT_EQ(W.Form.LogList->count(), 0);
}
}  // namespace

namespace {
TEST(MainForm, CarriesItsComponentsFromTheFormDescription) {
  TWindow W;
  // The form's text and image components are created with their settings, and they are checked
  // before any action runs.
  ASSERT_NE(W.Form.TextObject, nullptr);
  EXPECT_EQ(W.Form.TextObject->Name(), "TextObject");
  EXPECT_EQ(W.Form.TextObject->TextStyle, IniStyle);
  EXPECT_TRUE(W.Form.TextObject->AsciiZ);
  EXPECT_TRUE(W.Form.TextObject->ClearBounds);
  EXPECT_TRUE(W.Form.TextObject->LinuxFormat);
  EXPECT_EQ(W.Form.TextObject->TextAlign, 1);
  ASSERT_NE(W.Form.Targa, nullptr);
  EXPECT_EQ(W.Form.Targa->Width(), 256);
  EXPECT_EQ(W.Form.Targa->Height(), 256);
  EXPECT_EQ(W.Form.Targa->GetDepth(), 32);
  // A 256x256 image at 32 bits per pixel has storage, so its first scan line is not null.
  EXPECT_NE(W.Form.Targa->GetScanLine(0), nullptr);
}
}  // namespace

namespace {
TEST(MainForm, ExitEndsTheProgram) {
  TWindow W;
  W.Form.show();
  // A zero-delay timer triggers Exit only once the event loop below is running.
  QTimer::singleShot(0, W.Form.BExit, &QAction::trigger);
  bool TimedOut = false;
  // If closing fails to end the loop, the watchdog quits it after five seconds and marks the test
  // as timed out instead of hanging.
  QTimer Watchdog;
  Watchdog.setSingleShot(true);
  QObject::connect(&Watchdog, &QTimer::timeout, [&] {
    TimedOut = true;
    QApplication::quit();
  });
  Watchdog.start(5000);
  QApplication::exec();
  EXPECT_FALSE(TimedOut) << "closing the main window did not end the event loop";
}
}  // namespace

// ------------------------------------------------------------------------------------------
// Keys, status texts, endings, drops: the window explains what it does.

namespace {
TEST(MainForm, KeysTriggerTheButtonsAndTooltipsNameThem) {
  TWindow W;
  W.Form.show();
  W.Form.activateWindow();
  // Shortcuts reach only an active window, so the test waits until the window is active before
  // pressing keys.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W.Form));
  struct TKey {
    QAction* Action;
    QKeySequence Keys;
    const char* Tip;
  };
  // Each action's shortcut and the tooltip that names it. The tooltip is the button text followed
  // by the key in brackets.
  const std::vector<TKey> Keys = {
      {W.Form.BAddLog, QKeySequence(Qt::CTRL | Qt::Key_O), "Add (Ctrl+O)"},
      {W.Form.ProcessDir, QKeySequence(Qt::CTRL | Qt::Key_D), "Process Directory (Ctrl+D)"},
      {W.Form.BSaveList, QKeySequence(Qt::CTRL | Qt::Key_S), "Save list (Ctrl+S)"},
      {W.Form.BRemLog, QKeySequence(Qt::Key_Delete), "Remove (Del)"},
      {W.Form.BProcess, QKeySequence(Qt::Key_F5), "Process (F5)"},
      {W.Form.BExit, QKeySequence(Qt::CTRL | Qt::Key_Q), "Exit (Ctrl+Q)"},
  };
  for (const TKey& K : Keys) {
    SCOPED_TRACE(K.Tip);
    EXPECT_EQ(K.Action->shortcut(), K.Keys);
    EXPECT_EQ(K.Action->toolTip(), K.Tip);
  }
  // Stop is a push button, so its Escape shortcut is checked separately from the toolbar actions.
  EXPECT_EQ(W.Form.Stop->shortcut(), QKeySequence(Qt::Key_Escape));
  // Pressed for real: Ctrl+O opens Add's dialog, Delete removes the selection.
  W.NextAdd = TAddChoice{1, {"/g/a.irl", "/g/b.irl"}};
  // Ctrl+O sent to the window opens Add, and the hook answers with the two stored files.
  QTest::keyClick(&W.Form, Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(W.Form.LogList->count(), 2);
  W.Form.LogList->item(0)->setSelected(true);
  // Delete sent to the list removes the selected first entry and leaves b.irl.
  QTest::keyClick(W.Form.LogList, Qt::Key_Delete);
  ASSERT_EQ(W.Form.LogList->count(), 1);
  EXPECT_EQ(W.Form.LogList->item(0)->text(), "/g/b.irl");
  // Enter on an image resource list opens its preview.
  W.Form.LogList->setFocus();
  W.Form.LogList->setCurrentRow(0);
  // Return on the current entry, an image resource list, passes its path to ShowPreview.
  QTest::keyClick(W.Form.LogList, Qt::Key_Return);
  EXPECT_EQ(W.Previews, std::vector<std::string>{"/g/b.irl"});
  EXPECT_TRUE(W.Form.BPreview->isEnabled());
  // Escape presses Stop while a run goes on.
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  W.Add(1, {"/g/c.irl", "/g/d.irl"});
  int Calls = 0;
  W.Form.Batch().ProcessSource = [&](TSourceFormat, const std::string&) {
    ++Calls;
    // Stop is enabled by hand inside the handler before Escape is pressed. The short wait lets
    // Stop's animated click finish, so the run ends after this first of the two sources.
    W.Form.Stop->setEnabled(true);
    QTest::keyClick(&W.Form, Qt::Key_Escape);
    QTest::qWait(200);  // a button's key clicks it after a short visible press
  };
  // F5 starts Process, which is why Calls counts the sources the run reached.
  QTest::keyClick(&W.Form, Qt::Key_F5);
  EXPECT_EQ(Calls, 1);
}

TEST(MainForm, TheStatusLineSaysWhatProcessDoesAndWhereARunIs) {
  TWindow W;
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  EXPECT_EQ(W.Form.CurrentMessage->text(), "");
  W.Add(1, {"/g/b01.irl", "/g/b02.irl", "/g/b03.irl"});
  // Before any run, the status line states the count and kind of the listed sources.
  EXPECT_EQ(W.Form.CurrentMessage->text(), "Process extracts 3 image resource lists");
  QStringList Seen;
  W.Form.Batch().ProcessSource = [&](TSourceFormat, const std::string&) {
    Seen << W.Form.CurrentMessage->text();
    // At the second source Stop is clicked. The status line changes at once to name the file the
    // run will stop after, and b03.irl is never reached.
    if (Seen.size() == 2) {
      W.Form.Stop->setEnabled(true);
      W.Form.Stop->click();
      Seen << W.Form.CurrentMessage->text();
    }
  };
  W.Form.BProcess->trigger();
  EXPECT_EQ(Seen, QStringList({"Extracting 1 of 3: b01.irl...", "Extracting 2 of 3: b02.irl...",
                               "Stopping after b02.irl..."}));
  // A stopped run still ends with the box, with a warning icon, and says so last.
  EXPECT_EQ(W.Infos, QStringList{"warning Process status:|Operation complete!"});
  EXPECT_TRUE(W.Form.Results->toPlainText().split('\n').last().startsWith("Stopped: 2 of 3"))
      << W.Form.Results->toPlainText().toStdString();
  // After the run, the status line again describes what Process would do.
  EXPECT_EQ(W.Form.CurrentMessage->text(), "Process extracts 3 image resource lists");

  // Each Add here changes the format, so the list restarts: one item comparator (singular), then
  // two result logs that Process "puts back".
  const std::vector<std::pair<TAddChoice, QString>> Kinds = {
      {{2, {"/g/a.itm"}}, "Process extracts 1 item comparator"},
      {{4, {"/l/1.log", "/l/2.log"}}, "Process puts back 2 result logs"},
  };
  for (const auto& [Choice, Text] : Kinds) {
    W.Add(Choice.FilterIndex, Choice.Files);
    EXPECT_EQ(W.Form.CurrentMessage->text(), Text);
  }
  // The filter decides the kind; a name that says otherwise is pointed out.
  W.Add(4, {"/l/3.log", "/g/game.itm"});
  EXPECT_EQ(W.Form.CurrentMessage->text(),
            "Process puts back 4 result logs (the filter's kind, also for game.itm)");
}

TEST(MainForm, CheckRunsAReplayThatWritesNothingAndTheOptionsReachTheRun) {
  TWindow W;
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  W.Add(1, {"/g/a.irl"});
  // An image resource list has nothing to check, so Check stays disabled.
  EXPECT_FALSE(W.Form.BCheck->isEnabled());  // nothing to check in an extraction
  W.Form.ImageFormatBox->setCurrentIndex(ifPng);
  W.Form.TextFormatBox->setCurrentIndex(tfPo);
  // The encoding box is editable after PO is chosen as the text format.
  EXPECT_TRUE(W.Form.EncodingBox->isEnabled());
  W.Form.EncodingBox->setEditText("CP1252");
  TRunOptions During;
  // Copies the options at the moment a source runs, so During holds what the run really saw.
  W.Form.Batch().ProcessSource = [&](TSourceFormat, const std::string&) {
    During = W.Form.Context().Options;
  };
  W.Form.BProcess->trigger();
  EXPECT_EQ(During.ImageFormat, ifPng);
  EXPECT_EQ(During.TextFormat, tfPo);
  EXPECT_EQ(During.Encoding, "CP1252");
  EXPECT_FALSE(During.DryRun);

  // A result log makes Check available. The same handler is still installed, so the check's
  // options land in During too.
  W.Add(4, {"/l/1.log"});
  ASSERT_TRUE(W.Form.BCheck->isEnabled());
  W.Form.BCheck->trigger();
  EXPECT_TRUE(During.DryRun);
  // The dry run flag is set only for the check itself and is cleared afterwards.
  EXPECT_FALSE(W.Form.Context().Options.DryRun) << "the next Process must write again";
}

// Extract a real pack, edit a picture, check, put back, undo: the pack goes back byte for byte.
TEST(MainForm, CheckProcessAndUndoAReplay) {
  TWindow W;
  QTemporaryDir Dir;
  const std::string Root = Dir.path().toStdString();
  // Builds a real pack and its list file with the test support helpers, so extraction, check, put
  // back and undo all use the default handler.
  const TPreviewPack Pack = MakePreviewPack("48", 1, 1);
  const std::string List = WritePreviewList(Root, "menu.irl", Pack.Data, "48");
  // The output folder is created before the run, as the AskOutputDir hook does not create it.
  W.OutputDir = Root + "/out";
  ASSERT_TRUE(ForceDirectories(W.OutputDir));
  W.Add(1, {List});
  W.Form.BProcess->trigger();
  ASSERT_TRUE(W.Errors.isEmpty()) << W.Errors.join("; ").toStdString();
  // The top row of image 1 is the bitmap's last bytes: one index changes.
  const std::string Picture = W.OutputDir + "/menu_0001.bmp";
  std::string Bytes = ReadWholeFile(Picture);
  // Adds one to the last byte, which changes a single index in the picture.
  Bytes.back() = static_cast<char>(Bytes.back() + 1);
  WriteWholeFile(Picture, Bytes);
  // The pack as it was after extraction and before any check or put back. Undo must bring it back
  // to exactly this.
  const std::string Before = ReadWholeFile(Root + "/menu.irl.pak");

  // Adding the run's result.log switches the list to a result log, which enables Check, Process
  // and Undo.
  W.Add(4, {W.OutputDir + "/result.log"});
  W.Form.BCheck->trigger();
  EXPECT_EQ(ReadWholeFile(Root + "/menu.irl.pak"), Before) << "a check writes nothing";
  EXPECT_TRUE(W.Details.last().contains("1 image would change")) << W.Details.last().toStdString();
  // Process on a result log puts the edited picture back, so the pack's bytes now differ.
  W.Form.BProcess->trigger();
  EXPECT_NE(ReadWholeFile(Root + "/menu.irl.pak"), Before);
  // The summary may start with either capital, so both spellings are accepted.
  EXPECT_TRUE(W.Details.last().contains("put back 1 image") ||
              W.Details.last().contains("Put back 1 image"))
      << W.Details.last().toStdString();

  QString Asked;
  // Records the question and agrees to it, so Undo goes ahead and the question's text can be
  // checked.
  W.Form.AskConfirm = [&](const QString& Question) {
    Asked = Question;
    return true;
  };
  ASSERT_TRUE(W.Form.BUndo->isEnabled());
  W.Form.BUndo->trigger();
  EXPECT_TRUE(Asked.contains("result.log")) << Asked.toStdString();
  EXPECT_EQ(ReadWholeFile(Root + "/menu.irl.pak"), Before);
  EXPECT_EQ(W.Infos.last(), "Process status:|Operation complete!");
  EXPECT_TRUE(W.Form.Results->toPlainText().contains("Undid the last replay of result.log"))
      << W.Form.Results->toPlainText().toStdString();
  // After the undo every button is enabled again.
  EXPECT_EQ(W.Buttons(), "1111111");
  // A second undo finds nothing and says so, rather than claim it undid something.
  W.Form.BUndo->trigger();
  // The second undo finds no replay left and says so, rather than reporting success.
  EXPECT_EQ(W.Form.Results->toPlainText().split('\n').last(),
            "Nothing was undone; 1 log has no replay to undo.");
}

TEST(MainForm, DroppedFilesAreAddedAsAddWouldAddThem) {
  TWindow W;
  QTemporaryDir Dir;
  // Sends a drag enter and then a drop with local file URLs from Dir. The enter must be accepted,
  // or the window would never receive the drop.
  auto Drop = [&](const QStringList& Names) {
    QList<QUrl> Urls;
    for (const QString& Name : Names) Urls << QUrl::fromLocalFile(Dir.path() + "/" + Name);
    QMimeData Data;
    Data.setUrls(Urls);
    QDragEnterEvent Enter(QPoint(10, 60), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W.Form, &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Dropped(QPointF(10, 60), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W.Form, &Dropped);
  };
  // a.irl and B.IRL are image resource lists (the case of the extension does not matter).
  // notes.txt and c.itm are left out and named in the status line.
  Drop({"a.irl", "notes.txt", "B.IRL", "c.itm"});
  EXPECT_EQ(W.Form.List().SourceFormat, sfImageList);
  ASSERT_EQ(W.Form.LogList->count(), 2);
  EXPECT_TRUE(W.Form.LogList->item(1)->text().endsWith("/B.IRL"));
  EXPECT_EQ(W.Buttons(), "1111111");
  EXPECT_TRUE(W.Form.CurrentMessage->text().contains("notes.txt, c.itm"))
      << W.Form.CurrentMessage->text().toStdString();
  // Another format empties the list first, as Add does; a project list is read.
  WriteWholeFile(Dir.path().toStdString() + "/p.lst", "/l/1.log\r\n/l/2.log\r\n");
  Drop({"p.lst"});
  EXPECT_EQ(W.Form.List().SourceFormat, sfProjectList);
  EXPECT_EQ(W.Form.LogList->count(), 2);
  EXPECT_EQ(W.Form.LogList->item(0)->toolTip(), "/l/1.log");
}

TEST(MainForm, DoubleClickingAReportedPictureComparesIt) {
  TWindow W;
  W.Form.show();
  // The report ties menu_0003.png to image 3 of /g/menu.irl. The second result line names that
  // picture.
  W.Form.Context().ImageReports.push_back({"menu_0003.png", "/g/menu.irl", 3, "/o/menu_0003.png"});
  W.Form.AddResult("Processing...");
  W.Form.AddResult("  menu_0003.png: changed (4 rows differ)");
  // Block 1 is the second line of the results. Double-clicking its middle must hand the matching
  // report to ShowComparison.
  QTextCursor Line(W.Form.Results->document()->findBlockByNumber(1));
  const QPoint At = W.Form.Results->cursorRect(Line).center();
  QTest::mouseDClick(W.Form.Results->viewport(), Qt::LeftButton, Qt::NoModifier, At);
  ASSERT_EQ(W.Comparisons.size(), 1u);
  EXPECT_EQ(W.Comparisons[0].ListPath, "/g/menu.irl");
  EXPECT_EQ(W.Comparisons[0].Image, 3u);
}

// While a run goes on, nothing starts other work: not the toolbar's actions, their keys or
// direct calls, nor Enter on an entry, a drop or a double-click in the results. Afterwards
// they all work again.
TEST(MainForm, NothingStartsWhileARunGoesOn) {
  TWindow W;
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  W.Form.show();
  W.Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W.Form));
  W.Add(1, {"/g/a.irl", "/g/b.irl"});
  int Asked = 0;
  // Every dialog hook increments Asked, so any dialog opened during the run shows up as a non-zero
  // count.
  W.Form.AskSources = [&](int) {
    ++Asked;
    return W.NextAdd;
  };
  // The comma expression increments Asked and then returns false, which acts as a cancel.
  W.Form.AskGathering = [&] { return ++Asked, false; };
  W.Form.AskListFile = [&] { return ++Asked, std::optional<std::string>(); };
  W.Form.AskConfirm = [&](const QString&) { return ++Asked, false; };
  const TRunContext::TImageReport Report{"menu_0003.bmp", "/g/a.irl", 3, "/o/menu_0003.bmp"};
  // Each call adds the report and its line again and then double-clicks the newest line, so it can
  // be used both during the run and after it.
  auto DoubleClickReported = [&] {
    W.Form.Context().ImageReports.push_back(Report);
    W.Form.AddResult("  menu_0003.bmp: changed (4 rows differ)");
    QTextCursor Line(W.Form.Results->document()->lastBlock());
    QTest::mouseDClick(W.Form.Results->viewport(), Qt::LeftButton, Qt::NoModifier,
                       W.Form.Results->cursorRect(Line).center());
  };
  auto PressEnterOnEntry = [&] {
    W.Form.LogList->setFocus();
    W.Form.LogList->setCurrentRow(1);
    QTest::keyClick(W.Form.LogList, Qt::Key_Return);
  };
  auto Drop = [&] {
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Out.path() + "/c.irl")});
    QDragEnterEvent Enter(QPoint(10, 60), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W.Form, &Enter);
    // Sent even when the window refused the drag, as if it came in before the run began.
    QDropEvent Dropped(QPointF(10, 60), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&W.Form, &Dropped);
  };

  int Sources = 0;
  // Only the first source tries to start other work. Later calls return at once, so a nested run
  // would push Sources above the list's two entries.
  W.Form.Batch().ProcessSource = [&](TSourceFormat, const std::string&) {
    if (++Sources > 1) return;
    // Delivers any queued events inside the run before the attempts, as a busy window would.
    QApplication::processEvents();
    // Preview three ways: its action, its key and Enter on an entry.
    W.Form.BPreview->trigger();
    QTest::keyClick(&W.Form, Qt::Key_P, Qt::ControlModifier);
    PressEnterOnEntry();
    W.Form.BPreviewClick();
    // The other starters, by action, key or a direct call as a hook might make.
    W.NextAdd = TAddChoice{1, {"/g/x.irl"}};
    QTest::keyClick(&W.Form, Qt::Key_O, Qt::ControlModifier);
    W.Form.BAddLogClick();
    W.Form.ProcessDirClick();
    W.Form.BSaveListClick();
    // The selection is made during the run and is still there when Remove is used after the run.
    W.Form.LogList->item(0)->setSelected(true);
    W.Form.BRemLogClick();
    W.Form.BClearAllClick();
    W.Form.BProcessClick();
    QTest::keyClick(&W.Form, Qt::Key_F5);
    W.Form.BCheckClick();
    W.Form.BUndoClick();
    Drop();
    DoubleClickReported();
  };
  W.Form.BProcess->trigger();
  // Two entries mean two calls. A Process or F5 that started inside the run would add more.
  EXPECT_EQ(Sources, 2) << "a second run started inside the first";
  EXPECT_TRUE(W.Previews.empty()) << "a preview opened during the run: " << W.Previews[0];
  EXPECT_EQ(Asked, 0) << "a dialog of Add, Process Directory, Save list or Undo opened";
  EXPECT_TRUE(W.Comparisons.empty()) << "a comparison opened during the run";
  ASSERT_EQ(W.Form.LogList->count(), 2) << "the list changed during the run";
  EXPECT_EQ(W.Form.LogList->item(1)->text(), "/g/b.irl");

  // After the run every one of them works again.
  EXPECT_EQ(W.Buttons(), "1111111");
  W.Form.BPreview->trigger();
  QTest::keyClick(&W.Form, Qt::Key_P, Qt::ControlModifier);
  PressEnterOnEntry();
  // The three preview routes work again: the action, Ctrl+P and Return on an entry.
  EXPECT_EQ(W.Previews.size(), 3u);
  DoubleClickReported();
  EXPECT_EQ(W.Comparisons.size(), 1u);
  // Remove takes a.irl, selected during the run. The drop then appends c.irl, as the format
  // matches, and the Add appends x.irl as the third entry.
  W.Form.BRemLogClick();
  EXPECT_EQ(W.Form.LogList->count(), 1);
  Drop();
  EXPECT_EQ(W.Form.LogList->count(), 2);
  W.Form.BAddLogClick();
  EXPECT_EQ(Asked, 1);
  ASSERT_EQ(W.Form.LogList->count(), 3);
  EXPECT_EQ(W.Form.LogList->item(2)->text(), "/g/x.irl");
}

// The empty list says what to do; Process, Check and Undo on it say why nothing starts.
TEST(MainForm, TheEmptyListSaysWhatToDo) {
  TWindow W;
  W.Form.show();
  W.Form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&W.Form));
  ASSERT_TRUE(W.Form.EmptyHint->isVisible());
  QString Hint;
  // Joins the text of every label in the hint, so a phrase split between labels is still found.
  for (QLabel* Label : W.Form.EmptyHint->findChildren<QLabel*>()) Hint += Label->text() + " ";
  for (const char* Said : {"Add (Ctrl+O)", "drop them here", ".irl", ".itm", "result.log"})
    EXPECT_TRUE(Hint.contains(Said)) << Said << " missing from: " << Hint.toStdString();
  EXPECT_TRUE(W.Form.OpenExample->isVisible());
  // The hint is drawn inside the list's visible area.
  EXPECT_TRUE(W.Form.LogList->viewport()->rect().contains(W.Form.EmptyHint->geometry()));

  // With an empty list, F5, Shift+F5 and Ctrl+Z each start nothing and put the reason into the
  // status line's tooltip.
  const std::vector<std::pair<QKeySequence, QString>> Keys = {
      {QKeySequence(Qt::Key_F5), "Nothing to process: the list is empty."},
      {QKeySequence(Qt::SHIFT | Qt::Key_F5), "Nothing to check: the list is empty."},
      {QKeySequence(Qt::CTRL | Qt::Key_Z), "Nothing to undo: the list is empty."},
  };
  for (const auto& [Key, Why] : Keys) {
    QTest::keySequence(&W.Form, Key);
    EXPECT_TRUE(W.Form.CurrentMessage->toolTip().startsWith(Why))
        << Key.toString().toStdString() << ": " << W.Form.CurrentMessage->toolTip().toStdString();
  }
  // A list of extractions: Check and Undo say they take result logs.
  W.Add(1, {"/g/a.irl"});
  EXPECT_FALSE(W.Form.EmptyHint->isVisible());
  // With image resource lists listed, Shift+F5 explains that Check takes result logs instead.
  QTest::keySequence(&W.Form, QKeySequence(Qt::SHIFT | Qt::Key_F5));
  EXPECT_EQ(W.Form.CurrentMessage->toolTip(),
            "Check works on result logs; the list holds image resource lists, which Process "
            "extracts");
  W.Form.BClearAll->trigger();
  EXPECT_TRUE(W.Form.EmptyHint->isVisible());

  // The example game: copied where the user says, then its sources are added; or the copy's
  // error is shown with the folder it was meant for.
  QTemporaryDir Dir;
  QString Offered;
  // Records the folder the window offers and answers with a folder inside Dir.
  W.Form.AskExampleDir = [&](QString& Dest) {
    Offered = Dest;
    Dest = Dir.path() + "/example";
    return true;
  };
  W.Form.OpenExample->click();
  EXPECT_EQ(Offered, QDir::home().filePath("brindlecast-example"));
  // Either outcome is accepted. A failed copy must name the target folder and keep the copy's own
  // "Cannot " text. A successful copy must fill the list and hide the hint.
  if (!W.Errors.isEmpty()) {
    EXPECT_TRUE(W.Errors.last().startsWith("The example game could not be copied into " +
                                           Dir.path() + "/example."))
        << W.Errors.last().toStdString();
    EXPECT_TRUE(W.Errors.last().contains("Cannot ")) << "the copy's own error is kept";
    EXPECT_EQ(W.Form.LogList->count(), 0);
  } else {
    EXPECT_GT(W.Form.LogList->count(), 0);
    EXPECT_FALSE(W.Form.EmptyHint->isVisible());
  }
}

// A file that says it is another kind than the Add dialog's filter is added as what it is;
// a result log that reaches an extraction all the same is named for what it is.
TEST(MainForm, AFileOfAnotherKindIsAddedAsWhatItIs) {
  TWindow W;
  QTemporaryDir Dir;
  const std::string Log = Dir.path().toStdString() + "/result.log";
  // A real result log, plus a .txt file whose first line declares a format, so its content and not
  // its name decides its kind.
  WriteWholeFile(Log, "#Format: IRL\n#Source: /g/menu.irl\nmenu_0000.bmp\n");
  const std::string Named = Dir.path().toStdString() + "/old.txt";
  WriteWholeFile(Named, "#Format: ITM\n");
  struct TCase {
    int Filter;
    std::vector<std::string> Files;
    TSourceFormat Kind;
    QString Box;  // empty: no box, the filter decides
  };
  // Filters 1 and 2 with log content become logs, with a box that says so. An .itm name under
  // filter 1 becomes an item comparator. A log under filter 4 needs no box. A log mixed with an
  // .irl under filter 1 stays an image list, and no box is shown.
  const std::vector<TCase> Cases = {
      {1,
       {Log},
       sfLog,
       "result.log is a result log (#Format: IRL), not an image resource list: added as a "
       "result log."},
      {2,
       {Named},
       sfLog,
       "old.txt is a result log (#Format: ITM), not an item comparator: added as a result log."},
      {1,
       {"/g/menu.itm"},
       sfItemComparator,
       "menu.itm is named as an item comparator, not an image resource list: added as an item "
       "comparator."},
      {4, {Log}, sfLog, ""},
      {1, {Log, "/g/a.irl"}, sfImageList, ""},
  };
  for (const TCase& Case : Cases) {
    // Clears the recorded boxes and the list, so each case starts alone.
    W.Infos.clear();
    W.Form.BClearAll->trigger();
    W.Add(Case.Filter, Case.Files);
    SCOPED_TRACE(Case.Files.front());
    EXPECT_EQ(W.Form.List().SourceFormat, Case.Kind);
    EXPECT_EQ(W.Form.LogList->count(), static_cast<int>(Case.Files.size()));
    // The box's caption is "Add", and the status tooltip repeats its text.
    EXPECT_EQ(W.Infos, Case.Box.isEmpty() ? QStringList() : QStringList{"Add|" + Case.Box});
    if (!Case.Box.isEmpty()) {
      EXPECT_EQ(W.Form.CurrentMessage->toolTip(), Case.Box);
    }
  }
  // The last case put the log among image resource lists: Process names it, not its first line.
  W.OutputDir = Dir.path().toStdString();
  W.Form.BProcess->trigger();
  ASSERT_EQ(W.Errors.size(), 1);
  EXPECT_EQ(W.Errors[0],
            "result.log is a result log (#Format: IRL), not an image resource list: a result log "
            "is put back, not extracted");
}

// The directory question of a check starts at the log's folder and says what it is for.
TEST(MainForm, ACheckAsksForTheFolderTheLogsPathsStartFrom) {
  // A bare form is enough here. Only the hooks this path calls are set.
  TMainForm Form;
  QTemporaryDir Dir;
  const std::string Log = Dir.path().toStdString() + "/out/result.log";
  Form.AskSources = [&](int) { return std::optional<TAddChoice>(TAddChoice{4, {Log}}); };
  QString Title, Explanation, Start;
  Form.AskDirectory = [&](const QString& T, const QString& E, QString& D) {
    Title = T;
    Explanation = E;
    Start = D;
    // Returns false, a cancel, after recording the title, the explanation and the start folder the
    // check offered.
    return false;
  };
  // Silences any box, since the check's folder question is the only thing under test.
  Form.ShowBox = [](const QString&, const QString&, const QString&, bool) {};
  Form.BAddLog->trigger();
  Form.BCheck->trigger();
  // The start folder is the folder holding the log.
  EXPECT_EQ(Start, Dir.path() + "/out");
  EXPECT_EQ(Title, "Folder where the log's relative paths start");
  EXPECT_TRUE(Explanation.contains("usually the folder holding result.log"))
      << Explanation.toStdString();
}

// A check's results: the outcome first, the refusal set apart, "unchanged" folded into a count
// unless asked for; the box does not call it complete.
TEST(MainForm, ACheckShowsItsRefusalAboveTheUnchangedPlaces) {
  TWindow W;
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  W.Add(4, {"/l/result.log"});
  const std::string Refusal =
      "  menu_0007.bmp: image record 7 does not lie wholly inside the pack, left unchanged";
  W.Form.Batch().ProcessSource = [&](TSourceFormat, const std::string&) {
    TRunContext& Run = W.Form.Context();
    // The handler writes one summary line, then twenty place lines with the refusal at place 7 and
    // the rest "unchanged", and counts one refusal.
    Run.AddResult("/g/menu.irl: writes nothing (0 changed, 19 unchanged, 0 missing, 1 refused)");
    for (int K = 0; K < 20; ++K)
      Run.AddResult(K == 7 ? Refusal
                           : "  menu_" + IntToHex(static_cast<unsigned>(K), 4) + ".bmp: unchanged");
    ++Run.Refusals;
  };
  W.Form.BCheck->trigger();
  ASSERT_TRUE(W.Errors.isEmpty()) << W.Errors.join("; ").toStdString();
  const QStringList Shown = W.Form.Results->toPlainText().split('\n');
  ASSERT_GE(Shown.size(), 4);
  // The last line the core stored is the ending. It is shown both first and last in the pane.
  const QString Ending = QString::fromStdString(W.Form.Context().Results.back());
  EXPECT_TRUE(Ending.contains("Left out: 1 picture")) << Ending.toStdString();
  EXPECT_EQ(Shown.first(), Ending);
  // The 19 unchanged places are folded into one note line right after the ending.
  EXPECT_EQ(Shown[1], "(19 unchanged places not shown: tick \"Show unchanged\" below)");
  EXPECT_EQ(Shown.last(), Ending);
  EXPECT_FALSE(Shown.join('\n').contains(": unchanged"));
  const QTextBlock Refused =
      W.Form.Results->document()->find(QString::fromStdString(Refusal)).block();
  ASSERT_TRUE(Refused.isValid());
  EXPECT_EQ(Refused.text().toStdString(), Refusal) << "the core's line is kept as it is";
  // The refused line is drawn in a different colour from the second block, which is the note line.
  EXPECT_NE(Refused.charFormat().foreground().color(),
            W.Form.Results->document()->firstBlock().next().charFormat().foreground().color());
  EXPECT_EQ(W.Infos.last(),
            "warning Process status:|Check done: something would be left out (see the results)");
  // Every line is there when asked for, and the saved results are the core's lines.
  W.Form.ShowUnchanged->setChecked(true);
  EXPECT_EQ(W.Form.Results->toPlainText().count(": unchanged"), 19);
  EXPECT_EQ(W.Form.Context().Results.size(), 22u);  // the block, 20 places, the ending

  // How KindOfResult classifies sample lines. An unchanged place is rkUnchanged. Errors, conflicts
  // and failures are problems. Warnings, summaries and changed places are plain.
  const std::vector<std::pair<std::string, TResultKind>> Kinds = {
      {"  menu_0001.bmp: unchanged", rkUnchanged},
      {"/g/menu.irl: writes nothing (0 changed, 20 unchanged, 0 missing, 0 refused)", rkPlain},
      {"/g/menu.irl: would write /g/menu.irl.pak (1 changed, 0 unchanged, 0 missing, 2 refused)",
       rkPlain},
      {"Check of result.log: 1 block; images: 0 changed, 0 unchanged, 0 missing, 0 refused; 0 "
       "translation lines would change; 0 conflicts; 0 files would be written.",
       rkPlain},
      {"/t/en.po:12: error: printf: the translation lacks %d", rkProblem},
      {"/t/en.po:13: warning: endpunc: no full stop", rkPlain},
      {"a.bmp and b.bmp are different edits of image record 3 of /g/m.pak; a.bmp was refused",
       rkProblem},
      {"Error: Cannot open file /g/menu.irl", rkProblem},
      {"  menu_0002.bmp: changed (3 rows differ)", rkPlain},
  };
  for (const auto& [Line, Kind] : Kinds) EXPECT_EQ(KindOfResult(Line), Kind) << Line;
}

// The window's messages name its own controls, never the command line's options.
TEST(MainForm, SpeaksOfItsControlsNotOfOptions) {
  TWindow W;
  const QStringList Core = {
      "/t/a.itm:3: the text is not valid UTF-8 (byte 0xE9 at column 4); name the game's "
      "encoding with --encoding, for example --encoding CP1252 or --encoding SHIFT_JIS",
      "/t/a.itm:4: a NUL byte cannot be held in a PO file (the .txt pair file can: extract with "
      "--text-format txt)",
  };
  for (const QString& Line : Core) {
    // The rewritten line names window controls, a box or the "Texts as .txt" choice, instead of
    // command line options, and AddResult shows it in that rewritten form.
    const QString Said = InWindowWords(Line);
    EXPECT_FALSE(Said.contains("--")) << Said.toStdString();
    EXPECT_TRUE(Said.contains("box") || Said.contains("Texts as .txt")) << Said.toStdString();
    W.Form.AddResult(Line.toStdString());
    EXPECT_EQ(W.Form.Results->document()->lastBlock().text(), Said);
  }
  for (int I = 0; I < W.Form.EncodingBox->count(); ++I) {
    // Every encoding entry has visible text, while the box itself starts empty.
    EXPECT_FALSE(W.Form.EncodingBox->itemText(I).trimmed().isEmpty()) << "entry " << I;
  }
  EXPECT_EQ(W.Form.EncodingBox->currentText(), "");
  // Exit has its own glyph, distinct from Preview's, and it is the toolbar glyph with that index.
  EXPECT_NE(W.Form.BExit->icon().pixmap(16, 16).toImage(),
            W.Form.BPreview->icon().pixmap(16, 16).toImage());
  EXPECT_EQ(W.Form.BExit->icon().pixmap(16, 16).toImage(),
            ToolbarGlyph(10).pixmap(16, 16).toImage());
}

TEST(MainForm, SavedResultsNameTheirFullPath) {
  TWindow W;
  QTemporaryDir Out;
  W.OutputDir = Out.path().toStdString();
  W.Add(1, {"/g/a.irl"});
  // An empty handler gives a run with nothing to extract, which still enables Save results.
  W.Form.Batch().ProcessSource = [](TSourceFormat, const std::string&) {};
  W.Form.BProcess->trigger();
  const std::string Saved = W.OutputDir + "/results.txt";
  W.Form.AskResultsFile = [&] { return std::optional<std::string>(Saved); };
  ASSERT_TRUE(W.Form.SaveLog->isEnabled());
  W.Form.SaveLog->click();
  // Two boxes: the run's completion box and the save confirmation. The save box has the caption
  // "Operation status", shows the file name as its text and the full path as its detail.
  ASSERT_EQ(W.Infos.size(), 2);
  EXPECT_EQ(W.Infos.last(), "Operation status|results.txt");
  EXPECT_EQ(W.Details.last(), QString::fromStdString("Saved as " + Saved));
}
}  // namespace

// ------------------------------------------------------------------------------------------
// Nothing is cut off and nothing overlaps, at the device pixel ratio the test runs at.

namespace {
// Every control of Top that shows text: the text fits; no two visible siblings overlap.
void ExpectLaidOut(QWidget& Top, const QSet<QWidget*>& Behind = {}) {
  // Checks every descendant visible to Top except the ones in Behind. Widgets that are neither
  // labels nor buttons skip the text check but still get the overlap and containment checks.
  for (QWidget* Control : Top.findChildren<QWidget*>()) {
    if (!Control->isVisibleTo(&Top) || Behind.contains(Control)) continue;
    // An unnamed control is reported by its class name.
    const std::string Name = Control->objectName().isEmpty() ? Control->metaObject()->className()
                                                             : Control->objectName().toStdString();
    QString Text;
    int Room = Control->contentsRect().width();
    if (auto* Label = qobject_cast<QLabel*>(Control)) {
      Text = Label->text();
      // A label's room is its contents width less a margin on each side and its indent. For
      // example, 100 wide with a margin of 2 leaves 96.
      Room -= 2 * Label->margin() + Label->indent();
    } else if (auto* Button = qobject_cast<QAbstractButton*>(Control)) {
      // Icon-only tool buttons show no text, so they are skipped.
      if (auto* Tool = qobject_cast<QToolButton*>(Control);
          Tool && Tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
        continue;
      Text = Button->text();
      // A button's room is its width less 8 pixels.
      Room = Button->width() - 8;
    }
    if (!Text.isEmpty()) {
      EXPECT_LE(Control->fontMetrics().horizontalAdvance(Text), Room)
          << Name << " cuts \"" << Text.toStdString() << "\"";
      // Heights too: a line of text needs its font's height.
      EXPECT_GE(Control->height(), Control->fontMetrics().height()) << Name;
    }
    // Only siblings under the same parent are compared, since geometries are in the parent's
    // coordinates.
    for (QWidget* Other :
         Control->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (Other == Control || !Other->isVisibleTo(&Top) || Behind.contains(Other) ||
          Other->isWindow() || Control->isWindow())
        continue;
      // Comparing the pointers checks each pair once, so one overlap gives one failure, not two.
      if (Control < Other && Control->geometry().intersects(Other->geometry()))
        ADD_FAILURE() << Name << " overlaps " << Other->objectName().toStdString() << " "
                      << Other->metaObject()->className();
    }
    // Inside its parent.
    if (!Control->isWindow()) {
      // The child's geometry must lie wholly inside its parent's rectangle.
      EXPECT_TRUE(Control->parentWidget()->rect().contains(Control->geometry()))
          << Name << " lies outside " << Control->parentWidget()->objectName().toStdString();
    }
  }
}

TEST(WindowLayout, NothingIsCutOffOrOverlaps) {
  TWindow W;
  W.Form.show();
  W.Add(1, {"/g/a.irl"});
  QApplication::processEvents();
  const QImage Shot = W.Form.grab().toImage();
  // The grab is in device pixels, so the logical 688x464 is scaled by the ratio.
  EXPECT_EQ(Shot.size(), QSize(688, 464) * W.Form.devicePixelRatio());
  // Prints the ratio in use, since the results depend on it.
  std::printf("window at a device pixel ratio of %g\n", W.Form.devicePixelRatio());
  // Every toolbar control is on the bar itself, not behind its overflow button.
  for (QAction* A : W.Form.ToolBar1->actions()) {
    // Actions without a widget are skipped, as are separators.
    QWidget* Control = W.Form.ToolBar1->widgetForAction(A);
    if (!Control || A->isSeparator()) continue;
    EXPECT_TRUE(Control->isVisible())
        << A->objectName().toStdString() << " at " << Control->x() << "+" << Control->width();
    EXPECT_LE(Control->geometry().right(), W.Form.ToolBar1->width())
        << A->objectName().toStdString();
  }
  // Long-ish status and counter texts, so the fit check runs on realistic lengths.
  W.Form.SetCurrentMessage("Extracting 3 of 8: b03.irl...");
  W.Form.SetExtracted("Extracted: 123456");
  ExpectLaidOut(W.Form);
  EXPECT_EQ(W.Form.CurrentMessage->text(), "Extracting 3 of 8: b03.irl...");

  // A long path keeps its file name in the list, elided in the middle, whole in the tooltip.
  const std::string Long = "/games/" + std::string(300, 'x') + "/menu_final.irl";
  W.Add(1, {Long});
  QListWidgetItem* Item = W.Form.LogList->item(1);
  EXPECT_EQ(Item->toolTip().toStdString(), Long);
  EXPECT_EQ(W.Form.LogList->textElideMode(), Qt::ElideMiddle);
  // The item's rectangle ends within the viewport, so the list does not scroll sideways.
  EXPECT_LE(W.Form.LogList->visualItemRect(Item).right(), W.Form.LogList->viewport()->width());

  W.Form.DirForm->show();
  QApplication::processEvents();
  // The bevel is a frame behind the controls.
  QSet<QWidget*> Behind;
  // Only widgets whose class is exactly QFrame are treated as behind. Subclasses such as labels
  // are still checked.
  for (QFrame* Frame : W.Form.DirForm->findChildren<QFrame*>(Qt::FindDirectChildrenOnly))
    if (Frame->metaObject() == &QFrame::staticMetaObject) Behind << Frame;
  ExpectLaidOut(*W.Form.DirForm, Behind);
  // The centre of the directory form lies inside the main window's geometry.
  EXPECT_TRUE(W.Form.geometry().contains(W.Form.DirForm->geometry().center()))
      << "the dialog opens over the main window";
  W.Form.DirForm->hide();
}
// At its start size and larger: the list and the results take the extra room, the toolbar and
// the process box keep their height, and nothing is cut off.
TEST(WindowLayout, TheListAndTheResultsGrowWithTheWindow) {
  TWindow W;
  W.Form.show();
  QApplication::processEvents();
  EXPECT_NE(W.Form.minimumSize(), W.Form.maximumSize()) << "the window can be resized";
  EXPECT_EQ(W.Form.Results->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  struct TSize {
    QSize Window;
    int List, Results;  // heights; 0: larger than at the start
  };
  // At the start size the heights are exact. At 1280x900 the list and the results only need to be
  // larger.
  for (const TSize& Case : {TSize{{688, 464}, 189, 183}, TSize{{1280, 900}, 0, 0}}) {
    W.Form.resize(Case.Window);
    QApplication::processEvents();
    SCOPED_TRACE(std::to_string(Case.Window.width()) + "x" + std::to_string(Case.Window.height()));
    ASSERT_EQ(W.Form.size(), Case.Window);
    // The toolbar stays 26 high at the top, and the process box stays 66 high at the bottom.
    EXPECT_EQ(W.Form.ToolBar1->geometry(), QRect(0, 0, Case.Window.width(), 26));
    EXPECT_EQ(W.Form.GroupBox1->geometry(),
              QRect(0, Case.Window.height() - 66, Case.Window.width(), 66));
    EXPECT_EQ(W.Form.LogList->width(), Case.Window.width());
    EXPECT_EQ(W.Form.Results->width(), Case.Window.width());
    // The four parts stack with no gaps. At the start size 26 + 189 + 183 + 66 makes the full
    // height of 464.
    EXPECT_EQ(W.Form.LogList->geometry().bottom() + 1, W.Form.Results->y());
    EXPECT_EQ(W.Form.Results->geometry().bottom() + 1, W.Form.GroupBox1->y());
    if (Case.List != 0) {
      EXPECT_EQ(W.Form.LogList->height(), Case.List);
      EXPECT_EQ(W.Form.Results->height(), Case.Results);
    } else {
      EXPECT_GT(W.Form.LogList->height(), 189);
      EXPECT_GT(W.Form.Results->height(), 183);
    }
    ExpectLaidOut(W.Form);
  }
}
}  // namespace
