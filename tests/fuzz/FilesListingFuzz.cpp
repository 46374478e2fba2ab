// The listing of extracted files (<log>.files) that a new extraction into a sent folder reads
// to keep edited files: any bytes, where "@" stands for the output directory and "%" for a
// directory beside it holding a private file. The output directory holds an extracted bitmap,
// a link to the private file, a link to the other directory and a FIFO. Whatever the listing
// says, nothing outside the output directory is created or changed, the private file keeps its
// mode, and every new file in the output directory is a kept copy of a file there.
#include <sys/stat.h>

#include <map>

#include "app/core/Provenance.h"
#include "formats/MetadataFiles.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {
// Name -> content of the regular files directly in Dir ("" for anything else).
std::map<std::string, std::string> Contents(const std::string& Dir) {
  std::map<std::string, std::string> Out;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir)) {
    const std::string Name = Entry.path().filename().string();
    Out[Name] = Entry.is_regular_file() && !Entry.is_symlink()
                    ? ReadWholeFile(Entry.path().string())
                    : std::string();
  }
  return Out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size > (64u << 10)) return 0;
  static const bool Ready = SetCurrentDir(FuzzDir());
  FuzzCheck(Ready);
  FuzzClean();
  const std::string Out = FuzzPath("out"), Elsewhere = FuzzPath("elsewhere");
  ForceDirectories(Out);
  ForceDirectories(Elsewhere);
  WriteWholeFile(Out + "/menu_0000.bmp", "BM edited picture");
  WriteWholeFile(Elsewhere + "/id_key", "private");
  ::chmod((Elsewhere + "/id_key").c_str(), 0600);
  std::filesystem::create_symlink(Elsewhere + "/id_key", Out + "/key.bmp");
  std::filesystem::create_directory_symlink(Elsewhere, Out + "/sub");
  FuzzCheck(::mkfifo((Out + "/pipe.bmp").c_str(), 0600) == 0);

  std::string Listing;
  for (std::size_t I = 0; I < Size; ++I) {
    const char C = static_cast<char>(Data[I]);
    Listing += C == '@' ? Out : C == '%' ? Elsewhere : std::string(1, C);
  }
  ForceDirectories(MetadataDirOf(Out));
  WriteWholeFile(MetadataPathFor(Out + "/result.log", ".files"), Listing);

  const auto Before = Contents(Out), BeforeElsewhere = Contents(Elsewhere);
  TNullRunView View;
  TRunContext Run(View);
  try {
    KeepEditedFiles(Run, Out);
  } catch (const EPlatformError&) {
  }
  FuzzCheck(Contents(Elsewhere) == BeforeElsewhere);
  struct stat St;
  FuzzCheck(::stat((Elsewhere + "/id_key").c_str(), &St) == 0 && (St.st_mode & 0777) == 0600);
  for (const auto& [Name, Bytes] : Contents(Out)) {
    auto Found = Before.find(Name);
    if (Found != Before.end()) {
      FuzzCheck(Found->second == Bytes);
      continue;
    }
    FuzzCheck(Name.rfind("menu_0000.edited-", 0) == 0);
    FuzzCheck(Bytes == Before.at("menu_0000.bmp"));
  }
  return 0;
}
