#pragma once
// Byte streams: files and memory, with the platform's read and write rules.
// Read returns what it could; ReadBuffer throws EReadError when the stream runs short.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to Count bytes; returns how many were read (0 at the end).
  virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
  // Writes Count bytes or throws EWriteError (a file's names the file and why).
  virtual void Write(const void* Buffer, std::size_t Count) = 0;
  virtual std::int64_t Position() const = 0;
  // Moves to an absolute position; a negative one throws EReadError.
  virtual void Seek(std::int64_t Position) = 0;
  virtual std::int64_t Size() const = 0;

  // Reads exactly Count bytes or throws EReadError.
  void ReadBuffer(void* Buffer, std::size_t Count);
  void WriteBuffer(const void* Buffer, std::size_t Count) { Write(Buffer, Count); }
  // Copies Count bytes from Source at its position; throws EReadError when it runs short.
  void CopyFrom(TStream& Source, std::size_t Count);
  std::uint32_t ReadUInt32();
  std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
};

// How a file stream opens its file.
enum TFileMode {
  fmOpenRead,                // existing file, reading only
  fmOpenReadWrite,           // existing file, reading and writing in place
  fmOpenReadWriteExclusive,  // as fmOpenReadWrite, and no other exclusive open succeeds meanwhile
};

// A stream on an existing regular file. Throws EFOpenError with the path when the file cannot
// be opened, with the reason when it is not a regular file (FIFO, device, directory) or, for
// fmOpenReadWriteExclusive, when another run holds it ("...: it is in use by another run").
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& Path, TFileMode Mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::size_t Read(void* Buffer, std::size_t Count) override;
  void Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return Pos; }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() const override;
  const std::string& Path() const { return FilePath; }
  // Flushes what was written to the disk. Throws EWriteError, naming the file and why, when the
  // disk refuses it.
  void Sync();

 private:
  std::string FilePath;
  int Fd = -1;
  std::int64_t Pos = 0;
};

// A growable block of memory read and written as a stream.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> Bytes) : Data(std::move(Bytes)) {}

  std::size_t Read(void* Buffer, std::size_t Count) override;
  void Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return Pos; }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() const override { return static_cast<std::int64_t>(Data.size()); }

  void Clear() {
    Data.clear();
    Pos = 0;
  }
  void SetSize(std::size_t NewSize) {
    Data.resize(NewSize);
    if (Pos > Size()) Pos = Size();
  }
  std::uint8_t* Memory() { return Data.data(); }
  const std::uint8_t* Memory() const { return Data.data(); }
  const std::vector<std::uint8_t>& Bytes() const { return Data; }
  // Writes the whole content to Path through a temporary file (see TFileWriter).
  void SaveToFile(const std::string& Path) const;

 private:
  std::vector<std::uint8_t> Data;
  std::int64_t Pos = 0;
};

// Writes a whole file safely: the bytes go to a temporary file beside the target, which is
// renamed over the target by Commit. Until then the old file stands untouched; a writer
// destroyed without Commit removes its temporary file. An existing target keeps its
// permission bits; a target that is a symbolic link keeps the link, and the file it leads to
// is the one replaced; a target with several hard links is rewritten in place, so that every
// name sees the new content. A target that already holds exactly the bytes written (and that
// Sync was not asked for) is left untouched, time stamps included. Throws EFCreateError with the
// target's path when the target is read-only or not a regular file ("Cannot create file %s: it is
// read-only"), or when the temporary file cannot be made, written or renamed; a write the disk
// refuses says why ("Cannot create file %s: No space left on device") and removes the temporary
// file first, so that whatever follows (a rollback) has the space it held. Temporary files are
// named and recorded as platform/TempFiles.h says; stale ones of dead processes in the target's
// directory are removed first.
class TFileWriter : public TStream {
 public:
  explicit TFileWriter(std::string Path);
  ~TFileWriter() override;
  TFileWriter(const TFileWriter&) = delete;
  TFileWriter& operator=(const TFileWriter&) = delete;

  std::size_t Read(void*, std::size_t) override { return 0; }
  void Write(const void* Buffer, std::size_t Count) override;
  std::int64_t Position() const override { return Written; }
  void Seek(std::int64_t Position) override;
  std::int64_t Size() const override { return Written; }
  void Commit();
  // Gives the new content up: the temporary file is closed and removed at once, and the target
  // stays as it was. Commit and Write then throw EFCreateError. Does nothing after Commit.
  void Discard();
  // Flushes the temporary file's bytes to the disk before Commit, for a replacement that must
  // survive a crash. Throws EFCreateError with the target's path.
  void Sync();
  const std::string& Path() const { return Target; }
  // Where the new content is being written until Commit.
  const std::string& TemporaryPath() const { return TempPath; }
  // Takes what another writer put into TemporaryPath by its name (a library that writes only
  // to a named file), instead of anything written through this one, as the whole new content;
  // Commit then goes on as usual. Throws EFCreateError with the target's path.
  void TakeWrittenFile();

 private:
  void Flush();
  // Discards the temporary file and throws EFCreateError with the target and the reason Error
  // (an errno value).
  [[noreturn]] void FailWrite(int Error);
  void CopyIntoDestination();
  std::string Target;
  std::string Destination;  // Target, or the file a link at Target leads to
  std::string TempPath;
  int Fd = -1;
  std::vector<std::uint8_t> Pending;
  std::int64_t Written = 0;
  bool Committed = false;
  bool Discarded = false;
  // True when the whole content is still in Pending and the destination holds exactly it.
  bool DestinationHoldsPending() const;
  int Slot = -1;                   // in the table of live temporary files
  std::uint64_t Links = 0;         // names of the file replaced (0 for a new file)
  std::int64_t ExistingSize = -1;  // size of the file replaced (-1 for a new file)
  bool Synced = false;
  bool TakenWritten = false;  // the content was written by name, not through Pending
};

// Reads a whole file. Throws EFOpenError with the path.
std::string ReadWholeFile(const std::string& Path);
// Replaces a whole file through a temporary file (see TFileWriter). Throws EFCreateError with
// the path.
void WriteWholeFile(const std::string& Path, std::string_view Bytes);
