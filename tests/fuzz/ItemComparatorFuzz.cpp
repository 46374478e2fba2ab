// Item comparator extraction and insertion. Input: the reference file, NUL, the translation
// file, NUL, an edited pair file (empty: the extracted one goes back unedited).
#include "app/core/Replay.h"
#include "formats/FormatHandlers.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (256u << 10)) return 0;
  std::vector<std::string> Parts = SplitParts(Data, Size, 3);
  FuzzClean();
  const std::string Reference = FuzzPath("ref.txt"), Translation = FuzzPath("tr.txt");
  const std::string Comparator = FuzzPath("text.itm"), Out = FuzzPath("out");
  WriteWholeFile(Reference, Parts[0]);
  WriteWholeFile(Translation, Parts[1]);
  WriteWholeFile(Comparator, Reference + "\r\n" + Translation + "\r\n");
  ForceDirectories(Out);

  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = Out;
  Run.ResultList.Add("#Format: ITM");
  Run.ResultList.Add("#Source: " + Comparator);
  try {
    ExtractItemComparator(Run, Comparator);
    if (Run.ResultList.Count() > 2 && !Parts[2].empty())
      WriteWholeFile(Run.ResultList.Get(2), Parts[2]);
    const std::string Log = FuzzPath("result.log");
    Run.ResultList.SaveToFile(Log);
    ReplayLog(Run, Log);
  } catch (const EPlatformError&) {
  }
  return 0;
}
