#include "app/core/SourceList.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace {
// The Add dialog's filter index that a file's extension stands for; 0 for none.
int FilterIndexOfFile(const std::string& Path) {
  return FilterIndexOf(CodeFromFileName(ExtractFileName(Path)));
}
}  // namespace

void TSourceList::BeginAdd() {
  if (ListGathered) {
    Entries.clear();
    Current = -1;
    ListGathered = false;
  }
  Buttons.Remove = Buttons.Process = Buttons.SaveList = false;
}

void TSourceList::FinishAdd(const TAddChoice* Choice) {
  if (Choice) {
    TSourceFormat Code = CodeFromFilterIndex(Choice->FilterIndex);
    if (Code != SourceFormat) {
      Entries.clear();
      Current = -1;
    }
    SourceFormat = Code;
    if (Code == sfProjectList) {
      // The list is replaced only once the file has been read: a failed read keeps it.
      TStringList Lines;
      if (!Choice->Files.empty()) Lines.LoadFromFile(Choice->Files.front());
      Entries = std::move(Lines.Items());
      Current = -1;
    } else {
      Entries.insert(Entries.end(), Choice->Files.begin(), Choice->Files.end());
    }
  }
  EnableListButtonsIfFilled();
}

void TSourceList::Remove(const std::vector<int>& Selected) {
  std::vector<bool> Drop(Entries.size(), false);
  for (int Index : Selected)
    if (Index >= 0 && Index < Count()) Drop[static_cast<std::size_t>(Index)] = true;
  std::vector<std::string> Kept;
  Kept.reserve(Entries.size());
  for (std::size_t I = 0; I < Entries.size(); ++I)
    if (!Drop[I]) Kept.push_back(std::move(Entries[I]));
  Entries = std::move(Kept);
  if (!Entries.empty()) {
    Current = Count() - 1;
  } else {
    Current = -1;
    Buttons = {};
  }
}

void TSourceList::ClearAll() {
  Entries.clear();
  Current = -1;
  Buttons = {};
}

void TSourceList::SaveList(const std::string& Path) const {
  TStringList Lines;
  Lines.Items() = Entries;
  Lines.SaveToFile(Path);
}

void TSourceList::BeginGather() { Buttons.Remove = Buttons.Process = Buttons.SaveList = false; }

void TSourceList::FinishGather(const std::vector<std::string>* Found, TSourceFormat Format) {
  if (Found) {
    Entries = *Found;
    Current = -1;
    SourceFormat = Format;
    ListGathered = !Entries.empty();
  }
  EnableListButtonsIfFilled();
}

void TSourceList::EnableListButtonsIfFilled() {
  if (!Entries.empty()) Buttons = {true, true, true, true};
}

std::vector<std::string> TSourceList::AddDropped(const std::vector<std::string>& Files) {
  TAddChoice Choice;
  Choice.FilterIndex = 0;
  std::vector<std::string> LeftOut;
  for (const std::string& File : Files) {
    const int Index = FilterIndexOfFile(File);
    if (Index != 0 && Choice.FilterIndex == 0) Choice.FilterIndex = Index;
    if (Index != 0 && Index == Choice.FilterIndex)
      Choice.Files.push_back(File);
    else
      LeftOut.push_back(File);
  }
  BeginAdd();
  // Only the first project list is read, as with several chosen in the Add dialog.
  if (CodeFromFilterIndex(Choice.FilterIndex) == sfProjectList && Choice.Files.size() > 1) {
    LeftOut.insert(LeftOut.end(), Choice.Files.begin() + 1, Choice.Files.end());
    Choice.Files.resize(1);
  }
  FinishAdd(Choice.FilterIndex != 0 ? &Choice : nullptr);
  return LeftOut;
}

std::vector<std::string> TSourceList::NamesOfAnotherKind(const TAddChoice& Choice) {
  std::vector<std::string> Other;
  for (const std::string& File : Choice.Files)
    if (FilterIndexOfFile(File) != Choice.FilterIndex) Other.push_back(File);
  return Other;
}

std::string TSourceList::ProcessDescription() const {
  const long long N = Count();
  if (N == 0) return {};
  switch (SourceFormat) {
    case sfImageList:
      return "Process extracts " + Counted(N, "image resource list", "image resource lists");
    case sfItemComparator:
      return "Process extracts " + Counted(N, "item comparator", "item comparators");
    case sfLog:
      return "Process puts back " + Counted(N, "result log", "result logs");
    case sfProjectList:
      return "Process puts back the " + Counted(N, "result log", "result logs") +
             " of a project list";
    default:
      return {};
  }
}
