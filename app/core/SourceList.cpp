/*
 * Keeps the main window's source list: entry paths of one format, a focus index and the four list
 * buttons, changed only by plain calls that take a dialog's outcome. Add runs as BeginAdd,
 * optionally TakeKindOfFiles, then FinishAdd; Process Directory runs as BeginGather, then
 * FinishGather. Both end by turning all four buttons on when entries remain. A file's kind comes
 * from its first line when that is a "#Format:" line, else from its extension. WrongKind and
 * TakeKindOfFiles turn a mismatch between a file's kind and the chosen filter into a sentence.
 */
#include "app/core/SourceList.h"

#include <algorithm>
#include <optional>

#include "platform/LineReader.h"
#include "platform/Paths.h"
#include "platform/StringList.h"
#include "platform/Text.h"

namespace {
// The Add dialog's filter index that a file's extension stands for; 0 for none.
int FilterIndexOfFile(const std::string& Path) {
  return FilterIndexOf(CodeFromFileName(ExtractFileName(Path)));
}

// The first line of a file, or nothing when it cannot be read.
std::optional<std::string> FirstLine(const std::string& Path) {
  try {
    TLineReader Reader(Path);
    std::string Line;
    // An empty file still gives a line, the empty string, and not nothing, so it is then judged by
    // its extension.
    if (!Reader.Next(Line)) Line.clear();
    return Line;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The "#Format:" line's value when Line is one ("IRL"), else nothing.
std::optional<std::string> FormatLineValue(const std::string& Line) {
  std::size_t Start = Line.find_first_not_of(" \t");
  // Leading blanks are allowed before the key; the value is then trimmed on both sides, so "
  // #Format:  X " gives "X".
  if (Start == std::string::npos || Line.compare(Start, KeyFormat.size(), KeyFormat) != 0)
    return std::nullopt;
  std::string Value = Line.substr(Start + KeyFormat.size());
  const std::size_t First = Value.find_first_not_of(" \t");
  Value = First == std::string::npos ? std::string() : Value.substr(First);
  while (!Value.empty() && (Value.back() == ' ' || Value.back() == '\t')) Value.pop_back();
  return Value;
}

// "a" or "an" before a kind's name.
std::string WithArticle(const std::string& Name) {
  // Only the first character is tested, and only for a lowercase vowel: "item comparator" gets
  // "an", "result log" gets "a".
  return (Name.find_first_of("aeiou") == 0 ? "an " : "a ") + Name;
}
}  // namespace

TSourceFormat KindOfFile(const std::string& Path) {
  if (const std::optional<std::string> Line = FirstLine(Path))
    if (FormatLineValue(*Line)) return sfLog;
  return CodeFromFileName(ExtractFileName(Path));
}

std::string KindName(TSourceFormat Format) {
  switch (Format) {
    case sfImageList:
      return "image resource list";
    case sfItemComparator:
      return "item comparator";
    case sfLog:
      return "result log";
    case sfProjectList:
      return "project list";
    default:
      return "source of no known kind";
  }
}

std::string WrongKind(const std::string& Path, TSourceFormat Format) {
  const std::string Name = ExtractFileName(Path);
  if (const std::optional<std::string> Line = FirstLine(Path))
    if (const std::optional<std::string> Value = FormatLineValue(*Line)) {
      // A log given for a format that IsReplayFormat accepts is not a wrong kind, so no sentence
      // is made.
      if (IsReplayFormat(Format)) return {};
      return Name + " is a result log (" + std::string(KeyFormat) + " " + *Value + "), not " +
             WithArticle(KindName(Format));
    }
  const TSourceFormat ByName = CodeFromFileName(Name);
  // A name with no known extension, or one matching Format, says nothing against it.
  if (ByName == sfNone || ByName == Format) return {};
  return Name + " is named as " + WithArticle(KindName(ByName)) + ", not " +
         WithArticle(KindName(Format));
}

std::string TSourceList::TakeKindOfFiles(TAddChoice& Choice) {
  const TSourceFormat Filter = CodeFromFilterIndex(Choice.FilterIndex);
  TSourceFormat Kind = sfNone;
  for (const std::string& File : Choice.Files) {
    const TSourceFormat Found = KindOfFile(File);
    // A file of no known kind, or a second kind among the files, leaves the choice to the filter.
    if (Found == sfNone || (Kind != sfNone && Found != Kind)) return {};
    Kind = Found;
  }
  // An empty Files list keeps Kind at sfNone and so returns here too.
  if (Kind == sfNone || Kind == Filter) return {};
  std::string Sentence;
  if (Choice.Files.size() == 1)
    Sentence = WrongKind(Choice.Files.front(), Filter);
  else
    Sentence = "These " + std::to_string(Choice.Files.size()) + " files are " + KindName(Kind) +
               "s, not " + KindName(Filter) + "s";
  // The filter is switched so that FinishAdd takes the files as Kind.
  Choice.FilterIndex = FilterIndexOf(Kind);
  return Sentence + ": added as " +
         (Choice.Files.size() == 1 ? WithArticle(KindName(Kind)) : KindName(Kind) + "s") + ".";
}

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
    // The list holds one format only, so a change of format discards the current entries.
    if (Code != SourceFormat) {
      Entries.clear();
      Current = -1;
    }
    SourceFormat = Code;
    if (Code == sfProjectList) {
      // The list is replaced only once the file has been read: a failed read keeps it.
      TStringList Lines;
      // With no chosen file, Lines stays empty and the list is emptied.
      if (!Choice->Files.empty()) Lines.LoadFromFile(Choice->Files.front());
      Entries = std::move(Lines.Items());
      Current = -1;
    } else {
      // Other formats append, with no check for paths already in the list.
      Entries.insert(Entries.end(), Choice->Files.begin(), Choice->Files.end());
    }
  }
  EnableListButtonsIfFilled();
}

