// The source tree's layering, as docs/ARCHITECTURE.md ranks it: a file includes nothing from a
// folder above its own, only platform/ talks to the operating system, only app/ui/ knows Qt,
// and no two platform units include each other in a circle.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folders of the program, bottom up. A file may include its own folder and any folder of a
// lower level; the two front ends (window and command line) do not include each other.
const std::vector<std::pair<std::string, int>> Levels = {
    {"include", 0}, {"platform", 0}, {"formats", 1}, {"components", 2},
    {"app/core", 3}, {"app/ui", 4},  {"cli", 4},
};

int LevelOf(const std::string& Path) {
  int Found = -1;
  std::size_t Longest = 0;
  for (const auto& [Folder, Level] : Levels)
    if (Path.rfind(Folder + "/", 0) == 0 && Folder.size() > Longest) {
      Found = Level;
      Longest = Folder.size();
    }
  return Found;
}

std::string FolderOf(const std::string& Path) {
  return Path.rfind("app/", 0) == 0 ? Path.substr(0, Path.find('/', 4))
                                    : Path.substr(0, Path.find('/'));
}

struct TInclude {
  std::string Name;
  bool System;  // <...>
  int Line;
};

std::vector<TInclude> IncludesOf(const fs::path& File) {
  std::vector<TInclude> Out;
  std::ifstream In(File);
  std::string Line;
  for (int Number = 1; std::getline(In, Line); ++Number) {
    std::size_t At = Line.find_first_not_of(" \t");
    if (At == std::string::npos || Line.compare(At, 8, "#include") != 0) continue;
    std::size_t Open = Line.find_first_of("<\"", At + 8);
    if (Open == std::string::npos) continue;
    std::size_t Close = Line.find(Line[Open] == '<' ? '>' : '"', Open + 1);
    Out.push_back({Line.substr(Open + 1, Close - Open - 1), Line[Open] == '<', Number});
  }
  return Out;
}

// Every source and header of the program, by its path from the source root.
std::map<std::string, fs::path> ProgramFiles() {
  std::map<std::string, fs::path> Files;
  const fs::path Root = BRINDLECAST_SOURCE_DIR;
  for (const char* Top : {"include", "platform", "formats", "components", "app", "cli"})
    for (const auto& Entry : fs::recursive_directory_iterator(Root / Top)) {
      const std::string Ext = Entry.path().extension().string();
      if (Ext == ".h" || Ext == ".cpp")
        Files[fs::relative(Entry.path(), Root).generic_string()] = Entry.path();
    }
  return Files;
}

// Headers of the operating system rather than of the language or a library adapter.
bool IsSystemHeader(const std::string& Name) {
  static const std::set<std::string> Names = {
      "unistd.h", "fcntl.h",  "dirent.h", "signal.h",  "csignal", "poll.h",   "pwd.h",
      "grp.h",    "termios.h", "dlfcn.h", "spawn.h",   "sched.h", "pthread.h", "syslog.h",
      "utime.h",  "glob.h",   "fnmatch.h", "libgen.h", "netdb.h", "windows.h", "io.h"};
  return Names.count(Name) != 0 || Name.rfind("sys/", 0) == 0 || Name.rfind("netinet/", 0) == 0 ||
         Name.rfind("arpa/", 0) == 0;
}

}  // namespace

TEST(Layering, NoFileIncludesAFolderAboveItsOwn) {
  const auto Files = ProgramFiles();
  ASSERT_GT(Files.size(), 50u);
  for (const auto& [Path, File] : Files) {
    const int Own = LevelOf(Path);
    ASSERT_GE(Own, 0) << Path << " lies in no ranked folder";
    for (const TInclude& Include : IncludesOf(File)) {
      if (Include.System) continue;
      const int Level = LevelOf(Include.Name);
      ASSERT_GE(Level, 0) << Path << ":" << Include.Line << ": \"" << Include.Name
                          << "\" is not written from the source root";
      EXPECT_LE(Level, Own) << Path << ":" << Include.Line << " includes " << Include.Name
                            << ", which lies above its folder";
      if (Level == Own && Own == 4) {
        EXPECT_EQ(FolderOf(Include.Name), FolderOf(Path))
            << Path << ":" << Include.Line << ": one front end includes the other's "
            << Include.Name;
      }
    }
  }
}

TEST(Layering, OnlyThePlatformTalksToTheSystemAndOnlyTheWindowKnowsQt) {
  for (const auto& [Path, File] : ProgramFiles())
    for (const TInclude& Include : IncludesOf(File)) {
      if (!Include.System) continue;
      if (FolderOf(Path) != "platform") {
        EXPECT_FALSE(IsSystemHeader(Include.Name))
            << Path << ":" << Include.Line << " includes <" << Include.Name
            << ">: operating-system calls belong in platform/";
      }
      if (FolderOf(Path) != "app/ui") {
        EXPECT_NE(Include.Name[0], 'Q') << Path << ":" << Include.Line << " includes <"
                                         << Include.Name << ">: only the window uses Qt";
      }
    }
}

TEST(Layering, NoTwoPlatformUnitsIncludeEachOtherInACircle) {
  // A unit is a header with its source: platform/Files.h and platform/Files.cpp are "Files".
  std::map<std::string, std::set<std::string>> Uses;
  for (const auto& [Path, File] : ProgramFiles()) {
    if (FolderOf(Path) != "platform") continue;
    const std::string Unit = fs::path(Path).stem().string();
    Uses[Unit];
    for (const TInclude& Include : IncludesOf(File))
      if (!Include.System && Include.Name.rfind("platform/", 0) == 0) {
        const std::string Used = fs::path(Include.Name).stem().string();
        if (Used != Unit) Uses[Unit].insert(Used);
      }
  }
  std::map<std::string, int> State;  // 1: on the path being walked, 2: done
  std::vector<std::string> Path;
  std::function<void(const std::string&)> Walk = [&](const std::string& Unit) {
    State[Unit] = 1;
    Path.push_back(Unit);
    for (const std::string& Used : Uses[Unit]) {
      if (State[Used] == 1) {
        std::string Circle;
        for (auto It = std::find(Path.begin(), Path.end(), Used); It != Path.end(); ++It)
          Circle += *It + " -> ";
        ADD_FAILURE() << "platform units include each other in a circle: " << Circle << Used;
      } else if (State[Used] == 0) {
        Walk(Used);
      }
    }
    Path.pop_back();
    State[Unit] = 2;
  };
  for (const auto& [Unit, Used] : Uses)
    if (State[Unit] == 0) Walk(Unit);
}
