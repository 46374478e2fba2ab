#include "platform/LineReader.h"

#include <cstring>

namespace {
constexpr std::size_t ReaderBufferSize = 1 << 20;
}

TLineReader::TLineReader(const std::string& Path)
    : FilePath(Path), Owned(std::make_unique<TFileStream>(Path, fmOpenRead)), Source(Owned.get()) {
  Buffer.resize(ReaderBufferSize);
}

TLineReader::TLineReader(TStream& Source) : Source(&Source) { Buffer.resize(ReaderBufferSize); }

// Refills the buffer after the bytes already used; false when the file has no more.
bool TLineReader::Fill() {
  if (AtEnd) return false;
  Start = 0;
  End = Source->Read(Buffer.data(), Buffer.size());
  if (End == 0) AtEnd = true;
  return End > 0;
}

bool TLineReader::Next(std::string& Line) {
  Line.clear();
  if (Start == End && !Fill()) return false;
  for (;;) {
    const char* Begin = Buffer.data() + Start;
    const char* Stop = Begin;
    const char* Limit = Buffer.data() + End;
    while (Stop < Limit && *Stop != '\n' && *Stop != '\r') ++Stop;
    Line.append(Begin, Stop);
    if (Stop < Limit) {
      char Ending = *Stop;
      Start = static_cast<std::size_t>(Stop - Buffer.data()) + 1;
      CrLf = false;
      if (Ending == '\r') {
        // The LF of a CR LF may open the next buffer.
        if ((Start < End || Fill()) && Buffer[Start] == '\n') {
          ++Start;
          CrLf = true;
        }
      }
      ++Lines;
      return true;
    }
    // The line goes on past the buffer, or the file ends without a line end.
    Start = End;
    if (!Fill()) {
      CrLf = false;
      ++Lines;
      return true;
    }
  }
}
