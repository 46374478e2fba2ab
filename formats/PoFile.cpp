#include "formats/PoFile.h"

#include <gettext-po.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/LineReader.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Streams.h"

namespace {

// libgettextpo reports problems through a handler that must not return on a fatal one: it
// leaves through a long jump back to the call. Only plain C frames of the library lie between
// the two, so no destructor is skipped. One call at a time (the core runs on one thread).
struct TPoProblem {
  std::jmp_buf Back;
  bool Failed = false;
  std::string File;
  std::int64_t Line = 0;
  std::string Text;
};
TPoProblem Problem;

void Note(int Severity, const char* FileName, std::size_t LineNo, const char* Text) {
  if (Severity == PO_SEVERITY_WARNING || Problem.Failed) return;
  Problem.Failed = true;
  Problem.File = FileName ? FileName : "";
  Problem.Line =
      FileName && LineNo != static_cast<std::size_t>(-1) ? static_cast<std::int64_t>(LineNo) : 0;
  Problem.Text = Text ? Text : "";
  while (!Problem.Text.empty() && Problem.Text.back() == '\n') Problem.Text.pop_back();
}

void OnError(int Severity, po_message_t, const char* FileName, std::size_t LineNo, std::size_t, int,
             const char* Text) {
  Note(Severity, FileName, LineNo, Text);
  if (Severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(Problem.Back, 1);
}

void OnError2(int Severity, po_message_t, const char* FileName1, std::size_t LineNo1, std::size_t,
              int, const char* Text1, po_message_t, const char*, std::size_t, std::size_t, int,
              const char* Text2) {
  std::string Both = std::string(Text1 ? Text1 : "") + " " + (Text2 ? Text2 : "");
  Note(Severity, FileName1, LineNo1, Both.c_str());
  if (Severity == PO_SEVERITY_FATAL_ERROR) std::longjmp(Problem.Back, 1);
}

const po_xerror_handler Handler = {OnError, OnError2};

// The library calls kept apart from any C++ object, so a long jump out of them skips nothing.
po_file_t ReadRaw(const char* Path) {
  Problem.Failed = false;
  if (setjmp(Problem.Back) != 0) return nullptr;
  return po_file_read(Path, &Handler);
}
bool WriteRaw(po_file_t File, const char* Path) {
  Problem.Failed = false;
  if (setjmp(Problem.Back) != 0) return false;
  po_file_write(File, Path, &Handler);
  return !Problem.Failed;
}

bool StartsWith(const std::string& Line, const char* Word) {
  std::size_t N = std::strlen(Word);
  return Line.compare(0, N, Word) == 0 && (Line.size() == N || Line[N] == ' ' || Line[N] == '\t');
}

// The line where each live entry begins (header included), in file order: a msgctxt line, or
// a msgid line that no msgctxt line opened. Only used to name lines in messages.
std::vector<std::int64_t> EntryLines(const std::string& Path) {
  std::vector<std::int64_t> Lines;
  TLineReader Reader(Path);
  std::string Line;
  bool AfterContext = false;
  while (Reader.Next(Line)) {
    if (StartsWith(Line, "msgctxt")) {
      Lines.push_back(Reader.LineNumber());
      AfterContext = true;
    } else if (StartsWith(Line, "msgid")) {
      if (!AfterContext) Lines.push_back(Reader.LineNumber());
      AfterContext = false;
    } else if (Line.empty() || Line[0] != '"') {
      AfterContext = false;  // only the context's continued strings stand before its msgid
    }
  }
  return Lines;
}

std::string Field(const std::string& Header, const std::string& Name) {
  char* Value = po_header_field(Header.c_str(), Name.c_str());
  if (!Value) return {};
  std::string Out(Value);
  std::free(Value);
  return Out;
}

}  // namespace

std::string TPoCatalog::HeaderField(const std::string& Name) const { return Field(Header, Name); }

std::string TPoCatalog::Charset() const {
  std::string Type = HeaderField("Content-Type");
  std::size_t At = Type.find("charset=");
  if (At == std::string::npos) return "UTF-8";
  std::string Name = Type.substr(At + 8);
  std::size_t End = Name.find_first_of(" ;\t");
  if (End != std::string::npos) Name.resize(End);
  return Name.empty() || Name == "CHARSET" ? std::string("UTF-8") : Name;
}

TPoCatalog ReadPoFile(const std::string& Path) {
  { TFileStream Check(Path, fmOpenRead); }
  po_file_t File = ReadRaw(Path.c_str());
  if (Problem.Failed || !File) {
    if (File) po_file_free(File);
    std::string Where = Problem.Line > 0 ? ", line " + std::to_string(Problem.Line) : "";
    throw EFormatError("PO file " + Path + Where + ": " +
                       (Problem.Text.empty() ? "it does not parse" : Problem.Text));
  }
  TPoCatalog Catalog;
  Catalog.Path = Path;
  if (const char* Header = po_file_domain_header(File, nullptr)) Catalog.Header = Header;
  std::vector<std::int64_t> Starts = EntryLines(Path);
  std::size_t Live = 0;
  po_message_iterator_t Iterator = po_message_iterator(File, nullptr);
  std::vector<TPoEntry> Entries;
  while (po_message_t Message = po_next_message(Iterator)) {
    if (po_message_is_obsolete(Message)) continue;
    ++Live;
    const char* Context = po_message_msgctxt(Message);
    const char* Id = po_message_msgid(Message);
    if (!Context && Id[0] == '\0') continue;  // the header entry
    TPoEntry Entry;
    Entry.HasContext = Context != nullptr;
    if (Context) Entry.Context = Context;
    Entry.Id = Id;
    Entry.Text = po_message_msgstr(Message);
    Entry.Fuzzy = po_message_is_fuzzy(Message) != 0;
    for (int I = 0; po_filepos_t Pos = po_message_filepos(Message, I); ++I)
      Entry.References.emplace_back(po_filepos_file(Pos),
                                    static_cast<std::int64_t>(po_filepos_start_line(Pos)));
    Entry.Line = static_cast<std::int64_t>(Live);  // index for now, turned into a line below
    Entries.push_back(std::move(Entry));
  }
  po_message_iterator_free(Iterator);
  po_file_free(File);
  // The scan and the library must agree on the entries for the line numbers to be right.
  bool Known = Starts.size() == Live;
  for (TPoEntry& Entry : Entries)
    Entry.Line = Known ? Starts[static_cast<std::size_t>(Entry.Line - 1)] : 0;
  Catalog.Entries = std::move(Entries);
  return Catalog;
}

TPoWriter::TPoWriter() {
  po_file_t NewFile = po_file_create();
  File = NewFile;
  Iterator = po_message_iterator(NewFile, nullptr);
}

TPoWriter::~TPoWriter() {
  po_message_iterator_free(static_cast<po_message_iterator_t>(Iterator));
  po_file_free(static_cast<po_file_t>(File));
}

void TPoWriter::SetHeader(const std::vector<std::pair<std::string, std::string>>& Fields,
                          const std::string& Comment) {
  std::string Text;
  for (const auto& [Name, Value] : Fields) Text += Name + ": " + Value + "\n";
  po_message_t Header = po_message_create();
  po_message_set_msgid(Header, "");
  po_message_set_msgstr(Header, Text.c_str());
  if (!Comment.empty()) po_message_set_comments(Header, Comment.c_str());
  po_message_insert(static_cast<po_message_iterator_t>(Iterator), Header);
}

std::size_t TPoWriter::Add(const std::string& Context, const std::string& Id,
                           const std::string& Text, const std::string& ReferenceFile,
                           std::int64_t ReferenceLine, const std::string& Notes) {
  po_message_t Message = po_message_create();
  po_message_set_msgctxt(Message, Context.c_str());
  po_message_set_msgid(Message, Id.c_str());
  po_message_set_msgstr(Message, Text.c_str());
  if (!Notes.empty()) po_message_set_extracted_comments(Message, Notes.c_str());
  po_message_add_filepos(Message, ReferenceFile.c_str(), static_cast<std::size_t>(ReferenceLine));
  po_message_insert(static_cast<po_message_iterator_t>(Iterator), Message);
  Messages.push_back(Message);
  return Messages.size() - 1;
}

void TPoWriter::MarkCFormat(std::size_t Entry) {
  po_message_set_format(static_cast<po_message_t>(Messages.at(Entry)), "c-format", 1);
}

std::int64_t TPoWriter::Save(const std::string& Path) {
  // The library writes by name: into a scratch file of ours, then through the writer that
  // replaces Path only when every byte is in place.
  std::string Dir = ExtractFileDir(Path);
  std::string Scratch =
      JoinPath(Dir.empty() ? "." : Dir, ".brindlecast-po." + std::to_string(ProcessId()) + ".tmp");
  bool Written = WriteRaw(static_cast<po_file_t>(File), Scratch.c_str());
  if (!Written) {
    DeleteFile(Scratch);
    throw EFCreateError(Path);
  }
  std::int64_t Bytes = 0;
  try {
    TFileStream In(Scratch, fmOpenRead);
    TFileWriter Out(Path);
    std::vector<char> Chunk(1 << 20);
    for (std::size_t N; (N = In.Read(Chunk.data(), Chunk.size())) > 0;) Out.Write(Chunk.data(), N);
    Bytes = Out.Size();
    Out.Commit();
  } catch (...) {
    DeleteFile(Scratch);
    throw;
  }
  DeleteFile(Scratch);
  return Bytes;
}
