// What the platform's file paths do with inputs that are not plain files, with files in use,
// read-only or linked, and with the temporary files they leave behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "app/core/Replay.h"
#include "components/Targa.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "platform/TempFiles.h"
#include "tests/support/TestSupport.h"

namespace {

std::string ErrorOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const std::exception& Error) {
    return Error.what();
  }
  return "(no error)";
}

// A pid that certainly belongs to no process: a child that has already been reaped.
long DeadPid() {
  pid_t Child = ::fork();
  if (Child == 0) ::_exit(0);
  ::waitpid(Child, nullptr, 0);
  return static_cast<long>(Child);
}

TEST(FileSafety, EveryReaderRefusesWhatIsNotARegularFileAtOnce) {
  TTempDir Dir;
  const std::string Fifo = Dir.Path("fifo");
  ASSERT_EQ(::mkfifo(Fifo.c_str(), 0600), 0);
  TNullRunView View;
  TRunContext Run(View);
  // Each reader of outside input; a FIFO would block them forever, /dev/zero never end.
  const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> Readers = {
      {"stream", [](const std::string& P) { TFileStream S(P, fmOpenRead); }},
      {"exclusive stream",
       [](const std::string& P) { TFileStream S(P, fmOpenReadWriteExclusive); }},
      {"string list", [](const std::string& P) { TStringList().LoadFromFile(P); }},
      {"whole file", [](const std::string& P) { ReadWholeFile(P); }},
      {"bitmap", [](const std::string& P) { TBitmap().LoadFromFile(P); }},
      {"targa", [](const std::string& P) { TTarga(nullptr).LoadFromFile(P); }},
      {"result log", [&Run](const std::string& P) { ReplayLog(Run, P); }},
  };
  for (const std::string& Path : {Fifo, std::string("/dev/zero"), Dir.Path()}) {
    for (const auto& [Name, Read] : Readers) {
      EXPECT_EQ(ErrorOf([&] { Read(Path); }),
                "Cannot open file " + Path + ": it is not a regular file")
          << Name << " on " << Path;
    }
  }
}

TEST(FileSafety, ASourceHeldByAnotherRunIsSaidToBeInUse) {
  TTempDir Dir;
  const std::string List = Dir.Path("menu.irl");
  WriteFile(List, "menu.pak\r\n");
  WriteFile(Dir.Path("x.log"), "#Format: IRL\r\n#Source: " + List + "\r\n");
  TFileStream Held(List, fmOpenReadWriteExclusive);  // the other replay
  TNullRunView View;
  TRunContext Run(View);
  EXPECT_EQ(ErrorOf([&] { ReplayLog(Run, Dir.Path("x.log")); }),
            "Cannot open file " + List + ": it is in use by another run");
}

TEST(FileSafety, AReadOnlyFileIsNotReplaced) {
  TTempDir Dir;
  const std::string Path = Dir.Path("trans.txt");
  WriteFile(Path, "old\r\n");
  ::chmod(Path.c_str(), 0444);
  TStringList Lines;
  Lines.Add("new");
  EXPECT_EQ(ErrorOf([&] { Lines.SaveToFile(Path); }),
            "Cannot create file " + Path + ": it is read-only");
  ::chmod(Path.c_str(), 0644);
  EXPECT_EQ(ReadFile(Path), "old\r\n");
  EXPECT_EQ(ErrorOf([&] { Lines.SaveToFile(Dir.Path()); }),
            "Cannot create file " + Dir.Path() + ": it is not a regular file");
  // Nor written in place (a pack), whoever runs the program; reading it is fine.
  ::chmod(Path.c_str(), 0444);
  EXPECT_EQ(ErrorOf([&] { TFileStream Pack(Path, fmOpenReadWriteExclusive); }),
            "Cannot open file " + Path + ": it is read-only");
  EXPECT_EQ(ErrorOf([&] { TFileStream Pack(Path, fmOpenRead); }), "(no error)");
  ::chmod(Path.c_str(), 0644);
}

