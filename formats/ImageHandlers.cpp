// Extraction and insertion of image resource lists (.irl) and their packs; the layout is
// described in formats/ImagePack.h.
//
// Extraction writes, into the output directory:
//   base + "16_" + hex4(i) + ".act"   16-colour palette i, a 768-byte colour table
//   base + "256_" + hex4(i) + ".act"  256-colour palette i, likewise
//   base + "_" + hex4(k) + ".bmp"     image k: a 256 x 256 bitmap, 4 or 8 bits per pixel, with
//                                     a grey colour table and the pack's colour indices
//                                     (".png": an indexed PNG, when the run asks for PNG)
// and logs every picture's path, in image order; insertion writes those pictures' indices
// back into the image records, in place. A palette chosen for an image (formats/PaletteMap.h)
// replaces its grey table; the tables used are kept in .brindlecast/<base>.colours
// (formats/ColourMapFile.h) so that insertion can map colours back to indices.

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <optional>

#include "formats/BlockPlan.h"
#include "formats/CarryPlan.h"
#include "formats/ColourMapFile.h"
#include "formats/FormatHandlers.h"
#include "formats/ImagePack.h"
#include "formats/ImageRecord.h"
#include "formats/Misc.h"
#include "formats/OutputSpace.h"
#include "formats/PaletteMap.h"
#include "formats/SourcePaths.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/Paths.h"
#include "platform/Png.h"
#include "platform/Text.h"

namespace {

constexpr std::size_t ColourTableSize = 768;

// The list's file name without its directory, cut before its first ".": "menu.old.irl" gives
// "menu". A name without any "." gives an empty base name ("_0000.bmp", "16_0000.act"), as
// extractions have always named them.
std::string BaseName(const std::string& ListPath) {
  std::string Name = ExtractFileName(ListPath);
  std::size_t Dot = Name.find('.');
  return Dot == std::string::npos ? std::string() : Name.substr(0, Dot);
}

// Two lists with the same base name in one run (data/jp/menu.irl and data/us/menu.irl) must
// not write over each other's files, or a later replay would put one pack's images into the
// other. The first keeps the plain base name; the second and later get "(2)", "(3)", ...
// after it (menu(2)_0000.bmp, menu(2)16_0000.act), skipping any base already given out in
// the run, so a list really named "menu(2).irl" never collides either.
std::string UniqueBase(THandlerContext Run, const std::string& Base) {
  const std::string Key = "irl:" + Base;
  auto Found = Run.NamesInRun.find(Key);
  if (Found == Run.NamesInRun.end()) {
    Run.NamesInRun[Key] = 1;
    return Base;
  }
  int N = Found->second;
  std::string Chosen;
  do {
    ++N;
    Chosen = Base + "(" + std::to_string(N) + ")";
  } while (Run.NamesInRun.count("irl:" + Chosen) != 0);
  Found->second = N;
  Run.NamesInRun["irl:" + Chosen] = 1;
  return Chosen;
}

// A 256 x 256 bitmap of the record's depth with the grey colour table: 16 greys 17 x i at
// 4 bits, 256 greys i at 8 bits.
void PrepareBitmap(TBitmap& Bitmap, TPixelFormat Format) {
  Bitmap.SetPixelFormat(Format);
  Bitmap.SetSize(256, ImageRows);
  const int Count = Format == pf4bit ? 16 : 256;
  std::uint8_t Table[3 * 256];
  for (int I = 0; I < Count; ++I)
    Table[3 * I] = Table[3 * I + 1] = Table[3 * I + 2] =
        static_cast<std::uint8_t>(I * 255 / (Count - 1));
  Bitmap.SetPalette(BuildPalette(Count, Table));
}

// What an extraction has written of its source, for the stop's report.
struct TFilesDone {
  std::uint64_t Done = 0;
  std::uint64_t Total = 0;
};

// After each file: true when a stop was asked for and files are left to write, which the run
// then hears of ("menu.irl, stopped after 12 of its 40 files (those stay in ...)").
bool StoppedInside(THandlerContext Run, TFilesDone& Files, const std::string& Path) {
  ++Files.Done;
  if (Files.Done >= Files.Total || !Run.StopWanted()) return false;
  Run.Results.NoteCutShort(ExtractFileName(Path) + ", stopped after " + ShownCount(Files.Done) +
                           " of its " + ShownCount(Files.Total) + " files (those stay in " +
                           Run.OutputDir + " but are not in the result log)");
  return true;
}

// Reads Count palette records of Entries entries from the pack's position and saves each as a
// colour table named Prefix + hex4(i) + ".act". A record cut short throws EReadError. False
// when a stop ended it after a table (see StoppedInside).
bool ExtractPalettes(THandlerContext Run, TStream& Pack, std::uint32_t Count, int Entries,
                     const std::string& Prefix, TFilesDone& Files, const std::string& Path) {
  static const std::uint8_t Zeros[1024] = {};
  const std::size_t RecordSize = static_cast<std::size_t>(Entries) * 4;
  std::uint8_t Record[1024];
  TMemoryStream Buffer;
  for (std::uint32_t I = 0; I < Count; ++I) {
    Pack.ReadBuffer(Record, RecordSize);
    ConvertPaletteEntries(Record, Entries, 4);
    Buffer.Clear();
    Buffer.Write(Record, RecordSize);
    Buffer.Write(Zeros, 1024 - RecordSize);  // entries past the record are black
    PaletteEntriesToRGB(Buffer);
    const std::string Name = JoinPath(Run.OutputDir, Prefix + IntToHex(I, 4) + ".act");
    ClaimOutputPath(Name);
    Buffer.SaveToFile(Name);
    Run.NoteFileWritten(ColourTableSize);
    if (StoppedInside(Run, Files, Path)) return false;
  }
  return true;
}

TPalette ToPalette(const std::vector<TRGB>& Colours) {
  TPalette Palette;
  for (const TRGB& C : Colours) Palette.push_back({C.Red, C.Green, C.Blue, 0});
  return Palette;
}

int Percent(std::uint64_t Done, std::uint64_t Total) {
  return Total == 0 ? 100 : static_cast<int>(Done * 100 / Total);
}

}  // namespace

