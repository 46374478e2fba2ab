#pragma once
// Names shared by the window, the directory dialog, the handlers and the text object:
// the source format codes, the format table, the result log's line keywords and the
// text object's marker texts.

#include <cstdint>
#include <string>
#include <string_view>

// The format of the sources in the list (one byte, as stored in the window's state).
enum TSourceFormat : std::uint8_t {
  sfNone = 0,            // nothing chosen yet
  sfImageList = 1,       // image resource lists, *.irl
  sfItemComparator = 2,  // item comparators, *.itm
  sfLog = 3,             // result logs, *.log
  sfProjectList = 4,     // project lists, *.lst (each line a result log)
  sfUnknown = 5,         // replay only: no recognised "#Format:" seen yet
};

// One entry of the format table: everything the program knows of a source format. Entry k is
// filter index k + 1 of the Add dialog and type choice k of the directory dialog and of the
// command line's --type; the last two codes run against the entry order.
struct TFormatEntry {
  std::string_view Name;         // in a "#Format:" line; empty: not a block of a result log
  TSourceFormat Code;
  std::string_view Type;         // the short type name: --type and gathering ("irl")
  std::string_view Extension;    // of its files, with the dot (".irl")
  std::string_view Description;  // the Add dialog's filter ("Image Resource Lists")
};

inline constexpr TFormatEntry FormatTable[4] = {
    {"IRL", sfImageList, "irl", ".irl", "Image Resource Lists"},
    {"ITM", sfItemComparator, "itm", ".itm", "Item Comparator"},
    {"", sfProjectList, "lst", ".lst", "Project list files"},
    {"", sfLog, "log", ".log", "Log files"},
};

// Result log keywords, compared case-sensitively with the first word of a line.
inline constexpr std::string_view KeyFormat = "#Format:";
inline constexpr std::string_view KeySource = "#Source:";
inline constexpr std::string_view KeyTarget = "#Target";

// The Add dialog's filter: description | pattern pairs in format table order,
// "Image Resource Lists (*.irl)|*.irl|Item Comparator (*.itm)|*.itm|...".
inline const std::string SourceFilter = [] {
  std::string Text;
  for (const TFormatEntry& Entry : FormatTable) {
    if (!Text.empty()) Text += '|';
    Text.append(Entry.Description).append(" (*").append(Entry.Extension);
    Text.append(")|*").append(Entry.Extension);
  }
  return Text;
}();

// Marker texts of the text object.
inline constexpr std::string_view MarkOutOfText = "#OUT_OF_TEXT#";
inline constexpr std::string_view MarkNoText = "#NO_TEXT#";
inline constexpr std::string_view MarkSeparator = "_______________________________";
inline constexpr std::string_view MarkHeader = "#H#E#A#D#E#R#";
inline constexpr std::string_view MarkEnd = "#E#N#D#";
inline constexpr std::uint8_t ByteTable[3] = {0, 1, 2};

// Code from a filter index (1..4) or type choice (0..3); sfNone when out of range.
constexpr TSourceFormat CodeFromFilterIndex(int FilterIndex) {
  return FilterIndex >= 1 && FilterIndex <= 4 ? FormatTable[FilterIndex - 1].Code : sfNone;
}
constexpr TSourceFormat CodeFromTypeChoice(int Choice) { return CodeFromFilterIndex(Choice + 1); }
// Sources of these formats are replayed (put back); the others are extracted.
constexpr bool IsReplayFormat(TSourceFormat Code) { return Code == sfLog || Code == sfProjectList; }

// Name for a "#Format:" line; empty for logs, project lists and anything else.
constexpr std::string_view FormatName(TSourceFormat Code) {
  for (const TFormatEntry& Entry : FormatTable)
    if (Entry.Code == Code) return Entry.Name;
  return {};
}

// Code from a "#Format:" word: exact, case-sensitive; sfUnknown when nothing matches.
constexpr TSourceFormat CodeFromName(std::string_view Word) {
  if (Word.empty()) return sfUnknown;
  for (const TFormatEntry& Entry : FormatTable)
    if (Entry.Name == Word) return Entry.Code;
  return sfUnknown;
}

// The format table's entry of a code; null for sfNone and sfUnknown.
constexpr const TFormatEntry* FormatEntryOf(TSourceFormat Code) {
  for (const TFormatEntry& Entry : FormatTable)
    if (Entry.Code == Code) return &Entry;
  return nullptr;
}

// Code from a file's name by its extension, compared without regard to case ("MENU.IRL");
// sfNone when no format has it.
inline TSourceFormat CodeFromFileName(std::string_view Name) {
  for (const TFormatEntry& Entry : FormatTable) {
    const std::string_view Ext = Entry.Extension;
    if (Name.size() < Ext.size()) continue;
    bool Same = true;
    for (std::size_t I = 0; I < Ext.size() && Same; ++I) {
      char C = Name[Name.size() - Ext.size() + I];
      if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
      Same = C == Ext[I];
    }
    if (Same) return Entry.Code;
  }
  return sfNone;
}

// The Add dialog's filter index (1..4) of a code; 0 when it has none.
constexpr int FilterIndexOf(TSourceFormat Code) {
  for (int I = 0; I < 4; ++I)
    if (FormatTable[I].Code == Code) return I + 1;
  return 0;
}

// The type choice (0..3) named by a short type name, "irl", "itm", "lst" or "log" (any case);
// -1 for anything else.
inline int TypeChoiceFromName(std::string_view Name) {
  std::string Lower(Name);
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  for (int Choice = 0; Choice < 4; ++Choice)
    if (Lower == FormatTable[Choice].Type) return Choice;
  return -1;
}
