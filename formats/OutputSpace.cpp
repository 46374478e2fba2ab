/*
 * Checks, before an extraction writes anything, that its estimated bytes and files fit the output
 * directory's free space with a margin left over, and formats the sizes and counts its error
 * message shows. CheckOutputFits takes both margins from the volume totals through ByteMargin and
 * FileMargin, and skips the check when FreeSpaceOf returns false. ClaimOutputPath throws when
 * RemoveUnlessRegular fails for a path.
 */
#include "formats/OutputSpace.h"

#include <algorithm>
#include <cstdio>

#include "platform/Errors.h"
#include "platform/SafeRead.h"
#include "platform/Files.h"
#include "platform/Text.h"

// One percent of the volume, capped at 64,000,000 bytes: a total of 1,000,000,000 keeps
// 10,000,000.
std::uint64_t ByteMargin(std::uint64_t TotalBytes) {
  return std::min<std::uint64_t>(TotalBytes / 100, 64ULL * 1000 * 1000);
}

std::uint64_t FileMargin(std::uint64_t TotalFiles) {
  return std::min<std::uint64_t>(TotalFiles / 100, 65536);
}

// Decimal units: 1,234,567 bytes is 1234.6 KB, which is past 999.95, so it shows as 1.2 MB.
std::string ShownSize(std::uint64_t Bytes) {
  if (Bytes < 1000) return Counted(static_cast<long long>(Bytes), "byte", "bytes");
  static const char* const Units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double Value = static_cast<double>(Bytes) / 1000;
  int Unit = 0;
  // 999.95 and more would show as "1000.0": the next unit says it better.
  while (Value >= 999.95 && Unit < 5) {
    Value /= 1000;
    ++Unit;
  }
  char Text[32];
  std::snprintf(Text, sizeof Text, "%.1f %s", Value, Units[Unit]);
  return Text;
}

std::string ShownCount(std::uint64_t Count) {
  std::string Digits = std::to_string(Count);
  // Inserting from the right keeps the earlier positions valid: 1234567 takes a comma at 4, then
  // at 1, giving 1,234,567.
  for (int I = static_cast<int>(Digits.size()) - 3; I > 0; I -= 3)
    Digits.insert(static_cast<std::size_t>(I), 1, ',');
  return Digits;
}

void CheckOutputFits(const std::string& Source, const std::string& OutputDir,
                     const TOutputEstimate& Estimate) {
  TFreeSpace Free;
  if (!FreeSpaceOf(OutputDir, Free)) return;
  const std::uint64_t KeptBytes = ByteMargin(Free.TotalBytes);
  // A TotalFiles of 0 keeps no file margin and leaves the file counts out of the message.
  const std::uint64_t KeptFiles = Free.TotalFiles == 0 ? 0 : FileMargin(Free.TotalFiles);
  // Each estimate is compared before subtracting, so the unsigned difference cannot wrap.
  const bool BytesFit = Estimate.Bytes <= Free.Bytes && Free.Bytes - Estimate.Bytes >= KeptBytes;
  const bool FilesFit = Estimate.Files <= Free.Files && Free.Files - Estimate.Files >= KeptFiles;
  if (BytesFit && FilesFit) return;
  std::string Message =
      Source + ": extraction would write " +
      (Estimate.Files == 1 ? std::string("1 file") : ShownCount(Estimate.Files) + " files") + " (" +
      ShownSize(Estimate.Bytes) + ") into " + OutputDir + ", which has " + ShownSize(Free.Bytes);
  if (Free.TotalFiles != 0) Message += " and " + ShownCount(Free.Files) + " files";
  Message += " free";
  // Within the free space, but not within what is kept free of it: say what is kept.
  if (Estimate.Bytes <= Free.Bytes && Estimate.Files <= Free.Files) {
    Message += ", of which " + ShownSize(KeptBytes);
    if (Free.TotalFiles != 0) Message += " and " + ShownCount(KeptFiles) + " files";
    Message += " are kept free";
  }
  throw EFormatError(Message + "; nothing was written");
}

void ClaimOutputPath(const std::string& Path) {
  if (!RemoveUnlessRegular(Path))
    throw EFCreateError(Path, "a link, FIFO or device stands there and cannot be removed");
}
