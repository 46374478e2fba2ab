// The block origins an extraction records (<log>.sources), as a replay reads them from a folder
// someone sent: any bytes. Every line read is either nothing recorded or of the shape an
// extraction writes; the lines keep their blocks' places; comparing any two read lines never
// fails; and the file read from disk gives what its text parses to.
#include <algorithm>

#include "app/core/Provenance.h"
#include "formats/MetadataFiles.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/StringList.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (64u << 10)) return 0;
  FuzzClean();
  const std::string Text(reinterpret_cast<const char*>(Data), Size);
  long long Damaged = -1;
  const std::vector<std::string> Origins = ParseRecordedOrigins(Text, Damaged);
  FuzzCheck(Origins.size() == SplitLines(Text).size());
  FuzzCheck(Damaged >= 0 && Damaged <= static_cast<long long>(Origins.size()));
  const std::size_t Shown = std::min<std::size_t>(Origins.size(), 32);
  for (std::size_t I = 0; I < Shown; ++I) {
    FuzzCheck(Origins[I].size() <= MaxSourcesLineBytes);
    FuzzCheck(OriginChange(Origins[I], Origins[I]).empty());
    for (std::size_t J = 0; J < Shown; ++J) OriginChange(Origins[I], Origins[J]);
  }
  // And straight from the bytes, as a replay's current origin could be anything the files say.
  const std::vector<std::string> Raw = SplitLines(Text);
  for (std::size_t I = 0; I + 1 < std::min<std::size_t>(Raw.size(), 32); ++I)
    OriginChange(Raw[I], Raw[I + 1]);

  const std::string Log = FuzzPath("result.log");
  TNullRunView View;
  TRunContext Run(View);
  try {
    ForceDirectories(MetadataDirOf(FuzzDir()));
    WriteWholeFile(MetadataPathFor(Log, ".sources"), Text);
    FuzzCheck(ReadRecordedOrigins(Run, Log) == Origins);
  } catch (const EPlatformError&) {
  }
  return 0;
}
