// The window program: one main window; closing it ends the program.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <cstdio>
#include <cstring>

#include "app/ui/MainForm.h"

int main(int argc, char** argv) {
  // Answered before Qt looks for a display, so they work in a terminal without one.
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--version") == 0) {
      std::printf("brindlecast %s\n", BRINDLECAST_VERSION);
      return 0;
    }
    if (std::strcmp(argv[I], "--help") == 0 || std::strcmp(argv[I], "-h") == 0) {
      std::printf(
          "Usage: brindlecast\n"
          "Opens the Brindlecast window; it takes no files on the command line (add\n"
          "them with Add, Process Directory, or by dropping them on the window).\n"
          "For scripts and batch jobs use brindlecast-cli (see brindlecast-cli --help\n"
          "and man brindlecast-cli).\n");
      return 0;
    }
  }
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
