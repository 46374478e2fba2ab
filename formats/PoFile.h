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
//   #: <reference file>:<line>  where the text comes from
//   msgctxt "<context>"         keeps entries with equal texts apart
//   msgid "<text>"
//   msgstr "<translation>"      empty: not translated yet
//
// A "#, fuzzy" flag line marks an entry whose translation is to be reviewed. Strings are quoted
// with C escapes (\" \\ \t ...); long ones may be split over several quoted lines.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One entry as read from a PO file.
struct TPoEntry {
  bool HasContext = false;
  std::string Context;
  std::string Id;
  std::string Text;  // msgstr
  bool Fuzzy = false;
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
  // Appends an entry with a "#:" reference to ReferenceFile, line ReferenceLine.
  void Add(const std::string& Context, const std::string& Id, const std::string& Text,
           const std::string& ReferenceFile, std::int64_t ReferenceLine);
  // Writes the file through a temporary file beside Path. Returns the bytes written. Throws
  // EFCreateError with the path when it cannot be written.
  std::int64_t Save(const std::string& Path);

 private:
  void* File;
  void* Iterator;
};
