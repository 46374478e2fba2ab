#pragma once
// gettext PO files, read and written through libgettextpo (no other file includes its header).
//
// Layout written, one entry per text:
//
//   # <comment of the header entry>
//   msgid ""
//   msgstr ""
//   "Field: value\n"            the header entry: one "Name: value" field per line
//
//   #. <note>                   a note for the translator (the reference file's comments)
//   #: <reference file>:<line>  where the text comes from
//   #, fuzzy, c-format          flags: "fuzzy" marks a translation to be reviewed (a tool
//                               takes it for a suggestion only); "c-format" says the text
//                               holds printf codes, so tools check the translation's codes
//   #| msgctxt "<context>"      a fuzzy entry's previous context and text: what the
//   #| msgid "<text>"           translation was made for, so tools show what changed
//   msgctxt "<context>"         keeps entries with equal texts apart; no line when none
//   msgid "<text>"
//   msgstr "<translation>"      empty: not translated yet
//
// Strings are quoted with C escapes (\" \\ \t ...); long ones may be split over several quoted
// lines.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One entry as read from a PO file.
struct TPoEntry {
  bool HasContext = false;
  std::string Context;
  std::string Id;
  std::string Text;  // msgstr
  bool Fuzzy = false;
  // The "#|" previous context and text of a fuzzy entry, when it has them.
  bool HasPreviousContext = false;
  std::string PreviousContext;
  bool HasPreviousId = false;
  std::string PreviousId;
  // The "#:" references: file name and line.
  std::vector<std::pair<std::string, std::int64_t>> References;
  // 1-based line of the PO file where the entry begins (its msgctxt or msgid line); 0 when it
  // could not be told.
  std::int64_t Line = 0;
};

// The entries of one PO file, the header entry apart. Obsolete ("#~") entries are left out.
struct TPoCatalog {
  std::string Path;
  std::string Header;  // the header entry's msgstr: "Name: value" lines
  std::vector<TPoEntry> Entries;

  // The value of a header field, empty when the header has none.
  std::string HeaderField(const std::string& Name) const;
  // The charset named by the Content-Type field ("UTF-8" when none is named).
  std::string Charset() const;
};

// Reads a PO file. Throws EFOpenError when it cannot be opened, EFormatError
// ("PO file %s, line %d: %s") when it does not parse.
TPoCatalog ReadPoFile(const std::string& Path);

// One entry of a TPoReader, seen in place: the views stay valid as long as the reader.
struct TPoEntryView {
  bool HasContext = false;
  std::string_view Context;
  std::string_view Id;
  std::string_view Text;  // msgstr
  bool Fuzzy = false;
  // As TPoEntry's.
  bool HasPreviousContext = false;
  std::string_view PreviousContext;
  bool HasPreviousId = false;
  std::string_view PreviousId;
  // 1-based line of the PO file where the entry begins; 0 when it could not be told.
  std::int64_t Line = 0;
};

// A PO file as libgettextpo holds it, for a reader that wants only part of each entry: a
// million-entry file costs the library's catalog and 16 bytes an entry, where a TPoCatalog
// holds a second copy of every entry. The entries are those of a TPoCatalog, in file order.
class TPoReader {
 public:
  // Reads the file; throws as ReadPoFile.
  explicit TPoReader(const std::string& Path);
  ~TPoReader();
  TPoReader(const TPoReader&) = delete;
  TPoReader& operator=(const TPoReader&) = delete;

  const std::string& Path() const { return FilePath; }
  const std::string& Header() const { return HeaderText; }
  // As TPoCatalog's.
  std::string HeaderField(const std::string& Name) const;
  std::string Charset() const;

  std::size_t Count() const { return Messages.size(); }
  TPoEntryView Entry(std::size_t I) const;
  // The "#:" references of entry I: file name and line.
  std::vector<std::pair<std::string, std::int64_t>> References(std::size_t I) const;

 private:
  std::string FilePath;
  std::string HeaderText;
  void* File = nullptr;
  std::vector<void*> Messages;      // the entries, header and obsolete ones left out
  std::vector<std::int64_t> Lines;  // where each begins, when known
};

// Builds a PO file in memory and saves it.
class TPoWriter {
 public:
  TPoWriter();
  ~TPoWriter();
  TPoWriter(const TPoWriter&) = delete;
  TPoWriter& operator=(const TPoWriter&) = delete;

  // The header entry: its fields in order, and a translator comment above it (lines joined
  // with "\n").
  void SetHeader(const std::vector<std::pair<std::string, std::string>>& Fields,
                 const std::string& Comment);
  // Appends an entry with a "#:" reference to ReferenceFile, line ReferenceLine, and the notes
  // Notes as "#." lines (lines joined with "\n"; none when empty); without a msgctxt line when
  // Context is empty. Returns the entry's number (0 for the first entry after the header).
  std::size_t Add(const std::optional<std::string>& Context, const std::string& Id,
                  const std::string& Text, const std::string& ReferenceFile,
                  std::int64_t ReferenceLine, const std::string& Notes = std::string());
  // Entry Entry's msgid as the writer holds it: valid as long as the writer.
  std::string_view Id(std::size_t Entry) const;
  // Marks entry Entry "#, c-format".
  void MarkCFormat(std::size_t Entry);
  // Marks entry Entry "#, fuzzy", its translation made for the text PreviousId (in the context
  // PreviousContext, none when empty): written as "#| msgctxt" and "#| msgid" lines, as
  // msgmerge writes an entry whose text changed.
  void MarkFuzzy(std::size_t Entry, const std::optional<std::string>& PreviousContext,
                 const std::string& PreviousId);
  // Writes the file through a temporary file beside Path (see TFileWriter), which the library
  // fills in place. Returns the bytes written. Throws EFCreateError with the path when it cannot
  // be written.
  std::int64_t Save(const std::string& Path);

 private:
  void* File;
  void* Iterator;
  std::vector<void*> Messages;  // the entries, by number
};