TEST(FileSafety, AFileWithSeveralNamesIsUpdatedInPlace) {
  TTempDir Dir;
  const std::string Path = Dir.Path("trans.txt"), Other = Dir.Path("copy.txt");
  WriteFile(Path, "a much longer old text\r\n");
  ASSERT_EQ(::link(Path.c_str(), Other.c_str()), 0);
  struct stat Before;
  ::stat(Path.c_str(), &Before);
  WriteWholeFile(Path, "new\r\n");
  struct stat After;
  ::stat(Path.c_str(), &After);
  EXPECT_EQ(After.st_ino, Before.st_ino);
  EXPECT_EQ(After.st_nlink, 2u);
  EXPECT_EQ(ReadFile(Other), "new\r\n");
  // Nothing of ours is left beside it.
  std::size_t Files = 0;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) {
    (void)Entry;
    ++Files;
  }
  EXPECT_EQ(Files, 2u);
}

// A file is replaced by a new one (another inode) unless it already holds the very bytes;
// then it stays as it was, unless the writer was asked to Sync. The mode of what it replaces
// is kept, a new file gets 0666 less the umask, and nothing of ours is left beside it.
TEST(FileSafety, AReplacementIsRenamedInUnlessTheContentIsTheSame) {
  TTempDir Dir;
  const std::string Path = Dir.Path("menu_0000.bmp");
  const mode_t Mask = ::umask(022);
  struct TCase {
    const char* Name;
    const char* Old;  // nullptr: no file yet
    mode_t OldMode;
    const char* New;
    bool Sync;
    bool SameInode;
    mode_t Mode;
  };
  const TCase Cases[] = {
      {"new file", nullptr, 0, "abc", false, false, 0644},
      {"other bytes", "abc", 0640, "abd", false, false, 0640},
      {"longer", "abc", 0600, "abcd", false, false, 0600},
      {"same bytes", "abc", 0604, "abc", false, true, 0604},
      {"same bytes, synced", "abc", 0660, "abc", true, false, 0660},
      {"empty over empty", "", 0644, "", false, true, 0644},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::filesystem::remove(Path);
    struct stat Before = {};
    if (Case.Old) {
      WriteFile(Path, Case.Old);
      ::chmod(Path.c_str(), Case.OldMode);
      ::stat(Path.c_str(), &Before);
    }
    {
      TFileWriter Writer(Path);
      Writer.Write(Case.New, std::strlen(Case.New));
      if (Case.Sync) Writer.Sync();
      Writer.Commit();
    }
    struct stat After;
    ASSERT_EQ(::stat(Path.c_str(), &After), 0);
    EXPECT_EQ(ReadFile(Path), Case.New);
    if (Case.Old) {
      EXPECT_EQ(After.st_ino == Before.st_ino, Case.SameInode);
    }
    EXPECT_EQ(After.st_mode & 07777, Case.Mode);
    std::size_t Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) {
      (void)Entry;
      ++Files;
    }
    EXPECT_EQ(Files, 1u);
  }
  ::umask(Mask);
}

// A library that writes only by name fills the writer's temporary file itself; the writer
// takes that file as the new content, whatever went through it before, and replaces the
// target as for bytes written through it: renamed in, or left as it was when equal.
TEST(FileSafety, AFileWrittenByNameIsTakenAsTheNewContent) {
  TTempDir Dir;
  const std::string Path = Dir.Path("complete.po");
  struct TCase {
    const char* Name;
    const char* Old;      // nullptr: no file yet
    const char* Through;  // written through the writer first
    const char* ByName;
    bool SameInode;
  };
  const TCase Cases[] = {
      {"new file", nullptr, "", "msgid \"\"\n", false},
      {"other bytes", "abc", "", "abd", false},
      {"same bytes", "abc", "", "abc", true},
      {"bytes written through are dropped", "abc", "xyz", "abc", true},
      {"shorter than what was written through", "abcdef", "abcdef", "ab", false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::filesystem::remove(Path);
    struct stat Before = {};
    if (Case.Old) {
      WriteFile(Path, Case.Old);
      ::stat(Path.c_str(), &Before);
    }
    std::int64_t Size = -1;
    {
      TFileWriter Writer(Path);
      Writer.Write(Case.Through, std::strlen(Case.Through));
      std::ofstream(Writer.TemporaryPath(), std::ios::binary | std::ios::trunc) << Case.ByName;
      Writer.TakeWrittenFile();
      Writer.Commit();
      Size = Writer.Size();
    }
    EXPECT_EQ(Size, static_cast<std::int64_t>(std::strlen(Case.ByName)));
    struct stat After;
    ASSERT_EQ(::stat(Path.c_str(), &After), 0);
    EXPECT_EQ(ReadFile(Path), Case.ByName);
    if (Case.Old) {
      EXPECT_EQ(After.st_ino == Before.st_ino, Case.SameInode);
    }
    std::size_t Files = 0;
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) {
      (void)Entry;
      ++Files;
    }
    EXPECT_EQ(Files, 1u);
  }
}