void ExtractImageList(THandlerContext Run, const std::string& Path) {
  TStringList List;
  List.LoadFromFile(Path);
  const std::string PackPath = List.Get(0);
  RefuseMissingRelativePath(PackPath, "a list");
  TFileStream Pack(PackPath, fmOpenRead);
  const TImagePackHeader Header = ReadPackHeader(Pack, PackPath);
  CheckPackSections(Header, Pack.Size(), PackPath);
  std::vector<std::string> Notes;
  const std::vector<std::size_t> RowSizes =
      ReadImageRowSizes(List, Header.ImageCount, Path, &Notes);
  CheckImageSection(Header, RowSizes, Pack.Size(), PackPath);
  for (const std::string& Note : Notes) Run.AddResult(Note);

  // Palettes are chosen and read before anything is written, so a wrong map or a missing
  // record leaves the output directory as it was.
  const TPaletteDefaults Defaults = ParsePaletteOption(Run.Options.Palette);
  std::string MapPath = Run.Options.PaletteMap;
  if (MapPath.empty() && FileExists(Path + ".palettes")) MapPath = Path + ".palettes";
  TPaletteMap Map;
  if (!MapPath.empty()) Map = ReadPaletteMap(MapPath);
  const std::vector<TPaletteRef> Palettes =
      ResolveImagePalettes(Header, RowSizes, Defaults, MapPath.empty() ? nullptr : &Map);
  std::map<std::pair<int, std::uint32_t>, std::vector<TRGB>> Records;  // .act colours by record
  for (const TPaletteRef& Ref : Palettes)
    if (Ref.Entries != 0 && !Records.count({Ref.Entries, Ref.Record}))
      Records[{Ref.Entries, Ref.Record}] = ReadPaletteColours(Pack, Header, Ref);

  TBitmap Bitmap4, Bitmap8;
  PrepareBitmap(Bitmap4, pf4bit);
  PrepareBitmap(Bitmap8, pf8bit);
  const TPalette Grey4 = Bitmap4.Palette(), Grey8 = Bitmap8.Palette();
  const std::vector<TRGB> GreyTable4 = GreyColours(16), GreyTable8 = GreyColours(256);
  const std::string Base = UniqueBase(Run, BaseName(Path));
  const bool Png = Run.Options.ImageFormat == ifPng;
  const std::string ColoursPath = ColoursFilePath(Run.OutputDir, Base);
  std::map<std::string, std::vector<TRGB>> Coloured;  // picture name -> its non-grey table

  // Weighed from the header before the first file: a bitmap is the largest a picture gets
  // (a PNG of these pictures is smaller, or larger by a few hundred bytes at most).
  TFilesDone Files;
  TOutputEstimate Estimate;
  Files.Total = Estimate.Files =
      std::uint64_t{Header.Palette16Count} + Header.Palette256Count + Header.ImageCount;
  Estimate.Bytes =
      (std::uint64_t{Header.Palette16Count} + Header.Palette256Count) * ColourTableSize;
  for (std::size_t RowSize : RowSizes)
    Estimate.Bytes +=
        static_cast<std::uint64_t>(RowSize == RowSize8 ? Bitmap8.FileSize() : Bitmap4.FileSize());
  CheckOutputFits(Path, Run.OutputDir, Estimate);

  // The sections are read in this order whatever their order in the pack. A stop ends the
  // extraction after the file in progress; what was written stays, the colours file is not
  // written (the run leaves this source out of its log).
  if (Header.Palette16Count != 0) {
    Pack.Seek(Header.Palette16Offset);
    if (!ExtractPalettes(Run, Pack, Header.Palette16Count, 16, Base + "16_", Files, Path)) return;
  }
  if (Header.Palette256Count != 0) {
    Pack.Seek(Header.Palette256Offset);
    if (!ExtractPalettes(Run, Pack, Header.Palette256Count, 256, Base + "256_", Files, Path))
      return;
  }
  if (Header.ImageCount == 0) {
    WriteColoursFile(ColoursPath, Coloured);  // removes what an earlier run left
    return;
  }

  // Records carried over from an earlier extraction are written in place of the pack's.
  const TCarriedImages* Carried = nullptr;
  if (Run.Carry) {
    auto Found = Run.Carry->Images.find(Path);
    if (Found != Run.Carry->Images.end()) Carried = &Found->second;
  }

  Pack.Seek(Header.ImageOffset);
  Run.ReportProgress(0);
  for (std::uint32_t K = 0; K < Header.ImageCount; ++K) {
    const bool Eight = RowSizes[K] == RowSize8;
    TBitmap& Bitmap = Eight ? Bitmap8 : Bitmap4;
    const std::size_t RecordSize = RowSizes[K] * ImageRows;
    // The bitmap's rows are RowSizes[K] bytes apart, top row first, exactly as the record
    // holds them: the whole record goes straight into the scan lines in one read.
    std::uint8_t* Rows = Bitmap.ScanLine(0);
    std::size_t Got = Pack.Read(Rows, RecordSize);
    // A record cut short by the end of the pack is still saved; its missing rows are 0
    // rather than whatever the previous image left in the bitmap.
    std::memset(Rows + Got, 0, RecordSize - Got);
    const std::vector<std::uint8_t>* Work = nullptr;
    if (Carried) {
      auto Found = Carried->Records.find(K);
      if (Found != Carried->Records.end() && Found->second.size() == RecordSize)
        Work = &Found->second;
    }
    if (Work) std::memcpy(Rows, Work->data(), RecordSize);
    if (!Eight)
      SwapNibbles(Rows, static_cast<std::int32_t>(RecordSize));  // left pixel to the high nibble

    const std::string Stem = Base + "_" + IntToHex(K, 4);
    const std::string Name = JoinPath(Run.OutputDir, Stem + (Png ? ".png" : ".bmp"));
    const int Entries = Eight ? 256 : 16;
    const std::vector<TRGB>* Table = Eight ? &GreyTable8 : &GreyTable4;
    std::vector<TRGB> Chosen;
    if (Palettes[K].Entries != 0) {
      Chosen = PictureColours(Records[{Palettes[K].Entries, Palettes[K].Record}], Entries);
      Table = &Chosen;
      Coloured[Stem] = Chosen;
    }
    std::int64_t Written;
    if (Png) {
      const std::vector<std::uint8_t> File =
          EncodeIndexedPng(256, ImageRows, Eight ? 8 : 4, Rows, Bitmap.Stride(), *Table);
      ClaimOutputPath(Name);
      TFileWriter Writer(Name);
      Writer.WriteBuffer(File.data(), File.size());
      Writer.Commit();
      Written = static_cast<std::int64_t>(File.size());
    } else {
      if (Palettes[K].Entries != 0)
        Bitmap.SetPalette(ToPalette(Chosen));
      else if (Bitmap.Palette() != (Eight ? Grey8 : Grey4))
        Bitmap.SetPalette(Eight ? Grey8 : Grey4);
      ClaimOutputPath(Name);
      Bitmap.SaveToFile(Name);
      Written = static_cast<std::int64_t>(Bitmap.FileSize());
    }
    if (Work) Run.Carry->FilesWithCarriedWork.insert(Name);
    Run.Results.AddLogLine(Name);
    Run.NoteFileWritten(Written);
    Run.ReportProgress(Percent(K + 1, Header.ImageCount));
    if (StoppedInside(Run, Files, Path)) return;
  }
  WriteColoursFile(ColoursPath, Coloured);
}

