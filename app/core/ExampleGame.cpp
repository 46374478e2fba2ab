#include "app/core/ExampleGame.h"

#include <string_view>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

namespace {

// The game's folder inside an examples directory.
constexpr const char* GameFolder = "tiny-game";
// What a copy of the game holds: the image pack with its list and the list's palette map, the
// texts with their item comparator and its checks' rules. The list names the pack and the item
// comparator its two text files, relative to the game's folder.
constexpr const char* ImageList = "tiny.irl";
constexpr const char* Comparator = "tiny.itm";
const char* const GameFiles[] = {"tiny.pak",        "tiny.irl",    "tiny.irl.palettes", "tiny.itm",
                                 "tiny.itm.checks", "text/en.txt", "text/fr.txt"};

bool HoldsGame(const std::string& Dir) {
  return !Dir.empty() && FileExists(JoinPath(Dir, ImageList)) &&
         FileExists(JoinPath(Dir, Comparator));
}

// The installed data directory, found from the program's place: <prefix>/bin/brindlecast-cli
// gives <prefix>/share/brindlecast/examples.
std::string InstalledExamplesDir() {
  const std::string Program = ExecutablePath();
  if (Program.empty()) return {};
  const std::string DataDir = BRINDLECAST_INSTALL_DATADIR;
  const std::string Share = !DataDir.empty() && DataDir[0] == '/'
                                ? DataDir
                                : JoinPath(ExtractFileDir(ExtractFileDir(Program)), DataDir);
  return JoinPath(Share, "brindlecast/examples");
}

// The first lines of a shipped list or item comparator made absolute against Dest; the
// lines after them are kept as they are.
std::string WithAbsolutePaths(const std::string& Shipped, int PathLines, const std::string& Dest) {
  TStringList Lines;
  Lines.LoadFromFile(Shipped);
  std::string Text;
  for (long long I = 0; I < Lines.Count(); ++I) {
    const std::string& Line = Lines.Get(I);
    Text += I < PathLines && !Line.empty() && Line[0] != '/' ? JoinPath(Dest, Line) : Line;
    Text += '\n';
  }
  return Text;
}

}  // namespace

std::string ExampleGameDir() {
  const std::string FromEnvironment = EnvironmentValue("BRINDLECAST_EXAMPLES");
  if (!FromEnvironment.empty()) {
    // The examples directory, or the game's own folder.
    const std::string Dir = JoinPath(FromEnvironment, GameFolder);
    if (HoldsGame(Dir)) return Dir;
    return HoldsGame(FromEnvironment) ? FromEnvironment : std::string();
  }
  for (const std::string& Examples :
       {InstalledExamplesDir(), std::string(BRINDLECAST_EXAMPLES_SOURCE_DIR)}) {
    if (Examples.empty()) continue;
    const std::string Dir = JoinPath(Examples, GameFolder);
    if (HoldsGame(Dir)) return Dir;
  }
  return {};
}

std::vector<std::string> CopyExampleGame(const std::string& Dest) {
  const std::string Source = ExampleGameDir();
  if (Source.empty())
    throw EFOpenError(JoinPath(GameFolder, ImageList),
                      "the example game is not installed (looked in $BRINDLECAST_EXAMPLES, " +
                          JoinPath(InstalledExamplesDir(), GameFolder) + " and " +
                          JoinPath(BRINDLECAST_EXAMPLES_SOURCE_DIR, GameFolder) + ")");
  const std::string Target = ExpandFileName(Dest);
  // The copy's list and item comparator hold its paths one a line.
  if (Target.find_first_of("\r\n") != std::string::npos)
    throw EFCreateError(Target, "a path with a line break cannot be written into a list");
  std::string Present;
  for (const char* Name : GameFiles)
    if (FileExists(JoinPath(Target, Name)))
      Present += std::string(Present.empty() ? "" : ", ") + Name;
  if (!Present.empty())
    throw EFCreateError(Target, "it already holds the example game's " + Present +
                                    "; copy the game into another directory");

  for (const char* Name : GameFiles) {
    const std::string To = JoinPath(Target, Name);
    if (!ForceDirectories(ExtractFileDir(To))) throw EFCreateError(To);
    const std::string From = JoinPath(Source, Name);
    if (std::string_view(Name) == ImageList)
      WriteWholeFile(To, WithAbsolutePaths(From, 1, Target));
    else if (std::string_view(Name) == Comparator)
      WriteWholeFile(To, WithAbsolutePaths(From, 2, Target));
    else
      WriteWholeFile(To, ReadWholeFile(From));
  }
  return {JoinPath(Target, ImageList), JoinPath(Target, Comparator)};
}
