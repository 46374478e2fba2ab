/*
 * Runs a modal dialog with a path box above a tree of the file system that lists only directories;
 * clicking a directory copies its path into the box. Ok checks the typed path: an empty one does
 * nothing, and a missing one is created with ForceDirectories once the user agrees. A refusal or a
 * failed creation keeps the dialog open. Dir is written back only when the dialog is accepted.
 */
#include "app/ui/DirectoryChooser.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>
#include <QVBoxLayout>

#include "platform/Files.h"

bool ChooseDirectory(QWidget* Parent, const QString& Title, QString& Dir,
                     const QString& Explanation) {
  QDialog Dialog(Parent);
  Dialog.setWindowTitle(Title);
  Dialog.resize(420, 380);
  auto* Layout = new QVBoxLayout(&Dialog);
  auto* Path = new QLineEdit(Dir, &Dialog);
  auto* Model = new QFileSystemModel(&Dialog);
  Model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  // The root "/" puts the whole file system in the tree.
  Model->setRootPath("/");
  auto* Tree = new QTreeView(&Dialog);
  Tree->setModel(Model);
  // Every column but the name is hidden.
  for (int Column = 1; Column < Model->columnCount(); ++Column) Tree->hideColumn(Column);
  Tree->header()->hide();
  if (!Dir.isEmpty()) {
    // The tree opens at the start directory: its parents expanded, scrolled into view. The
    // model reads directories in the background, so this is done again as they arrive.
    const QString Start = QDir(Dir).absolutePath();
    auto ShowStart = [Tree, Model, Start] {
      const QModelIndex Index = Model->index(Start);
      if (!Index.isValid()) return;
      for (QModelIndex Up = Index.parent(); Up.isValid(); Up = Up.parent()) Tree->expand(Up);
      Tree->setCurrentIndex(Index);
      Tree->scrollTo(Index, QAbstractItemView::PositionAtCenter);
    };
    ShowStart();
    QObject::connect(Model, &QFileSystemModel::directoryLoaded, Tree,
                     [ShowStart, Start](const QString& Loaded) {
                       // Each loaded parent of the start may be the one that makes the start's
                       // index valid, so the start is shown again after each one.
                       if (Start == Loaded || Start.startsWith(Loaded)) ShowStart();
                     });
  }
  QObject::connect(Tree, &QTreeView::clicked, &Dialog, [Path, Model](const QModelIndex& Index) {
    Path->setText(Model->filePath(Index));
  });
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, [&Dialog, Path] {
    // The path goes to the file functions in the local 8-bit encoding.
    std::string Chosen = Path->text().toLocal8Bit().toStdString();
    if (Chosen.empty()) return;
    if (!DirectoryExists(Chosen)) {
      if (QMessageBox::question(
              &Dialog, Dialog.windowTitle(),
              QString("The directory %1 does not exist. Create it?").arg(Path->text())) !=
          QMessageBox::Yes)
        return;
      if (!ForceDirectories(Chosen)) {
        QMessageBox::warning(&Dialog, Dialog.windowTitle(),
                             QString("Cannot create directory %1").arg(Path->text()));
        return;
      }
    }
    Dialog.accept();
  });
  if (!Explanation.isEmpty()) {
    auto* Why = new QLabel(Explanation, &Dialog);
    Why->setWordWrap(true);
    Layout->addWidget(Why);
  }
  Layout->addWidget(Path);
  Layout->addWidget(Tree);
  Layout->addWidget(Buttons);
  // On cancel, Dir is left as it was.
  if (Dialog.exec() != QDialog::Accepted) return false;
  Dir = Path->text();
  return true;
}