void TSourceList::Remove(const std::vector<int>& Selected) {
  // Out-of-range indexes are ignored, and a repeated index only marks the same entry again.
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
    // Only an emptied list resets the buttons; otherwise they stay as they were.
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

// ClearAll keeps its state, as in BeginAdd.
void TSourceList::BeginGather() { Buttons.Remove = Buttons.Process = Buttons.SaveList = false; }

void TSourceList::FinishGather(const std::vector<std::string>* Found, TSourceFormat Format) {
  if (Found) {
    Entries = *Found;
    Current = -1;
    SourceFormat = Format;
    // An empty result is not marked as gathered, so the next Add does not need to clear it.
    ListGathered = !Entries.empty();
  }
  EnableListButtonsIfFilled();
}

void TSourceList::EnableListButtonsIfFilled() {
  // On an empty list the buttons keep whatever BeginAdd, BeginGather or ClearAll left.
  if (!Entries.empty()) Buttons = {true, true, true, true};
}

std::vector<std::string> TSourceList::AddDropped(const std::vector<std::string>& Files) {
  TAddChoice Choice;
  Choice.FilterIndex = 0;
  std::vector<std::string> LeftOut;
  for (const std::string& File : Files) {
    const int Index = FilterIndexOfFile(File);
    // The first file with a known extension fixes the filter. With dropped kinds X, none, X, Y,
    // the first and third files are added, and the second and fourth are left out.
    if (Index != 0 && Choice.FilterIndex == 0) Choice.FilterIndex = Index;
    if (Index != 0 && Index == Choice.FilterIndex)
      Choice.Files.push_back(File);
    else
      LeftOut.push_back(File);
  }
  // Runs even when nothing will be added, so a gathered list is emptied just as a cancelled Add
  // empties it.
  BeginAdd();
  // Only the first project list is read, as with several chosen in the Add dialog.
  if (CodeFromFilterIndex(Choice.FilterIndex) == sfProjectList && Choice.Files.size() > 1) {
    LeftOut.insert(LeftOut.end(), Choice.Files.begin() + 1, Choice.Files.end());
    Choice.Files.resize(1);
  }
  // When no dropped file has a known extension, null is passed, as for a cancelled dialog.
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
      // An unknown format gives no description, even for a list that has entries.
      return {};
  }
}