TEST(FileSafety, TemporaryFilesCarryThePidAndStaleOnesAreRemoved) {
  struct TCase {
    std::string Name;
    bool Ours;
  };
  const std::string Dead = std::to_string(DeadPid());
  const std::string Self = std::to_string(static_cast<long>(::getpid()));
  const std::vector<TCase> Cases = {
      {".menu_043E.bmp.brindle-" + Dead + "-a8ZkQ2", true},
      {".trans.txt.brindle-" + Dead + "-MmuvUH", true},
      {".trans.txt.brindle-" + Self + "-MmuvUH", true},  // this process: still being written
      {".trans.txt.brindle-1-MmuvUH", true},             // a live process
      {".trans.txt.MmuvUH", false},                      // not named by us
      {"menu.brindle-" + Dead + "-a8ZkQ2", false},       // not hidden
      {".x.brindle-" + Dead + "-short", false},
      {".x.brindle--a8ZkQ2", false},
  };
  TTempDir Dir;
  for (const TCase& Case : Cases) {
    long Pid = 0;
    EXPECT_EQ(ParseTemporaryFileName(Case.Name, Pid), Case.Ours) << Case.Name;
    std::ofstream(Dir.Path(Case.Name)) << "x";  // left behind, as by a killed run
  }
  // The first write into the directory removes the two stale files of the dead process.
  WriteFile(Dir.Path("out.txt"), "y");
  EXPECT_FALSE(FileExists(Dir.Path(Cases[0].Name)));
  EXPECT_FALSE(FileExists(Dir.Path(Cases[1].Name)));
  for (std::size_t I = 2; I < Cases.size(); ++I)
    EXPECT_TRUE(FileExists(Dir.Path(Cases[I].Name))) << Cases[I].Name;

  // A writer's own temporary file is named so, and is known to the signal clean-up.
  const std::string Target = Dir.Path("game.pak");
  TFileWriter Writer(Target);
  std::string Temp;
  for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path())) {
    const std::string Name = Entry.path().filename().string();
    if (Name.rfind(".game.pak.brindle-" + Self + "-", 0) == 0) Temp = Entry.path().string();
  }
  ASSERT_FALSE(Temp.empty());
  RemoveTemporaryFiles();
  EXPECT_FALSE(FileExists(Temp));
}

}  // namespace

namespace {
// A write the disk refuses names the file and says why, and the safe writer's temporary file is
// gone as the error leaves it, not only when the writer is destroyed: whatever handles the error
// (a rollback) has the space back. The file-size limit stands in for a full disk; it belongs to
// the whole process, so a child runs the writes.
TEST(FileSafety, ARefusedWriteNamesTheFileAndLeavesNoTemporaryFile) {
  TTempDir Dir;
  const std::string Pack = Dir.Path("menu.pak"), Replaced = Dir.Path("new.bin");
  WriteFile(Pack, "header");
  std::filesystem::resize_file(Pack, 2 << 20);
  int Pipe[2];
  ASSERT_EQ(::pipe(Pipe), 0);
  const pid_t Child = ::fork();
  if (Child == 0) {
    ::close(Pipe[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit Limit = {1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &Limit);
    std::string Report;
    Report += ErrorOf([&] {
      TFileStream Stream(Pack, fmOpenReadWrite);
      Stream.Seek(3 << 19);
      Stream.WriteBuffer("record", 6);
    });
    Report += "\n";
    TFileWriter Writer(Replaced);
    const std::string Chunk(1 << 16, 'x');
    Report += ErrorOf([&] {
      for (int I = 0; I < 48; ++I) Writer.Write(Chunk.data(), Chunk.size());
    });
    Report += "\n";
    for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
      Report += Entry.path().filename().string() + " ";
    ::write(Pipe[1], Report.data(), Report.size());
    ::_exit(0);
  }
  ::close(Pipe[1]);
  std::string Report;
  char Buffer[4096];
  for (ssize_t N; (N = ::read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
    Report.append(Buffer, static_cast<std::size_t>(N));
  ::close(Pipe[0]);
  ::waitpid(Child, nullptr, 0);
  EXPECT_EQ(Report, "Cannot write file " + Pack + ": File too large\nCannot create file " +
                        Replaced + ": File too large\nmenu.pak ");
}
}  // namespace
