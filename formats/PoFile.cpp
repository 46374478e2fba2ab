/*
 * Reads and writes PO catalogs through libgettextpo. Library reads and writes go through ReadRaw
 * and WriteRaw, which arm a long jump for the error handler. The handler records the first error
 * in the one shared Problem, which the caller reads just after. TPoReader holds the parsed file
 * and its live, non-header messages, each paired with the line found by a separate text scan.
 * ReadPoFile copies all of this into a TPoCatalog before the reader frees the library's data.
 * TPoWriter builds a new file by inserting a header, then entries, through one iterator; entries
 * are marked by the index Add returns, and the whole is saved through a temporary file.
 */
#include "formats/PoFile.h"

#include <gettext-po.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Errors.h"
#include "platform/LineReader.h"
#include "platform/Streams.h"

namespace {

// libgettextpo reports problems through a handler that must not return on a fatal one: it
// leaves through a long jump back to the call. Only plain C frames of the library lie between
// the two, so no destructor is skipped. One call at a time (the core runs on one thread).
struct TPoProblem {
  std::jmp_buf Back;
  // Set by the first non-warning problem of a call. ReadRaw and WriteRaw clear it before each
  // call, so an earlier call's error does not linger.
  bool Failed = false;
  std::string File;
  // 0 when the problem names no line.
  std::int64_t Line = 0;
  std::string Text;
};
TPoProblem Problem;

void Note(int Severity, const char* FileName, std::size_t LineNo, const char* Text) {
  // Only the first error is kept, and warnings never fail a call.
  if (Severity == PO_SEVERITY_WARNING || Problem.Failed) return;
  Problem.Failed = true;
  Problem.File = FileName ? FileName : "";
  // A line of (size_t)-1, or a problem with no file, is taken as no line.
  Problem.Line =
      FileName && LineNo != static_cast<std::size_t>(-1) ? static_cast<std::int64_t>(LineNo) : 0;
  Problem.Text = Text ? Text : "";
  while (!Problem.Text.empty() && Problem.Text.back() == '\n') Problem.Text.pop_back();
}

void OnError(int Severity, po_message_t, const char* FileName, std::size_t LineNo, std::size_t, int,
             const char* Text) {
  Note(Severity, FileName, LineNo, Text);
  // A non-fatal error returns, so the library goes on and Failed reports it afterwards. A fatal
  // one must not return and jumps back to ReadRaw or WriteRaw.
  if (Severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(Problem.Back, 1);
}

void OnError2(int Severity, po_message_t, const char* FileName1, std::size_t LineNo1, std::size_t,
              int, const char* Text1, po_message_t, const char*, std::size_t, std::size_t, int,
              const char* Text2) {
  // Of a two-message problem, only the first position is kept, and the two texts are joined with a
  // space.
  std::string Both = std::string(Text1 ? Text1 : "") + " " + (Text2 ? Text2 : "");
  Note(Severity, FileName1, LineNo1, Both.c_str());
  if (Severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(Problem.Back, 1);
}

const po_xerror_handler Handler = {OnError, OnError2};

// The library calls kept apart from any C++ object, so a long jump out of them skips nothing.
po_file_t ReadRaw(const char* Path) {
  Problem.Failed = false;
  // setjmp gives 0 when armed and non-zero after a fatal error's jump. ReadRaw stays on the stack
  // during the library call, so the jump target is still live.
  if (setjmp(Problem.Back) != 0) return nullptr;
  return po_file_read(Path, &Handler);
}
bool WriteRaw(po_file_t File, const char* Path) {
  Problem.Failed = false;
  if (setjmp(Problem.Back) != 0) return false;
  po_file_write(File, Path, &Handler);
  // Any recorded error, fatal or not, counts as a failed write.
  return !Problem.Failed;
}

bool StartsWith(const std::string& Line, const char* Word) {
  std::size_t N = std::strlen(Word);
  // The word must end at the line end, a space or a tab. "msgid_plural" is therefore not taken as
  // "msgid".
  return Line.compare(0, N, Word) == 0 && (Line.size() == N || Line[N] == ' ' || Line[N] == '\t');
}

// The line where each live entry begins (header included), in file order: a msgctxt line, or
// a msgid line that no msgctxt line opened. Only used to name lines in messages.
std::vector<std::int64_t> EntryLines(const std::string& Path) {
  std::vector<std::int64_t> Lines;
  TLineReader Reader(Path);
  std::string Line;
  bool AfterContext = false;
  // Obsolete entries begin with "#~", so they match neither word and are not counted, like the
  // entries the reader skips. The header's msgid "" is counted.
  while (Reader.Next(Line)) {
    if (StartsWith(Line, "msgctxt")) {
      Lines.push_back(Reader.LineNumber());
      AfterContext = true;
    } else if (StartsWith(Line, "msgid")) {
      // A msgid right after a msgctxt belongs to the entry the msgctxt already began.
      if (!AfterContext) Lines.push_back(Reader.LineNumber());
      AfterContext = false;
    } else if (Line.empty() || Line[0] != '"') {
      AfterContext = false;  // only the context's continued strings stand before its msgid
    }
  }
  return Lines;
}

std::string Field(const std::string& Header, const std::string& Name) {
  // The library returns a malloc'd copy, freed once it is copied. An absent field gives an empty
  // string.
  char* Value = po_header_field(Header.c_str(), Name.c_str());
  if (!Value) return {};
  std::string Out(Value);
  std::free(Value);
  return Out;
}

// The charset the Content-Type field of a header names ("UTF-8" when none is named).
std::string CharsetOf(const std::string& Header) {
  std::string Type = Field(Header, "Content-Type");
  std::size_t At = Type.find("charset=");
  // "text/plain; charset=ISO-8859-1" gives "ISO-8859-1". An empty name, or the template's
  // "CHARSET", falls back to UTF-8.
  if (At == std::string::npos) return "UTF-8";
  std::string Name = Type.substr(At + 8);
  std::size_t End = Name.find_first_of(" ;\t");
  if (End != std::string::npos) Name.resize(End);
  return Name.empty() || Name == "CHARSET" ? std::string("UTF-8") : Name;
}

}  // namespace

std::string TPoCatalog::HeaderField(const std::string& Name) const { return Field(Header, Name); }

std::string TPoCatalog::Charset() const { return CharsetOf(Header); }

TPoReader::TPoReader(const std::string& Path) : FilePath(Path) {
  { TFileStream Check(Path, fmOpenRead); }
  po_file_t Read = ReadRaw(Path.c_str());
  // A non-fatal error can leave a parsed file. It is freed and the whole read is refused.
  if (Problem.Failed || !Read) {
    if (Read) po_file_free(Read);
    std::string Where = Problem.Line > 0 ? ", line " + std::to_string(Problem.Line) : "";
    throw EFormatError("PO file " + Path + Where + ": " +
                       (Problem.Text.empty() ? "it does not parse" : Problem.Text));
  }
  File = Read;
  try {
    if (const char* Header = po_file_domain_header(Read, nullptr)) HeaderText = Header;
    std::vector<std::int64_t> Starts = EntryLines(Path);
    std::size_t Live = 0;
    // Obsolete messages are skipped. Live counts the rest in file order, the header included, to
    // match the scan.
    po_message_iterator_t Iterator = po_message_iterator(Read, nullptr);
    while (po_message_t Message = po_next_message(Iterator)) {
      if (po_message_is_obsolete(Message)) continue;
      ++Live;
      // The header is the entry with no context and an empty msgid.
      const bool Header = !po_message_msgctxt(Message) && po_message_msgid(Message)[0] == '\0';
      if (Header) continue;
      Messages.push_back(Message);
      Lines.push_back(static_cast<std::int64_t>(Live));  // index for now, a line below
    }
    po_message_iterator_free(Iterator);
    // The scan and the library must agree on the entries for the line numbers to be right.
    const bool Known = Starts.size() == Live;
    for (std::int64_t& Line : Lines) Line = Known ? Starts[static_cast<std::size_t>(Line - 1)] : 0;
  } catch (...) {
    po_file_free(Read);
    throw;
  }
}

TPoReader::~TPoReader() { po_file_free(static_cast<po_file_t>(File)); }

std::string TPoReader::HeaderField(const std::string& Name) const {
  return Field(HeaderText, Name);
}

std::string TPoReader::Charset() const { return CharsetOf(HeaderText); }

TPoEntryView TPoReader::Entry(std::size_t I) const {
  po_message_t Message = static_cast<po_message_t>(Messages[I]);
  TPoEntryView Entry;
  const char* Context = po_message_msgctxt(Message);
  Entry.HasContext = Context != nullptr;
  if (Context) Entry.Context = Context;
  Entry.Id = po_message_msgid(Message);
  Entry.Text = po_message_msgstr(Message);
  Entry.Fuzzy = po_message_is_fuzzy(Message) != 0;
  // The Has flags tell an absent previous context or id from an empty one.
  if (const char* Previous = po_message_prev_msgctxt(Message)) {
    Entry.HasPreviousContext = true;
    Entry.PreviousContext = Previous;
  }
  if (const char* Previous = po_message_prev_msgid(Message)) {
    Entry.HasPreviousId = true;
    Entry.PreviousId = Previous;
  }
  Entry.Line = Lines[I];
  return Entry;
}

std::vector<std::pair<std::string, std::int64_t>> TPoReader::References(std::size_t I) const {
  po_message_t Message = static_cast<po_message_t>(Messages[I]);
  std::vector<std::pair<std::string, std::int64_t>> Out;
  // The library returns null past the last position, which ends the loop.
  for (int N = 0; po_filepos_t Pos = po_message_filepos(Message, N); ++N)
    Out.emplace_back(po_filepos_file(Pos), static_cast<std::int64_t>(po_filepos_start_line(Pos)));
  return Out;
}

TPoCatalog ReadPoFile(const std::string& Path) {
  // The reader frees the library's data when this function returns, so every string is copied into
  // the catalog first.
  const TPoReader Reader(Path);
  TPoCatalog Catalog;
  Catalog.Path = Path;
  Catalog.Header = Reader.Header();
  Catalog.Entries.reserve(Reader.Count());
  for (std::size_t I = 0; I < Reader.Count(); ++I) {
    const TPoEntryView View = Reader.Entry(I);
    TPoEntry& Entry = Catalog.Entries.emplace_back();
    Entry.HasContext = View.HasContext;
    Entry.Context = View.Context;
    Entry.Id = View.Id;
    Entry.Text = View.Text;
    Entry.Fuzzy = View.Fuzzy;
    Entry.HasPreviousContext = View.HasPreviousContext;
    Entry.PreviousContext = View.PreviousContext;
    Entry.HasPreviousId = View.HasPreviousId;
    Entry.PreviousId = View.PreviousId;
    Entry.References = Reader.References(I);
    Entry.Line = View.Line;
  }
  return Catalog;
}

TPoWriter::TPoWriter() {
  po_file_t NewFile = po_file_create();
  File = NewFile;
  // All messages are inserted through this one iterator, so they stay in call order. SetHeader
  // must come before Add for the header to lead the file.
  Iterator = po_message_iterator(NewFile, nullptr);
}

TPoWriter::~TPoWriter() {
  // The iterator is freed before the file it walks.
  po_message_iterator_free(static_cast<po_message_iterator_t>(Iterator));
  po_file_free(static_cast<po_file_t>(File));
}

void TPoWriter::SetHeader(const std::vector<std::pair<std::string, std::string>>& Fields,
                          const std::string& Comment) {
  std::string Text;
  for (const auto& [Name, Value] : Fields) Text += Name + ": " + Value + "\n";
  po_message_t Header = po_message_create();
  // An empty msgid with no context is what marks this message as the header, as the reader also
  // tests.
  po_message_set_msgid(Header, "");
  po_message_set_msgstr(Header, Text.c_str());
  if (!Comment.empty()) po_message_set_comments(Header, Comment.c_str());
  po_message_insert(static_cast<po_message_iterator_t>(Iterator), Header);
}

std::size_t TPoWriter::Add(const std::optional<std::string>& Context, const std::string& Id,
                           const std::string& Text, const std::string& ReferenceFile,
                           std::int64_t ReferenceLine, const std::string& Notes) {
  po_message_t Message = po_message_create();
  // No context leaves msgctxt unset, which differs from an empty one.
  if (Context) po_message_set_msgctxt(Message, Context->c_str());
  po_message_set_msgid(Message, Id.c_str());
  po_message_set_msgstr(Message, Text.c_str());
  if (!Notes.empty()) po_message_set_extracted_comments(Message, Notes.c_str());
  po_message_add_filepos(Message, ReferenceFile.c_str(), static_cast<std::size_t>(ReferenceLine));
  po_message_insert(static_cast<po_message_iterator_t>(Iterator), Message);
  // The index returned is what Id, MarkCFormat and MarkFuzzy take. They look it up with at(), so a
  // wrong index throws std::out_of_range.
  Messages.push_back(Message);
  return Messages.size() - 1;
}

std::string_view TPoWriter::Id(std::size_t Entry) const {
  return po_message_msgid(static_cast<po_message_t>(Messages.at(Entry)));
}

void TPoWriter::MarkCFormat(std::size_t Entry) {
  po_message_set_format(static_cast<po_message_t>(Messages.at(Entry)), "c-format", 1);
}

void TPoWriter::MarkFuzzy(std::size_t Entry, const std::optional<std::string>& PreviousContext,
                          const std::string& PreviousId) {
  po_message_t Message = static_cast<po_message_t>(Messages.at(Entry));
  po_message_set_fuzzy(Message, 1);
  // Without a previous context, null is passed and none is written.
  po_message_set_prev_msgctxt(Message, PreviousContext ? PreviousContext->c_str() : nullptr);
  po_message_set_prev_msgid(Message, PreviousId.c_str());
}

std::int64_t TPoWriter::Save(const std::string& Path) {
  // The library writes by name: straight into the writer's temporary file, which replaces Path
  // only when every byte is in place.
  TFileWriter Out(Path);
  // A failed write throws before Commit, so the file at Path stays as it was.
  if (!WriteRaw(static_cast<po_file_t>(File), Out.TemporaryPath().c_str()))
    throw EFCreateError(Path);
  Out.TakeWrittenFile();
  Out.Commit();
  return Out.Size();
}
