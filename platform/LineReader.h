#pragma once
// Reads a text file one line at a time with the string list's line rules (a line ends at
// CR LF, LF alone or CR alone; a final line without a line end is a line; every byte, NUL
// included, is kept), holding only a fixed buffer however large the file is.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Streams.h"

class TLineReader {
 public:
  // Opens Path for reading. Throws EFOpenError with the path.
  explicit TLineReader(const std::string& Path);
  // Reads from Source, which must outlive the reader.
  explicit TLineReader(TStream& Source);

  // The next line into Line (without its line end); false at the end of the file.
  bool Next(std::string& Line);
  // Lines read so far: the 1-based number of the line Next gave last.
  std::int64_t LineNumber() const { return Lines; }
  // True when the line Next gave last ended with CR LF (false for LF, CR or no line end).
  bool EndedWithCrLf() const { return CrLf; }
  const std::string& Path() const { return FilePath; }

 private:
  bool Fill();
  std::string FilePath;
  std::unique_ptr<TFileStream> Owned;
  TStream* Source;
  std::vector<char> Buffer;
  std::size_t Start = 0, End = 0;
  bool AtEnd = false;
  std::int64_t Lines = 0;
  bool CrLf = false;
};
