#include "app/core/DirScan.h"

#include <algorithm>
#include <set>
#include <utility>

#include "app/core/FilterText.h"
#include "platform/Directory.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

// One directory of the walk: what it holds, read once when it is entered.
struct TScanFrame {
  std::string Path;
  std::vector<std::string> SubDirs;  // names to enter, in name order
  std::vector<std::string> Matches;  // names that match the mask, in name order
  std::size_t Next = 0;              // the next entry of SubDirs to enter
};

struct TEntry {
  std::string Name;
  bool IsDir;
};

class TScanner {
 public:
  TScanner(std::string_view Mask, std::vector<std::string>& Found, const TScanProgress& Progress)
      : Mask(Mask), Found(Found), Progress(Progress) {}

  void Run(const std::string& Root) {
    std::vector<TScanFrame> Stack;
    TScanFrame First;
    if (!ReadDirectory(Root, First)) return;
    Stack.push_back(std::move(First));
    while (!Stack.empty()) {
      TScanFrame& Top = Stack.back();
      if (Top.Next < Top.SubDirs.size()) {
        TScanFrame Child;
        if (ReadDirectory(JoinPath(Top.Path, Top.SubDirs[Top.Next++]), Child))
          Stack.push_back(std::move(Child));
        continue;
      }
      // Every subdirectory is done: the directory's own matches follow them.
      for (const std::string& Name : Top.Matches) Found.push_back(JoinPath(Top.Path, Name));
      Stack.pop_back();
    }
  }

 private:
  std::string_view Mask;
  std::vector<std::string>& Found;
  const TScanProgress& Progress;
  // Directories already entered, by device and inode.
  std::set<TFileIdentity> Visited;
  int EntriesRead = 0;
  int MatchesSeen = 0;

  // Reads Path into Frame. False when it cannot be read or was scanned before.
  bool ReadDirectory(std::string Path, TScanFrame& Frame) {
    TDirectoryReader Dir(Path);
    TFileIdentity Identity;
    if (!Dir.Opened() || !Dir.Identity(Identity) || !Visited.insert(Identity).second) return false;
    std::vector<TEntry> Entries;
    while (const char* Name = Dir.Next()) {
      // Hidden directories are never entered, so only visible names need their kind.
      const bool IsDir = Name[0] != '.' && Dir.IsDirectory();  // links followed
      Entries.push_back({Name, IsDir});
      if (++EntriesRead % ScanProgressEvery == 0 && Progress) Progress(MatchesSeen);
    }

    std::sort(Entries.begin(), Entries.end(),
              [](const TEntry& A, const TEntry& B) { return A.Name < B.Name; });
    Frame.Path = std::move(Path);
    for (TEntry& Entry : Entries) {
      if (MatchesMask(Entry.Name, Mask)) {
        Frame.Matches.push_back(Entry.Name);
        ++MatchesSeen;
      }
      if (Entry.IsDir) Frame.SubDirs.push_back(std::move(Entry.Name));
    }
    return true;
  }
};

}  // namespace

void ScanDirectory(const std::string& Root, std::string_view Mask, std::vector<std::string>& Found,
                   const TScanProgress& Progress) {
  TScanner(Mask, Found, Progress).Run(Root);
}

TGatherResult GatherDirectory(const std::string& Root, std::string_view Mask, int TypeChoice,
                              const TScanProgress& Progress) {
  TGatherResult Result;
  ScanDirectory(Root, Mask, Result.Paths, Progress);
  Result.Format = CodeFromTypeChoice(TypeChoice);
  return Result;
}

TGatherResult GatherSources(const std::string& Root, int TypeChoice,
                            const TScanProgress& Progress) {
  return GatherDirectory(Root, FilterPattern(SourceFilter, TypeChoice), TypeChoice, Progress);
}