TPreparedRecord PrepareListImage(const std::string& ListPath, std::uint32_t Image,
                                 const std::string& PicturePath) {
  TStringList List;
  List.LoadFromFile(ListPath);
  const std::string PackPath = List.Get(0);
  TFileStream Pack(PackPath, fmOpenRead);
  const TImagePackHeader Header = ReadPackHeader(Pack, PackPath);
  if (Image >= Header.ImageCount)
    throw EFormatError(ListPath + ": image " + IntToHex(Image, 4) +
                       " does not exist (the pack holds " + std::to_string(Header.ImageCount) +
                       " images)");
  const std::vector<std::size_t> RowSizes = ReadImageRowSizes(List, Header.ImageCount, ListPath);
  std::int64_t Offset = Header.ImageOffset;
  for (std::uint32_t K = 0; K < Image; ++K)
    Offset += static_cast<std::int64_t>(RowSizes[K] * ImageRows);
  std::vector<std::uint8_t> Current(RowSizes[Image] * ImageRows, 0);
  if (Offset < Pack.Size()) {
    Pack.Seek(Offset);
    Pack.Read(Current.data(), Current.size());
  }
  std::map<std::string, std::map<std::string, std::vector<TRGB>>> ColourFiles;
  TFileStream File(PicturePath, fmOpenRead);
  return PrepareImageRecord(PicturePath, File, RowSizes[Image], Current,
                            FindImageColours(PicturePath, ColourFiles));
}

