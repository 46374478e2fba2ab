#pragma once
// The source list of the main window: full paths of one format, the list buttons' enabling,
// and the project list file (*.lst: one entry per line, nothing else).
// Every action takes the dialog's outcome as input, so it runs without a window.

#include <string>
#include <vector>

#include "include/SharedConstants.h"

// The four list buttons; Add, Process Directory and Exit are always enabled.
struct TListButtons {
  bool ClearAll = false;
  bool Remove = false;
  bool Process = false;
  bool SaveList = false;
  bool operator==(const TListButtons&) const = default;
};

// What the Add dialog returned.
struct TAddChoice {
  int FilterIndex = 1;             // 1..4, the chosen filter
  std::vector<std::string> Files;  // full paths, in the dialog's order
};

// What a file is: by its content when its first line is a result log's "#Format:" line,
// else by its extension; sfNone when neither says. A file that cannot be read is judged by
// its name.
TSourceFormat KindOfFile(const std::string& Path);
// The name of a kind of source in a sentence: "image resource list", "result log".
std::string KindName(TSourceFormat Format);
// What Path looks like, when that is not a source of Format: "menu.log is a result log
// (#Format: IRL), not an image resource list"; empty when nothing says it is another kind.
std::string WrongKind(const std::string& Path, TSourceFormat Format);

class TSourceList {
 public:
  std::vector<std::string> Entries;
  TSourceFormat SourceFormat = sfNone;
  // The list holds what a directory gathering put there; the next Add empties it.
  bool ListGathered = false;
  // The focus mark: an entry index, or -1 for none.
  int Current = -1;
  TListButtons Buttons;

  // Add, before its dialog opens: empties a gathered list and disables Remove, Process and
  // Save list.
  void BeginAdd();
  // Add, after its dialog: Choice is null when the user cancelled. A project list replaces
  // the list by the lines of the first chosen file. Throws EFOpenError when it cannot be read
  // (the list is then already emptied when the format changed, as the format is set first).
  void FinishAdd(const TAddChoice* Choice);
  // Deletes the entries whose indexes are in Selected; the last remaining entry becomes current.
  void Remove(const std::vector<int>& Selected);
  void ClearAll();
  // Writes the entries as a project list. Throws EFCreateError.
  void SaveList(const std::string& Path) const;
  // Process Directory, before its dialog: disables Remove, Process and Save list.
  void BeginGather();
  // Process Directory, after its dialog: Found is null when the user cancelled.
  void FinishGather(const std::vector<std::string>* Found, TSourceFormat Format);

  int Count() const { return static_cast<int>(Entries.size()); }

  // Files dropped from a file manager, added as Add adds what its dialog returns: the format
  // is the first file's (by its extension, as the Add dialog's filters name them), and files
  // of another format are not added. Returns the files left out; throws as FinishAdd.
  std::vector<std::string> AddDropped(const std::vector<std::string>& Files);
  // The files of Choice whose names do not match its filter's pattern: Add takes them as the
  // filter's kind all the same, so a window can say so.
  static std::vector<std::string> NamesOfAnotherKind(const TAddChoice& Choice);
  // What Process would do with the list, for the status line while no run goes on ("Process
  // extracts 12 image resource lists"); empty for an empty list.
  std::string ProcessDescription() const;
  // Add, before FinishAdd: when every chosen file is, by its content or else its extension,
  // one kind other than the filter's, the choice takes that kind. Returns the sentence that
  // says so ("result.log is a result log (#Format: IRL), not an image resource list: added
  // as a result log."), or empty when the choice is left as it was (a mixed choice included:
  // the filter decides it, as before).
  static std::string TakeKindOfFiles(TAddChoice& Choice);

 private:
  void EnableListButtonsIfFilled();
};
