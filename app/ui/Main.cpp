// The window program: one main window; closing it ends the program.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include "app/ui/MainForm.h"

int main(int argc, char** argv) {
  QApplication App(argc, argv);
  // The X11 window class and the Wayland app id: the desktop entry's StartupWMClass and file
  // name, so the desktop shows the window under the entry's name and icon.
  QApplication::setApplicationName("Brindlecast");
  QApplication::setApplicationVersion(BRINDLECAST_VERSION);
  QGuiApplication::setDesktopFileName("io.brindlecast.Brindlecast");
  QApplication::setWindowIcon(QIcon::fromTheme("brindlecast"));
  try {
    TMainForm MainForm;
    MainForm.show();
    App.exec();
  } catch (const std::exception& Error) {
    QMessageBox::critical(nullptr, "Brindlecast", QString::fromLocal8Bit(Error.what()));
  }
  return 0;
}