std::string PackPathOfList(const std::string& ListPath) {
  TStringList List;
  List.LoadFromFile(ListPath);
  RefuseMissingRelativePath(List.Get(0), "a list");
  return List.Get(0);
}

// Insertion plans the whole block before anything is written: every record's new bytes are
// prepared (a picture that cannot be read ends the block with the pack untouched), and each
// record gets its verdict. The pack is only read here.
TBlockPlan PlanImageList(THandlerContext Run, const std::string& ListPath,
                         const TStringList& LogLines, int Index,
                         const std::function<void(TPlannedRecord&)>& Planned) {
  TStringList List;
  List.LoadFromFile(ListPath);
  const std::string PackPath = List.Get(0);
  RefuseMissingRelativePath(PackPath, "a list");
  TFileStream Pack(PackPath, fmOpenRead);
  const TImagePackHeader Header = ReadPackHeader(Pack, PackPath);
  std::vector<std::string> Notes;
  const std::vector<std::size_t> RowSizes =
      ReadImageRowSizes(List, Header.ImageCount, ListPath, &Notes);
  for (const std::string& Note : Notes) Run.AddResult(Note);
  const std::int64_t PackSize = Pack.Size();

  TBlockPlan Plan;
  Plan.Kind = TBlockPlan::bkImages;
  Plan.Source = ListPath;
  Plan.Target = PackPath;
  Plan.Records.reserve(Header.ImageCount);
  std::map<std::string, std::map<std::string, std::vector<TRGB>>> ColourFiles;
  std::vector<std::uint8_t> Current;
  std::int64_t Start = Header.ImageOffset;
  if (Header.ImageCount != 0) Run.ReportProgress(0);
  for (std::uint32_t K = 0; K < Header.ImageCount; ++K) {
    if (Planned && K != 0) Planned(Plan.Records.back());
    const std::size_t RowSize = RowSizes[K];
    const std::size_t RecordSize = RowSize * ImageRows;
    TPlannedRecord& Record = Plan.Records.emplace_back();
    Record.Image = K;
    Record.Offset = Start;
    Start += static_cast<std::int64_t>(RecordSize);
    const std::string& Entry = LogLines.Get(static_cast<long long>(Index) + K);
    Run.ReportProgress(Percent(K + 1, Header.ImageCount));
    Record.Name = ExtractFileName(Entry);
    auto Refuse = [&](const std::string& Line) {
      Record.Lines.push_back(Line);
      ++Record.Refusals;
      Record.Verdict = vdRefused;
    };
    // The usual picture, there under its own name, is opened at once and never looked for:
    // only one that does not open is looked for by name (missing, the other of .bmp/.png, or
    // there but unreadable, which fails again below with its own error).
    std::optional<TFileStream> File;
    try {
      File.emplace(Entry, fmOpenRead);
    } catch (const EFOpenError&) {
    }
    std::string Picture = File ? Entry : ExistingPictureFile(Entry);
    if (Picture.empty()) continue;  // not edited, or removed: the record stays
    // The pack's size never changes: a record that runs past its end is not written.
    if (Start > PackSize) {
      Refuse(Record.Name + ": image record " + std::to_string(K) +
             " does not lie wholly inside the pack, left unchanged");
      continue;
    }
    Record.EditedPath = std::move(Picture);
    Current.resize(RecordSize);
    Pack.Seek(Record.Offset);
    Pack.ReadBuffer(Current.data(), RecordSize);
    if (!File) File.emplace(Record.EditedPath, fmOpenRead);
    TPreparedRecord Prepared =
        PrepareImageRecord(Entry, *File, RowSize, Current, FindImageColours(Entry, ColourFiles));
    if (Prepared.Refused) {
      for (const std::string& Line : Prepared.Results) Refuse(Line);
      continue;
    }
    Record.Lines = std::move(Prepared.Results);
    if (!Prepared.Write) {
      Record.Quiet = true;
      continue;
    }
    // The common case, an unedited picture, needs no fingerprint.
    if (Prepared.Bytes == Current) {
      Record.Verdict = vdUnchanged;
      continue;
    }
    Record.Verdict = vdChanged;
    for (std::size_t Row = 0; Row < ImageRows; ++Row)
      Record.RowsDiffering += std::memcmp(Prepared.Bytes.data() + Row * RowSize,
                                          Current.data() + Row * RowSize, RowSize) != 0;
    Record.Old.swap(Current);  // the next record is read into a buffer of its own
    Record.New = std::move(Prepared.Bytes);
  }
  if (Planned && !Plan.Records.empty()) Planned(Plan.Records.back());
  return Plan;
}
