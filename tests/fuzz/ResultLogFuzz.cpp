// The log replay over any log text. The log's paths are kept inside the scratch directory
// (every "/" becomes "_"), which holds a small game: an image resource list with its pack,
// an item comparator with its two text files, and an edited bitmap and pair file.
#include <algorithm>

#include "app/core/Replay.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
void MakeGame() {
  std::string Pack(32, '\0');
  Pack[8] = 1;    // one image
  Pack[24] = 32;  // at offset 32
  Pack += std::string(65536, '\x07');
  WriteWholeFile("a.pak", Pack);
  WriteWholeFile("a.irl", "a.pak\r\n8\r\n");
  WriteWholeFile("r.txt", "one\r\n;note\r\ntwo\r\n");
  WriteWholeFile("t.txt", "eins\r\n;note\r\nzwei\r\n");
  WriteWholeFile("a.itm", "r.txt\r\nt.txt\r\n");
  WriteWholeFile("c.txt", "one\r\nuno\r\ntwo\r\ndos\r\n");
  TBitmap Picture;
  Picture.SetPixelFormat(pf8bit);
  Picture.SetSize(256, 256);
  Picture.SaveToFile("b.bmp");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (64u << 10)) return 0;
  static const bool Ready = SetCurrentDir(FuzzDir());
  FuzzCheck(Ready);
  FuzzClean();
  MakeGame();
  std::string Log(reinterpret_cast<const char*>(Data), Size);
  std::replace(Log.begin(), Log.end(), '/', '_');
  WriteWholeFile("x.log", Log);
  TNullRunView View;
  TRunContext Run(View);
  Run.OutputDir = FuzzDir();
  try {
    ReplayLog(Run, "x.log");
  } catch (const EPlatformError&) {
  }
  FuzzCheck(!Run.TargetStream);
  return 0;
}
