#include "app/core/Provenance.h"

#include <cstdio>

#include "formats/MetadataFiles.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/Paths.h"
#include "platform/Streams.h"

namespace {

std::vector<std::string> Fields(const std::string& Line) {
  std::vector<std::string> Out(1);
  for (char C : Line) {
    if (C == '\t')
      Out.emplace_back();
    else
      Out.back() += C;
  }
  return Out;
}

std::string Hex(const std::uint8_t* Bytes, std::size_t Size) {
  static const char Digits[] = "0123456789abcdef";
  std::string Out;
  for (std::size_t I = 0; I < Size; ++I) {
    Out += Digits[Bytes[I] >> 4];
    Out += Digits[Bytes[I] & 15];
  }
  return Out;
}

std::string HexFingerprint(const std::string& Bytes) {
  char Text[17];
  std::snprintf(Text, sizeof Text, "%016llx", static_cast<unsigned long long>(Fingerprint(Bytes)));
  return Text;
}

bool IsEntryLine(const std::string& Line) {
  return Line.rfind("#Format:", 0) != 0 && Line.rfind("#Source:", 0) != 0 &&
         Line.rfind("#Target", 0) != 0;
}

}  // namespace

std::string DescribeOrigin(TSourceFormat Format, const std::string& Source) {
  try {
    TStringList Lines;
    Lines.LoadFromFile(Source);
    std::string Line =
        std::string(FormatName(Format)) + "\t" + Source + "\t" + ResolvedPath(Source);
    if (Format == sfImageList) {
      const std::string Pack = Lines.Get(0);
      TFileStream Stream(Pack, fmOpenRead);
      std::uint8_t Header[32] = {};
      std::size_t Got = Stream.Read(Header, sizeof Header);
      return Line + "\t" + ResolvedPath(Pack) + "\t" + Hex(Header, Got) + "\t" +
             std::to_string(Stream.Size());
    }
    if (Format == sfItemComparator)
      return Line + "\t" + ResolvedPath(Lines.Get(0)) + "\t" + ResolvedPath(Lines.Get(1));
  } catch (const EPlatformError&) {
  }
  return {};
}

std::string OriginChange(const std::string& Recorded, const std::string& Now) {
  const std::vector<std::string> Was = Fields(Recorded), Is = Fields(Now);
  if (Was.size() != Is.size() || Was.size() < 4) return {};
  const bool Image = Was[0] == FormatName(sfImageList);
  static const char* const ImageNames[] = {"", "", "the list", "the pack", "", ""};
  static const char* const TextNames[] = {"", "", "the item comparator", "the reference file",
                                          "the translation file"};
  for (std::size_t I = 2; I < Was.size(); ++I) {
    if (Was[I] == Is[I]) continue;
    if (Image && I == 4) return "the pack " + Is[3] + " has another header than at extraction";
    if (Image && I == 5)
      return "the pack " + Is[3] + " is " + Is[5] + " bytes long, at extraction it was " + Was[5];
    const char* What = Image ? ImageNames[I] : I < 5 ? TextNames[I] : "a file";
    return std::string(What) + " is now " + Is[I] + ", at extraction it was " + Was[I];
  }
  return {};
}

void KeepEditedFiles(TRunContext& Run, const std::string& OutputDir) {
  const std::string Listing = MetadataPathFor(JoinPath(OutputDir, "result.log"), ".files");
  if (!FileExists(Listing)) return;
  TStringList Lines;
  try {
    Lines.LoadFromFile(Listing);
  } catch (const EPlatformError&) {
    return;
  }
  int Kept = 0;
  for (const std::string& Line : Lines.Items()) {
    const std::vector<std::string> F = Fields(Line);
    if (F.size() != 2 || !FileExists(F[1])) continue;
    std::string Bytes;
    try {
      Bytes = ReadWholeFile(F[1]);
    } catch (const EPlatformError&) {
      continue;
    }
    if (F[0] == HexFingerprint(Bytes)) continue;  // as the extraction wrote it
    // menu_0003.bmp -> menu_0003.edited-1.bmp, the first number not yet taken.
    const std::string Name = ExtractFileName(F[1]);
    const std::size_t Dot = Name.rfind('.');
    const std::string Stem = Dot == std::string::npos ? Name : Name.substr(0, Dot);
    const std::string Ext = Dot == std::string::npos ? std::string() : Name.substr(Dot);
    std::string Copy;
    for (int N = 1;; ++N) {
      Copy = JoinPath(ExtractFileDir(F[1]), Stem + ".edited-" + std::to_string(N) + Ext);
      if (!FileExists(Copy)) break;
    }
    WriteWholeFile(Copy, Bytes);
    ++Kept;
  }
  if (Kept != 0)
    Run.AddResult("Kept " + std::to_string(Kept) + (Kept == 1 ? " edited file" : " edited files") +
                  " as *.edited-N.* in " + OutputDir + " before extracting over them.");
}

void SaveExtractionMetadata(const std::string& LogPath, const TStringList& Origins,
                            const TStringList& Log) {
  const std::string Sources = MetadataPathFor(LogPath, ".sources");
  ForceDirectories(ExtractFileDir(Sources));
  Origins.SaveToFile(Sources);
  TStringList Files;
  for (const std::string& Line : Log.Items()) {
    if (!IsEntryLine(Line) || !FileExists(Line)) continue;
    Files.Add(HexFingerprint(ReadWholeFile(Line)) + "\t" + Line);
  }
  Files.SaveToFile(MetadataPathFor(LogPath, ".files"));
}
