// The undo journal as a folder someone sent may hold it: any bytes. Reading never crashes
// nor takes a damaged entry; a journal that reads is consistent (a finished one ends with
// its end entry, every entry has a known kind and a path), and listing its files or checking
// them against the files they name (when those lie in the fuzzing folder) never crashes.
#include "platform/Errors.h"
#include "platform/Journal.h"
#include "platform/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (1u << 20)) return 0;
  FuzzClean();
  const std::string Path = FuzzPath("result.log.undo");
  WriteWholeFile(Path, std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    std::vector<TJournalEntry> Entries;
    const TJournalState State = ReadJournal(Path, &Entries);
    FuzzCheck(State != jsNone || Entries.empty());
    FuzzCheck(State != jsComplete || Entries.back().Kind == TJournalEntry::jkEnd);
    bool Local = true;
    for (const TJournalEntry& E : Entries) {
      FuzzCheck(E.Kind >= TJournalEntry::jkRegion && E.Kind <= TJournalEntry::jkTemporary);
      FuzzCheck(E.Kind != TJournalEntry::jkRegion || E.Old.size() == E.OldSize);
      Local = Local && E.Path.rfind(FuzzPath(""), 0) == 0 && E.Path.find("..") == std::string::npos;
    }
    FilesOfJournal(Path);
    // Only files of the fuzzing folder are ever read for the check.
    if (Local) FirstFileChangedSince(Path, true);
  } catch (const EPlatformError&) {
  }
  return 0;
}
