#pragma once
// The undo journal of one replay: before a game file is changed, the bytes it is about to lose
// are saved here and flushed to disk; then the file is written and flushed. A journal that ends
// with its end entry belongs to a replay that finished, and is kept as that replay's undo; one
// without it belongs to a replay that was interrupted, and a later run rolls it back before it
// does anything else. The layout is described in platform/Journal.cpp.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TStream;

// What a journal file holds.
enum TJournalState {
  jsNone,         // no journal, or nothing in it that a run could use
  jsInterrupted,  // saved bytes of a replay that did not finish: roll back before anything else
  jsComplete,     // the undo of a replay that finished
};

// One change the journal saved.
struct TJournalEntry {
  enum TKind : std::uint32_t {
    jkRegion = 1,     // bytes of a file rewritten in place
    jkWholeFile = 2,  // a whole file replaced
    jkEnd = 3,        // the replay finished
    jkTemporary = 4,  // a temporary file the replay made, removed by a rollback if still there
  };
  TKind Kind = jkEnd;
  std::string Path;                  // absolute, links resolved
  std::int64_t Offset = 0;           // jkRegion: where the bytes lie
  std::vector<std::uint8_t> Old;     // jkRegion: the bytes before the change
  std::uint64_t NewFingerprint = 0;  // fingerprint of what the change put there
  // Where the old content lies in the journal file, and its size. A whole file's old content
  // is never read into memory: a translation file may be larger than memory.
  std::int64_t OldAt = 0;
  std::uint64_t OldSize = 0;
};

// A journal being written by a replay. The file is created at the first Save, so a replay that
// changes nothing leaves the previous journal as it was. It replaces only a finished replay's
// journal or one without entries: anything ReadJournal refuses throws its EFOpenError, and an
// interrupted replay's journal throws EFCreateError. Every other failure throws EFCreateError
// naming the journal.
class TJournal {
 public:
  explicit TJournal(std::string Path) : JournalPath(std::move(Path)) {}
  ~TJournal();
  TJournal(const TJournal&) = delete;
  TJournal& operator=(const TJournal&) = delete;

  // Appends the old bytes of a region of FilePath that is about to be rewritten in place.
  void SaveRegion(const std::string& FilePath, std::int64_t Offset,
                  const std::vector<std::uint8_t>& Old, std::uint64_t NewFingerprint);
  // Appends the content FilePath holds now, which is about to be replaced whole; it is copied
  // a chunk at a time. Throws EFOpenError when the file cannot be read.
  void SaveWholeFile(const std::string& FilePath, std::uint64_t NewFingerprint);
  // Appends the name of a temporary file about to be made beside a game file, so a replay
  // killed before it is renamed leaves nothing behind once rolled back.
  void SaveTemporary(const std::string& FilePath);
  // Flushes what was appended to the disk; call before touching the files it covers.
  void Sync();
  // Appends the end entry and flushes: the replay's changes are all on disk.
  void Complete();
  bool Opened() const { return Fd >= 0; }
  const std::string& Path() const { return JournalPath; }

 private:
  void Open();
  void Append(const TJournalEntry& Entry);
  // Appends an entry whose old content is OldSize bytes read from Source.
  void AppendFrom(const TJournalEntry& Entry, TStream& Source, std::uint64_t OldSize);
  std::string JournalPath;
  int Fd = -1;
  std::uint32_t Count = 0;   // entries appended
  std::uint64_t Length = 0;  // bytes of the journal written
  std::uint32_t Sealed = 0;  // sequence number of the last seal
};

// Reads the journal at Path, a chunk at a time: its valid entries in order (the end entry
// included). A damaged or cut-short tail is ignored. A missing file, an empty one and a header
// without entries give jsNone and no entries. Anything else at Path that is not a journal
// (a directory, a link, a FIFO or device, a file that cannot be read, a header cut short or
// damaged) throws EFOpenError naming Path, what is wrong and what to do; it is left as it is.
TJournalState ReadJournal(const std::string& Path, std::vector<TJournalEntry>* Entries = nullptr);

// Puts back every change the journal at Path saved, the last one first, flushing each file;
// bytes that are already as saved are not written again, so rolling back twice is harmless.
// Removes the journal when done. Returns the paths of the files it changed, each once.
// Throws the platform's errors when a file cannot be written; the journal then stays.
std::vector<std::string> RollBackJournal(const std::string& Path);

// The first file whose content is no longer what the replay of the journal at Path put there
// (a region or whole file changed by something else, or removed); empty when every file is as
// the replay left it. With OldAllowed (an interrupted replay, which may have stopped before it
// wrote a file), a file that still holds its old content counts as unchanged too.
std::string FirstFileChangedSince(const std::string& Path, bool OldAllowed = false);

// The files a rollback of the journal at Path would write or remove, each once, in the order
// a rollback takes them.
std::vector<std::string> FilesOfJournal(const std::string& Path);

// Called before a rollback writes or removes a file, with its path; for tests that stop a
// rollback at a chosen point. Empty: nothing is called.
void SetRollBackHook(std::function<void(const std::string&)> Hook);

// Turns a finished replay's journal back into an interrupted one (drops its end entry), so
// that an undo that is itself interrupted is finished by the next run.
void ReopenJournal(const std::string& Path);
