// Image extraction and insertion. Input: the list's depth lines, NUL, the pack, NUL, an edited
// bitmap. The list's line 0 names the pack. Extraction runs into a scratch directory; the
// result log is replayed, first with the unedited bitmaps (the pack must come back byte for
// byte), then with the edited bitmap in place of the first one.
#include <algorithm>

#include "app/core/Replay.h"
#include "formats/FormatHandlers.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (256u << 10)) return 0;
  std::vector<std::string> Parts = SplitParts(Data, Size, 3);
  // Every image is a 32 or 64 KB file: keep an input to a few of them.
  if (std::count(Parts[0].begin(), Parts[0].end(), '\n') > 16) return 0;
  FuzzClean();
  const std::string Pack = FuzzPath("menu.pak"), List = FuzzPath("menu.irl");
  const std::string Out = FuzzPath("out");
  WriteWholeFile(Pack, Parts[1]);
  WriteWholeFile(List, Pack + "\r\n" + Parts[0]);
  ForceDirectories(Out);

  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = Out;
  Run.ResultList.Add("#Format: IRL");
  Run.ResultList.Add("#Source: " + List);
  try {
    ExtractImageList(Run, List);
  } catch (const EPlatformError&) {
    return 0;
  }
  const std::string Log = FuzzPath("result.log");
  Run.ResultList.SaveToFile(Log);
  try {
    ReplayLog(Run, Log);
  } catch (const EPlatformError&) {
    return 0;
  }
  FuzzCheck(ReadWholeFile(Pack) == Parts[1]);
  if (Run.ResultList.Count() > 2 && !Parts[2].empty()) {
    WriteWholeFile(Run.ResultList.Get(2), Parts[2]);
    try {
      ReplayLog(Run, Log);
    } catch (const EPlatformError&) {
    }
    FuzzCheck(ReadWholeFile(Pack).size() == Parts[1].size());
  }
  return 0;
}
