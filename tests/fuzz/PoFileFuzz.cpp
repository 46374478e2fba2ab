// PO files as translators' tools give them back. Input: the PO file. It is read, then replayed
// into a small translation file through an item comparator: the replay either takes its
// entries or refuses the whole file, and a refusal leaves the translation file as it was.
#include "app/core/Replay.h"
#include "formats/FormatHandlers.h"
#include "formats/PoFile.h"
#include "platform/Errors.h"
#include "tests/fuzz/FuzzSupport.h"

// libgettextpo keeps a few hundred bytes per file it reads that po_file_free does not give back
// (scripts/lsan.supp says so for the test run); the fuzzer's leak check must not stop at them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libgettextpo\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (64u << 10)) return 0;
  FuzzClean();
  const std::string Reference = FuzzPath("ref.txt"), Translation = FuzzPath("tr.txt");
  const std::string Comparator = FuzzPath("text.itm"), Po = FuzzPath("complete.po");
  const std::string Texts = "x\r\nHallo\r\nWelt  \r\n\r\nCaf\xC3\xA9\r\n";
  WriteWholeFile(Reference, "; comment\r\nHello\r\nWorld  \r\n\r\nCaf\xC3\xA9\r\n");
  WriteWholeFile(Translation, Texts);
  WriteWholeFile(Comparator, Reference + "\r\n" + Translation + "\r\n");
  WriteWholeFile(Po, std::string(reinterpret_cast<const char*>(Data), Size));
  try {
    ReadPoFile(Po);
  } catch (const EPlatformError&) {
  }

  TNullRunView View;
  TRunContext Run(View);
  Run.ResultList.Add("#Format: ITM");
  Run.ResultList.Add("#Source: " + Comparator);
  Run.ResultList.Add(Po);
  const std::string Log = FuzzPath("result.log");
  Run.ResultList.SaveToFile(Log);
  try {
    ReplayLog(Run, Log);
  } catch (const EPlatformError&) {
    FuzzCheck(ReadWholeFile(Translation) == Texts);
  }
  return 0;
}
