// Safe replays: the whole-block check, the dry run, conflicts between blocks, the undo journal
// with its recovery after a killed replay, a full disk, and undo.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "app/core/ExtractionBase.h"
#include "app/core/Applier.h"
#include "app/core/BatchRun.h"
#include "app/core/Replay.h"
#include "app/core/ReplaySession.h"
#include "formats/FormatHandlers.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/Journal.h"
#include "platform/Paths.h"
#include "platform/Streams.h"
#include "platform/StringList.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using TSnapshot = std::map<std::string, std::string>;

// A game of one image pack (list "menu.irl", pack "menu.pak") and one item comparator
// ("game.itm" over "ref.txt" and "trans.txt"), extracted into "out" with one result log.
class ReplaySafety : public ::testing::Test {
 protected:
  void SetUp() override {
    Game = Temp.Path("game");
    Out = Temp.Path("out");
    ForceDirectories(Game);
    ForceDirectories(Out);
    Run.OutputDir = Out;
  }
  void TearDown() override {
    SetGameWriteHook(nullptr);
    SetRollBackHook(nullptr);
  }

  std::string G(const std::string& Name) const { return Game + "/" + Name; }
  std::string O(const std::string& Name) const { return Out + "/" + Name; }

  // Writes the game files: Depths gives one image per character; the texts have Lines lines.
  void MakeGame(const std::string& Depths = "848", int Lines = 6) {
    std::mt19937 Random(7);
    std::string Pack(32, '\0');
    Pack[8] = static_cast<char>(Depths.size());
    Pack[24] = 32;
    for (char D : Depths)
      for (int I = 0; I < (D == '8' ? 65536 : 32768); ++I)
        Pack.push_back(static_cast<char>(Random()));
    WriteFile(G("menu.pak"), Pack);
    std::string List = G("menu.pak") + "\r\n";
    for (char D : Depths) List += std::string(1, D) + "\r\n";
    WriteFile(G("menu.irl"), List);
    std::string Ref = ";comment\r\n", Trans = "x\r\n";
    for (int I = 0; I < Lines; ++I) {
      Ref += "ref " + std::to_string(I) + "\r\n";
      Trans += "tr " + std::to_string(I) + "\r\n";
    }
    WriteFile(G("ref.txt"), Ref);
    WriteFile(G("trans.txt"), Trans);
    WriteFile(G("game.itm"), G("ref.txt") + "\r\n" + G("trans.txt") + "\r\n");
  }

  // Extracts the sources (each given as format and path) into "out" as one log, "result.log".
  void Extract(const std::vector<std::pair<TSourceFormat, std::string>>& Sources) {
    Run.BeginRun();
    Run.ResultList.Clear();
    for (const auto& [Format, Path] : Sources) {
      Run.ResultList.Add(std::string("#Format: ") + (Format == sfImageList ? "IRL" : "ITM"));
      Run.ResultList.Add("#Source: " + Path);
      if (Format == sfImageList)
        ExtractImageList(Run, Path);
      else
        ExtractItemComparator(Run, Path);
    }
    Log = O("result.log");
    Run.ResultList.SaveToFile(Log);
    TExtractionBase Base;
    Base.WrittenIn = Out;
    for (const auto& [Format, Path] : Sources) Base.Blocks.push_back(ReadBlockBase(Format, Path));
    SaveExtractionBase(Log, Base);
  }
  void ExtractBoth() { Extract({{sfImageList, G("menu.irl")}, {sfItemComparator, G("game.itm")}}); }

  void Replay(bool DryRun = false) {
    View.Results.clear();
    Run.Results.clear();
    Run.Options.DryRun = DryRun;
    Run.BeginRun();
    ReplayLog(Run, Log);
  }
  bool Undo() {
    View.Results.clear();
    Run.Options.DryRun = false;
    return UndoLog(Run, Log);
  }

  // Changes Rows rows of a bitmap, each row's first byte by Delta.
  static void EditImage(const std::string& Path, int Rows, int Delta = 1) {
    TBitmap B;
    B.LoadFromFile(Path);
    for (int R = 0; R < Rows; ++R)
      B.ScanLine(R)[0] = static_cast<std::uint8_t>(B.ScanLine(R)[0] + Delta);
    B.SaveToFile(Path);
  }
  // Puts Text as the translation of pair Pair of a pair file.
  static void EditPair(const std::string& Path, int Pair, const std::string& Text) {
    TStringList Lines;
    Lines.LoadFromFile(Path);
    Lines.Put(2 * Pair + 1, Text);
    Lines.SaveToFile(Path);
  }

  // Runs Step in a child process that Set's hook kills with SIGKILL just before its KillAt-th
  // write into a file; returns the child's process id, or -1 when it was not killed there.
  static pid_t KilledBeforeWrite(
      int KillAt, const std::function<void(std::function<void(const std::string&)>)>& Set,
      const std::function<void()>& Step) {
    std::fflush(nullptr);
    const pid_t Child = ::fork();
    if (Child == 0) {
      int Writes = 0;
      Set([&](const std::string&) {
        if (++Writes == KillAt) ::raise(SIGKILL);
      });
      Step();
      ::_exit(0);
    }
    if (Child < 0) return -1;
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    return WIFSIGNALED(Status) && WTERMSIG(Status) == SIGKILL ? Child : -1;
  }

  TSnapshot Snapshot() const {
    TSnapshot S;
    for (const auto& Entry : fs::directory_iterator(Game))
      S[Entry.path().filename().string()] = ReadFile(Entry.path().string());
    return S;
  }
  // The snapshot's differing file names, for a readable failure.
  static std::string Diff(const TSnapshot& A, const TSnapshot& B) {
    std::string Out;
    for (const auto& [Name, Bytes] : A)
      if (!B.count(Name) || B.at(Name) != Bytes) Out += Name + " ";
    for (const auto& [Name, Bytes] : B)
      if (!A.count(Name)) Out += "+" + Name + " ";
    return Out;
  }

  TTempDir Temp;
  std::string Game, Out, Log;
  TRecordingView View;
  TRunContext Run{View};
};

bool Has(const std::vector<std::string>& Lines, const std::string& Part) {
  for (const std::string& L : Lines)
    if (L.find(Part) != std::string::npos) return true;
  return false;
}

std::string Joined(const std::vector<std::string>& Lines) {
  std::string Out;
  for (const std::string& L : Lines) Out += L + "\n";
  return Out;
}

}  // namespace

TEST_F(ReplaySafety, UneditedReplayWritesNothing) {
  MakeGame();
  ExtractBoth();
  const TSnapshot Before = Snapshot();
  Replay();
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_EQ(Run.BytesExtracted, 0);
  EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsNone)
      << "a replay that changes nothing journals nothing";
}

TEST_F(ReplaySafety, AnUnreadablePictureLeavesTheWholePackUntouched) {
  MakeGame();
  ExtractBoth();
  EditImage(O("menu_0000.bmp"), 5);
  WriteFile(O("menu_0002.bmp"), "not a picture");
  const TSnapshot Before = Snapshot();
  EXPECT_THROW(Replay(), EInvalidGraphic);
  EXPECT_EQ(Diff(Before, Snapshot()), "");
}

TEST_F(ReplaySafety, DryRunReportsEveryBlockAndWritesNothing) {
  MakeGame("8484");
  ExtractBoth();
  EditImage(O("menu_0000.bmp"), 3);
  fs::remove(O("menu_0001.bmp"));
  TBitmap Deep;  // a 24-bit picture with a colour its grey table lacks
  Deep.SetPixelFormat(pf24bit);
  Deep.SetSize(256, 256);
  Deep.ScanLine(0)[2] = 0xFF;  // top-left pixel pure red
  Deep.SaveToFile(O("menu_0002.bmp"));
  EditPair(O("complete.txt"), 1, "new 1");
  EditPair(O("complete.txt"), 4, "new 4");
  const TSnapshot Before = Snapshot();

  Replay(true);
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_FALSE(fs::exists(JournalPathFor(Log)));
  const std::vector<std::string> Expected = {
      G("menu.irl") + ": would write " + G("menu.pak") +
          " (1 changed, 1 unchanged, 1 missing, 1 refused)",
      "  menu_0000.bmp: changed (3 rows differ)",
      "  menu_0001.bmp: missing",
      "  menu_0002.bmp: 1 pixel has a colour outside its palette (first at x 0, "
      "y 0: #FF0000); left unchanged; save it as an indexed picture with 256 colours, or in the "
      "colours of its palette",
      "  menu_0003.bmp: unchanged",
      G("game.itm") + ": would write " + G("trans.txt") + " (2 translation lines would change)",
      "  line 3: \"tr 1\" -> \"new 1\"",
      "  line 6: \"tr 4\" -> \"new 4\"",
      O("complete.txt") + ": the checks found 0 errors and 0 warnings",
      "Check of result.log: 2 blocks; images: 1 changed, 1 unchanged, 1 missing, 1 refused; 2 "
      "translation lines would change; 0 conflicts; 2 files would be written. Nothing was "
      "written.",
      "  would write " + G("menu.pak"),  // by their real paths, every file once
      "  would write " + G("trans.txt"),
      // Then a line per text source: how far its translation has come. The pictures were
      // counted in the block's lines above: no second plan of the pack.
      "Progress of " + G("game.itm") +
          " (complete.txt): 6 text lines; 2 edited since extraction, 0 equal to their "
          "reference, 0 empty, 0 fuzzy; 0 errors, 0 warnings; untranslated: 0 words, 0 "
          "characters",
  };
  EXPECT_EQ(View.Results, Expected) << Joined(View.Results);
  EXPECT_EQ(Run.Refusals, 1);

  // The same replay for real writes exactly what the check announced.
  Replay();
  TSnapshot After = Snapshot();
  EXPECT_EQ(Diff(Before, After), "menu.pak trans.txt ");
  EXPECT_NE(After["trans.txt"].find("new 4\r\n"), std::string::npos);
}

TEST_F(ReplaySafety, DryRunFromTheCommandLineExitsWithOneOnARefusal) {
  MakeGame("8");
  ExtractBoth();
  auto Cli = [&](const std::string& Args) {
    std::string Command = std::string(BRINDLECAST_CLI) + " " + Args + " >/dev/null 2>&1";
    int Status = std::system(Command.c_str());
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
  };
  EditImage(O("menu_0000.bmp"), 1);
  const TSnapshot Before = Snapshot();
  EXPECT_EQ(Cli("replay --dry-run " + Log), 0);
  TBitmap Red;  // a colour that the grey table lacks: refused
  Red.SetPixelFormat(pf24bit);
  Red.SetSize(256, 256);
  Red.ScanLine(0)[2] = 0xFF;
  Red.SaveToFile(O("menu_0000.bmp"));
  EXPECT_EQ(Cli("replay --dry-run " + Log), 1);
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_EQ(Cli("undo " + Log), 0) << "nothing to undo is no failure";
}

// The same list twice in one log, and the same item comparator twice: an unedited copy is no
// edit; two different edits of one place are a conflict that the later one loses.
TEST_F(ReplaySafety, BlocksOfTheSameSourceNeitherUndoNorOverwriteEachOther) {
  MakeGame("88");
  Extract({{sfImageList, G("menu.irl")},
           {sfImageList, G("menu.irl")},
           {sfItemComparator, G("game.itm")},
           {sfItemComparator, G("game.itm")}});
  EditImage(O("menu_0000.bmp"), 4);     // first copy only
  EditImage(O("menu_0001.bmp"), 2, 1);  // both copies, differently
  EditImage(O("menu(2)_0001.bmp"), 2, 9);
  EditPair(O("complete.txt"), 0, "first");
  EditPair(O("complete.txt"), 2, "both A");
  EditPair(O("complete(2).txt"), 2, "both B");
  EditPair(O("complete(2).txt"), 3, "second");

  Replay();
  TBitmap Kept;
  Kept.LoadFromFile(O("menu_0000.bmp"));
  const std::string Pack = ReadFile(G("menu.pak"));
  EXPECT_EQ(static_cast<std::uint8_t>(Pack[32]), Kept.ScanLine(0)[0])
      << "the unedited second copy put the old record back";
  Kept.LoadFromFile(O("menu_0001.bmp"));
  EXPECT_EQ(static_cast<std::uint8_t>(Pack[32 + 65536 + 256]), Kept.ScanLine(1)[0]);
  EXPECT_EQ(ReadFile(G("trans.txt")), "x\r\nfirst\r\ntr 1\r\nboth A\r\nsecond\r\ntr 4\r\ntr 5\r\n");
  EXPECT_TRUE(Has(View.Results,
                  "menu(2)_0001.bmp and menu_0001.bmp are different edits of image "
                  "record 1 of " +
                      G("menu.pak")))
      << Joined(View.Results);
  EXPECT_TRUE(Has(View.Results,
                  "complete(2).txt and complete.txt are different edits of line 4 "
                  "of " +
                      G("trans.txt")))
      << Joined(View.Results);
  EXPECT_EQ(Run.Refusals, 2);
}

TEST_F(ReplaySafety, UndoRestoresExactBytesOnceAndRefusesAfterAForeignChange) {
  MakeGame();
  ExtractBoth();
  const TSnapshot Before = Snapshot();
  EditImage(O("menu_0001.bmp"), 256);
  EditPair(O("complete.txt"), 2, "edited");
  Replay();
  const TSnapshot After = Snapshot();
  ASSERT_EQ(Diff(Before, After), "menu.pak trans.txt ");
  EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsComplete);

  EXPECT_TRUE(Undo());
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_TRUE(Has(View.Results, "Undid the last replay of result.log: 2 files put back"))
      << Joined(View.Results);
  EXPECT_TRUE(Undo()) << "a second undo is harmless";
  EXPECT_EQ(View.Results, std::vector<std::string>{"Nothing to undo for result.log."});
  EXPECT_EQ(Diff(Before, Snapshot()), "");

  // Replayed again, then a record changed by something else: the undo refuses, changing nothing.
  Replay();
  ASSERT_EQ(Diff(After, Snapshot()), "");
  std::string Pack = ReadFile(G("menu.pak"));
  Pack[32 + 65536 + 100] ^= 1;
  WriteFile(G("menu.pak"), Pack);
  const TSnapshot Foreign = Snapshot();
  EXPECT_FALSE(Undo());
  EXPECT_EQ(View.Results, std::vector<std::string>{
                              G("menu.pak") + " was changed since the last replay of result.log; "
                                              "nothing was undone."});
  EXPECT_EQ(Diff(Foreign, Snapshot()), "");
  EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsComplete) << "the undo is still there";
}

// A journal cut at any byte, or with any byte flipped, is never misread: at worst it is
// taken for shorter than it was, and rolling it back writes only bytes it really saved.
// A journal is sealed at every flush. A crash while entries were being appended leaves an
// unsealed tail that may be cut anywhere: the sealed entries before it roll back. A journal
// damaged or cut within what it had sealed was changed afterwards: refused by name, never
// half applied.
TEST_F(ReplaySafety, AJournalCutWhileWritingRollsBackAndOneDamagedAfterwardsIsRefused) {
  MakeGame("8");
  WriteFile(G("file.bin"), std::string(40, 'n'));
  const std::string JournalPath = Temp.Path("j/undo");
  const std::size_t Header = 56, EntrySize = 32 + G("file.bin").size() + 8 + 4;
  {
    TJournal J(JournalPath);
    J.SaveRegion(G("file.bin"), 4, std::vector<std::uint8_t>(8, 'o'), 0);
    J.SaveRegion(G("file.bin"), 20, std::vector<std::uint8_t>(8, 'p'), 0);
    J.Complete();
  }
  const std::string Finished = ReadFile(JournalPath);
  std::vector<TJournalEntry> Entries;
  ASSERT_EQ(ReadJournal(JournalPath, &Entries), jsComplete);
  ASSERT_EQ(Entries.size(), 3u);
  for (std::size_t Cut = 1; Cut < Finished.size(); ++Cut) {
    WriteFile(JournalPath, Finished.substr(0, Cut));
    try {
      ReadJournal(JournalPath, &Entries);
      ADD_FAILURE() << "a finished journal cut at " << Cut << " was taken";
    } catch (const EFOpenError& Refused) {
      ASSERT_NE(std::string(Refused.what()).find(JournalPath), std::string::npos);
    }
  }
  WriteFile(JournalPath, "");
  EXPECT_EQ(ReadJournal(JournalPath), jsNone) << "created, nothing saved yet";

  // Killed while the second entry was being appended: only the first one was sealed.
  fs::remove(JournalPath);
  {
    TJournal J(JournalPath);
    J.SaveRegion(G("file.bin"), 4, std::vector<std::uint8_t>(8, 'o'), 0);
    J.Sync();
    J.SaveRegion(G("file.bin"), 20, std::vector<std::uint8_t>(8, 'p'), 0);
  }
  const std::string Crashed = ReadFile(JournalPath);
  ASSERT_EQ(Crashed.size(), Header + 2 * EntrySize);
  for (std::size_t Cut = 1; Cut <= Crashed.size(); ++Cut) {
    WriteFile(JournalPath, Crashed.substr(0, Cut));
    if (Cut < Header + EntrySize) {
      ASSERT_THROW(ReadJournal(JournalPath, &Entries), EFOpenError) << "cut at " << Cut;
      continue;
    }
    ASSERT_EQ(ReadJournal(JournalPath, &Entries), jsInterrupted) << "cut at " << Cut;
    ASSERT_EQ(Entries.size(), Cut == Crashed.size() ? 2u : 1u) << "cut at " << Cut;
  }
  // Whatever byte is flipped, a damaged entry is never taken for whole.
  for (std::size_t Flip = 0; Flip < Finished.size(); ++Flip) {
    std::string Damaged = Finished;
    Damaged[Flip] ^= 0x40;
    WriteFile(JournalPath, Damaged);
    try {
      ReadJournal(JournalPath, &Entries);
    } catch (const EFOpenError&) {
      continue;
    }
    for (const TJournalEntry& E : Entries) {
      if (E.Kind == TJournalEntry::jkRegion) {
        ASSERT_TRUE(E.Old == std::vector<std::uint8_t>(8, E.Offset == 4 ? 'o' : 'p'))
            << "byte " << Flip << " flipped: a damaged entry was taken for whole";
      }
    }
  }
  WriteFile(JournalPath, Crashed.substr(0, Crashed.size() - 1));  // the unsealed entry cut
  EXPECT_EQ(RollBackJournal(JournalPath), std::vector<std::string>{G("file.bin")});
  EXPECT_EQ(ReadFile(G("file.bin")), "nnnnoooooooonnnnnnnnnnnnnnnnnnnnnnnnnnnn");
  EXPECT_FALSE(fs::exists(JournalPath));

  // A journal of an earlier version, without seals, still rolls back.
  auto Crc = [](const std::string& Bytes) {
    std::uint32_t C = ~0u;
    for (unsigned char B : Bytes) {
      C ^= B;
      for (int K = 0; K < 8; ++K) C = C & 1 ? 0xEDB88320u ^ (C >> 1) : C >> 1;
    }
    return ~C;
  };
  std::string Old = "BCUNDO01" + std::string(4, '\0');
  const std::uint32_t HeaderCrc = Crc(Old);
  for (int B = 0; B < 4; ++B) Old += static_cast<char>(HeaderCrc >> (8 * B));
  Old += Crashed.substr(Header, EntrySize);
  WriteFile(JournalPath, Old);
  WriteFile(G("file.bin"), std::string(40, 'n'));
  EXPECT_EQ(RollBackJournal(JournalPath), std::vector<std::string>{G("file.bin")});
  EXPECT_EQ(ReadFile(G("file.bin")), "nnnnoooooooonnnnnnnnnnnnnnnnnnnnnnnnnnnn");
}

// A journal that exists but is no journal this program can read may hold the only copy of
// bytes an interrupted replay overwrote: a replay and an undo both stop and name it, say what
// is wrong and what to do, write no game file and leave it exactly as it was.
TEST_F(ReplaySafety, AJournalThatCannotBeReadStopsReplayAndUndo) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string&)> Make;
    const char* Problem;  // part of the message
  };
  std::vector<TCase> Cases = {
      {"a directory", [](const std::string& J) { fs::create_directories(J + "/inside"); },
       "it is a directory"},
      {"a link to itself", [](const std::string& J) { fs::create_symlink(J, J); }, "symbolic link"},
      {"a dangling link", [](const std::string& J) { fs::create_symlink(J + ".gone", J); },
       "symbolic link"},
      {"a FIFO", [](const std::string& J) { ASSERT_EQ(::mkfifo(J.c_str(), 0600), 0); },
       "not a regular file"},
      {"a header cut short", [](const std::string& J) { WriteFile(J, "BCUNDO0"); },
       "header is cut short (7 of 56 bytes)"},
      {"a header cut short after an entry was lost",
       [](const std::string& J) { WriteFile(J, std::string("BCUNDO01\0\0\0\0", 12)); },
       "header is cut short (12 of 16 bytes)"},
      {"another file", [](const std::string& J) { WriteFile(J, "not a journal, but text\n"); },
       "it is not an undo journal"},
  };
  if (::geteuid() != 0)  // root reads any file whatever its mode
    Cases.push_back({"an unreadable journal",
                     [](const std::string& J) {
                       {
                         TJournal Journal(J);
                         Journal.SaveTemporary("/nowhere/.x.brindle-1-abcdef");
                         Journal.Complete();
                       }
                       fs::permissions(J, fs::perms::none);
                     },
                     "it cannot be read"});
  MakeGame("84");
  ExtractBoth();
  EditImage(O("menu_0000.bmp"), 4);
  EditPair(O("complete.txt"), 0, "edited");
  const TSnapshot Before = Snapshot();
  const std::string Journal = JournalPathFor(Log);
  // What is at a path, as lstat sees it, and its bytes when it is a readable file.
  auto State = [](const std::string& Path) {
    const fs::file_status St = fs::symlink_status(Path);
    std::string Out = std::to_string(static_cast<int>(St.type())) + " " +
                      std::to_string(static_cast<int>(St.permissions()));
    if (St.type() == fs::file_type::symlink) Out += " -> " + fs::read_symlink(Path).string();
    if (St.type() == fs::file_type::directory)
      for (const auto& E : fs::directory_iterator(Path)) Out += " " + E.path().string();
    if (St.type() == fs::file_type::regular && ::access(Path.c_str(), R_OK) == 0)
      Out += " " + ReadFile(Path);
    return Out;
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fs::remove_all(Journal);
    ForceDirectories(ExtractFileDir(Journal));
    Case.Make(Journal);
    const std::string Was = State(Journal);
    for (const char* Step : {"replay", "undo"}) {
      SCOPED_TRACE(Step);
      try {
        if (std::string(Step) == "replay")
          Replay();
        else
          Undo();
        ADD_FAILURE() << "no error";
      } catch (const EFOpenError& Error) {
        const std::string Message = Error.what();
        EXPECT_NE(Message.find(Journal), std::string::npos) << Message;
        EXPECT_NE(Message.find(Case.Problem), std::string::npos) << Message;
        EXPECT_NE(Message.find("Move it away"), std::string::npos) << Message;
      }
      EXPECT_EQ(State(Journal), Was);
      EXPECT_EQ(Diff(Before, Snapshot()), "");
    }
  }
  // Moved away, the replay goes ahead and its undo puts everything back.
  fs::remove_all(Journal);
  Replay();
  EXPECT_EQ(Diff(Before, Snapshot()), "menu.pak trans.txt ");
  ASSERT_TRUE(Undo());
  EXPECT_EQ(Diff(Before, Snapshot()), "");
}

// An empty journal is what a crash leaves between creating it and writing its header: nothing
// was saved and nothing changed, so it means no journal, and the next replay replaces it.
TEST_F(ReplaySafety, AnEmptyJournalMeansNoJournal) {
  MakeGame("8");
  ExtractBoth();
  EditImage(O("menu_0000.bmp"), 4);
  const std::string Journal = JournalPathFor(Log);
  ForceDirectories(ExtractFileDir(Journal));
  WriteFile(Journal, "");
  EXPECT_EQ(ReadJournal(Journal), jsNone);
  bool Nothing = false;
  EXPECT_TRUE(UndoLog(Run, Log, &Nothing));
  EXPECT_TRUE(Nothing);
  Replay();
  EXPECT_EQ(ReadJournal(Journal), jsComplete);
}

// A replay killed after any number of writes: the next replay, or an undo, leaves every game
// file byte for byte as it was before or after the replay, never a mix.
TEST_F(ReplaySafety, AKilledReplayIsRolledBackByTheNextRun) {
  MakeGame("8484");
  ExtractBoth();
  const TSnapshot Before = Snapshot();
  for (int K = 0; K < 4; ++K) EditImage(O("menu_000" + std::to_string(K) + ".bmp"), 10 + K);
  EditPair(O("complete.txt"), 0, "edited");
  Replay();
  const TSnapshot After = Snapshot();
  ASSERT_EQ(Diff(Before, After), "menu.pak trans.txt ");
  ASSERT_TRUE(Undo());
  ASSERT_EQ(Diff(Before, Snapshot()), "");

  // Five writes: four records, then the translation file's rename.
  std::mt19937 Random(11);
  for (int Round = 0; Round < 12; ++Round) {
    const int KillAt = Round < 5 ? Round + 1 : static_cast<int>(Random() % 5) + 1;
    const bool ThenUndo = Round % 2 == 1;
    SCOPED_TRACE("killed before write " + std::to_string(KillAt) +
                 (ThenUndo ? ", then undo" : ", then replay"));
    const bool Killed = KilledBeforeWrite(KillAt, SetGameWriteHook, [&] { Replay(); }) > 0;
    ASSERT_TRUE(Killed);
    EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsInterrupted);

    if (ThenUndo)
      EXPECT_TRUE(Undo());
    else
      Replay();
    EXPECT_TRUE(Has(View.Results, "An interrupted replay of result.log was found and rolled back"))
        << Joined(View.Results);
    if (ThenUndo) {
      EXPECT_EQ(Diff(Before, Snapshot()), "");
    } else {
      EXPECT_EQ(Diff(After, Snapshot()), "");
      ASSERT_TRUE(Undo());
    }
    EXPECT_FALSE(fs::exists(JournalPathFor(Log)));
    ASSERT_EQ(Diff(Before, Snapshot()), "");
  }
}

// The disk that holds the journal fills up in the middle of a replay: a clear error, and every
// game file as before, the translation file that an earlier block changed included.
TEST_F(ReplaySafety, AFullDiskPutsEveryFileBack) {
  const std::string Metadata = Temp.Path("out/.brindlecast");
  ForceDirectories(Metadata);
  if (::geteuid() != 0 || ::mount("tmpfs", Metadata.c_str(), "tmpfs", 0, "size=96k") != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here";
  struct TUnmount {
    std::string Dir;
    ~TUnmount() { ::umount2(Dir.c_str(), MNT_DETACH); }
  } Unmount{Metadata};

  MakeGame("88");
  Extract({{sfItemComparator, G("game.itm")}, {sfImageList, G("menu.irl")}});
  EditPair(O("complete.txt"), 1, "edited");
  EditImage(O("menu_0000.bmp"), 1);
  EditImage(O("menu_0001.bmp"), 1);  // two records' old bytes: 128 KB, more than the disk holds
  const TSnapshot Before = Snapshot();
  try {
    Replay();
    ADD_FAILURE() << "the replay went through on a full disk";
  } catch (const EPlatformError& Error) {
    EXPECT_NE(std::string(Error.what()).find(".brindlecast"), std::string::npos) << Error.what();
  }
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_TRUE(Has(View.Results,
                  "every file this replay had changed was put back as it was (1 "
                  "files restored)"))
      << Joined(View.Results);
  EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsNone);
}

// A write into a game file fails (the disk refuses it) after an earlier block replaced the
// translation file: the same clear error and every game file put back, with no mount needed.
TEST_F(ReplaySafety, AFailedWriteIntoAGameFilePutsEveryFileBack) {
  MakeGame("88");
  Extract({{sfItemComparator, G("game.itm")}, {sfImageList, G("menu.irl")}});
  EditPair(O("complete.txt"), 1, "edited");
  EditImage(O("menu_0000.bmp"), 1);
  EditImage(O("menu_0001.bmp"), 1);
  const TSnapshot Before = Snapshot();
  int PackWrites = 0;
  SetGameWriteHook([&](const std::string& Path) {
    if (ExtractFileName(Path) == "menu.pak" && ++PackWrites == 2) throw EWriteError();
  });
  EXPECT_THROW(Replay(), EWriteError);
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_TRUE(Has(View.Results, "Writing " + G("menu.pak") +
                                    " failed (Stream write error); every file this replay had "
                                    "changed was put back as it was (2 files restored)."))
      << Joined(View.Results);
  EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsNone);
}

namespace {
// Mounts a tmpfs of Size on Dir for the test's life; false when this machine cannot.
struct TSmallDisk {
  std::string Dir;
  bool Mounted = false;
  TSmallDisk(std::string At, const std::string& Size) : Dir(std::move(At)) {
    Mounted = ::geteuid() == 0 &&
              ::mount("tmpfs", Dir.c_str(), "tmpfs", 0, ("size=" + Size).c_str()) == 0;
  }
  ~TSmallDisk() {
    if (Mounted) ::umount2(Dir.c_str(), MNT_DETACH);
  }
  // Fills the disk but for Left bytes (0: wholly, until a write is refused).
  void Fill(std::uint64_t Left) const {
    TFreeSpace Free;
    ASSERT_TRUE(FreeSpaceOf(Dir, Free));
    ASSERT_GT(Free.Bytes, Left);
    std::uint64_t Wanted = Left == 0 ? UINT64_MAX : Free.Bytes - Left;
    FILE* Filler = std::fopen((Dir + "/filler").c_str(), "wb");
    ASSERT_NE(Filler, nullptr);
    static const char Chunk[4096] = {1};
    while (Wanted > 0) {
      const std::size_t N = static_cast<std::size_t>(std::min<std::uint64_t>(Wanted, 4096));
      if (std::fwrite(Chunk, 1, N, Filler) != N || std::fflush(Filler) != 0) break;
      Wanted -= N;
    }
    std::fclose(Filler);
  }
};

std::vector<std::string> TemporaryFilesIn(const std::string& Dir) {
  std::vector<std::string> Found;
  for (const auto& Entry : fs::directory_iterator(Dir))
    if (Entry.path().filename().string().find(".brindle-") != std::string::npos)
      Found.push_back(Entry.path().filename().string());
  return Found;
}
}  // namespace

// Two item comparators in one log on a nearly full disk: the first translation file is
// replaced, the second's new content does not fit. The failed file's temporary file goes
// first, so that putting the first file back finds the space it needs: every file back as it
// was, and no temporary file left.
TEST_F(ReplaySafety, AFullDiskUnderASecondTranslationFilePutsTheFirstBack) {
  const TSmallDisk Disk(Game, "512k");
  if (!Disk.Mounted) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
  MakeGame("", 5);
  std::string Ref, Trans;
  for (int I = 0; I < 4000; ++I) {
    Ref += "reference line " + std::to_string(I) + "\r\n";
    Trans += "translated line " + std::to_string(I) + "\r\n";
  }
  WriteFile(G("ref2.txt"), Ref);
  WriteFile(G("trans2.txt"), Trans);  // 84 KB
  WriteFile(G("second.itm"), G("ref2.txt") + "\r\n" + G("trans2.txt") + "\r\n");
  Extract({{sfItemComparator, G("game.itm")}, {sfItemComparator, G("second.itm")}});
  EditPair(O("complete.txt"), 1, "edited");
  EditPair(O("complete(2).txt"), 1, "edited");
  Disk.Fill(16 * 1024);  // room for a small file, not for the second translation file
  const TSnapshot Before = Snapshot();
  try {
    Replay();
    ADD_FAILURE() << "the replay went through on a full disk";
  } catch (const EFCreateError& Error) {
    EXPECT_EQ(std::string(Error.what()),
              "Cannot create file " + G("trans2.txt") + ": No space left on device");
  }
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_TRUE(Has(View.Results, "Writing " + G("trans2.txt") + " failed (Cannot create file " +
                                    G("trans2.txt") +
                                    ": No space left on device); every file this replay had "
                                    "changed was put back as it was (1 files restored)."))
      << Joined(View.Results);
  EXPECT_EQ(TemporaryFilesIn(Game), std::vector<std::string>{});
  EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsNone);
}

// An image record written into a hole of a sparse pack needs a block the full disk does not
// have: the error names the pack and why, and the pack is as it was.
TEST_F(ReplaySafety, AWriteIntoASparsePackOnAFullDiskNamesThePack) {
  const TSmallDisk Disk(Game, "256k");
  if (!Disk.Mounted) GTEST_SKIP() << "a small tmpfs cannot be mounted here";
  std::string Header(32, '\0');
  Header[8] = 1;
  Header[24] = 32;
  WriteFile(G("menu.pak"), Header);
  fs::resize_file(G("menu.pak"), 32 + 65536);  // the image record is a hole
  WriteFile(G("menu.irl"), G("menu.pak") + "\r\n8\r\n");
  Extract({{sfImageList, G("menu.irl")}});
  EditImage(O("menu_0000.bmp"), 1);
  Disk.Fill(0);
  const TSnapshot Before = Snapshot();
  try {
    Replay();
    ADD_FAILURE() << "the replay went through on a full disk";
  } catch (const EWriteError& Error) {
    EXPECT_EQ(std::string(Error.what()),
              "Cannot write file " + G("menu.pak") + ": No space left on device");
  }
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_TRUE(Has(View.Results, "Writing " + G("menu.pak") + " failed (Cannot write file " +
                                    G("menu.pak") + ": No space left on device)"))
      << Joined(View.Results);
}

// What each block was extracted from is kept beside the log; a block whose pack or files
// changed or moved since is refused, naming the file and what changed.
TEST_F(ReplaySafety, ABlockWhoseSourceChangedSinceExtractionIsRefused) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string& Game)> Change;  // given the game's directory
    std::string Says;                                     // after "<list>: refused, "
  };
  const std::vector<TCase> Cases = {
      {"nothing changed", [](const std::string&) {}, ""},
      {"another header",
       [](const std::string& Game) {
         std::string Pack = ReadFile(Game + "/menu.pak");
         Pack[12] = 1;  // a reserved word: the game was updated
         WriteFile(Game + "/menu.pak", Pack);
       },
       "the pack <game>/menu.pak has another header than at extraction."},
      {"grown",
       [](const std::string& Game) {
         WriteFile(Game + "/menu.pak", ReadFile(Game + "/menu.pak") + "tail");
       },
       "the pack <game>/menu.pak is 65572 bytes long, at extraction it was 65568."},
      {"list names another pack",
       [](const std::string& Game) {
         fs::copy_file(Game + "/menu.pak", Game + "/other.pak");
         WriteFile(Game + "/menu.irl", Game + "/other.pak" + "\r\n8\r\n");
       },
       "the pack is now <game>/other.pak, at extraction it was <game>/menu.pak."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    fs::remove_all(Game);
    fs::remove_all(Out);
    ForceDirectories(Game);
    ForceDirectories(Out);
    MakeGame("8");
    View.ChosenDir = Out;
    TBatchRun Batch(Run);
    TSourceList Sources;
    Sources.SourceFormat = sfImageList;
    Sources.Entries = {G("menu.irl")};
    Batch.Execute(Sources);
    Log = O("result.log");
    EditImage(O("menu_0000.bmp"), 1);
    C.Change(Game);
    const TSnapshot Before = Snapshot();
    Replay();
    if (C.Says.empty()) {
      EXPECT_EQ(Diff(Before, Snapshot()), "menu.pak ");
      continue;
    }
    std::string Says = C.Says;
    for (std::size_t At; (At = Says.find("<game>")) != std::string::npos;)
      Says.replace(At, 6, Game);
    EXPECT_EQ(View.Results, std::vector<std::string>{G("menu.irl") + ": refused, " + Says});
    EXPECT_EQ(Diff(Before, Snapshot()), "");
    EXPECT_EQ(Run.Refusals, 1);
  }
}

// Extracting again over bitmaps and pair files edited since the last extraction keeps each
// edited one under a name that says so; unedited ones are simply replaced.
TEST_F(ReplaySafety, ReExtractionKeepsEditedFiles) {
  MakeGame("88");
  View.ChosenDir = Out;
  TBatchRun Batch(Run);
  TSourceList Sources;
  Sources.SourceFormat = sfImageList;
  Sources.Entries = {G("menu.irl")};
  Batch.Execute(Sources);
  EditImage(O("menu_0001.bmp"), 3);
  const std::string Edited = ReadFile(O("menu_0001.bmp"));
  for (int Round = 1; Round <= 2; ++Round) {
    SCOPED_TRACE("extraction " + std::to_string(Round + 1));
    View.Results.clear();
    Batch.Execute(Sources);
    EXPECT_EQ(ReadFile(O("menu_0001.edited-" + std::to_string(Round) + ".bmp")), Edited);
    EXPECT_FALSE(fs::exists(O("menu_0000.edited-1.bmp")));
    EXPECT_NE(ReadFile(O("menu_0001.bmp")), Edited) << "the extraction replaces the file";
    EXPECT_TRUE(Has(View.Results, "Kept 1 edited file as *.edited-N.* in " + Out))
        << Joined(View.Results);
    EditImage(O("menu_0001.bmp"), 3);
  }
  View.Results.clear();
  fs::remove(O("menu_0001.bmp"));
  Batch.Execute(Sources);
  EXPECT_FALSE(Has(View.Results, "Kept")) << "a removed file is no edit";
}

// The journal copies and checks whole files a chunk at a time: the fingerprint of a file read
// in chunks is the fingerprint of its bytes, whatever the size against the chunk and the word.
TEST(Fingerprint, OfAFileReadInChunksIsThatOfItsBytes) {
  TTempDir Temp;
  std::mt19937 Random(11);
  const std::size_t Mb = std::size_t(1) << 20;
  for (std::size_t Size : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(8),
                           std::size_t(9), Mb - 1, Mb, Mb + 13, 3 * Mb + 5}) {
    std::string Bytes(Size, '\0');
    for (char& C : Bytes) C = static_cast<char>(Random());
    WriteFile(Temp.Path("f"), Bytes);
    EXPECT_EQ(FingerprintOfFile(Temp.Path("f")), Fingerprint(Bytes)) << Size << " bytes";
  }
}

// A replay and its undo over a translation file far larger than the pair file neither hold it
// in memory, journal included: each runs in a child process whose peak resident size may grow
// by at most 64 MB over what this process holds.
TEST_F(ReplaySafety, AHugeTranslationFileIsJournalledAndPutBackInBoundedMemory) {
#ifdef BRINDLECAST_SANITIZED
  GTEST_SKIP() << "the address sanitizer keeps freed memory resident";
#endif
  MakeGame("8", 3);
  {
    TFileWriter Trans(G("trans.txt"));
    const std::string Head = ReadFile(G("trans.txt"));
    Trans.Write(Head.data(), Head.size());
    std::string Chunk;
    while (Chunk.size() < (1u << 20)) Chunk += std::string(63, 'z') + "\n";
    for (int I = 0; I < 112; ++I)
      Chunk[0] = static_cast<char>('a' + I % 26), Trans.Write(Chunk.data(), Chunk.size());
    Trans.Commit();
  }
  Extract({{sfItemComparator, G("game.itm")}});
  EditPair(O("complete.txt"), 1, "edited");
  const std::uint64_t Before = FingerprintOfFile(G("trans.txt"));

  auto ResidentMb = [] {
    long Pages = 0, Resident = 0;
    if (FILE* Statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(Statm, "%ld %ld", &Pages, &Resident) != 2) Resident = 0;
      std::fclose(Statm);
    }
    return static_cast<double>(Resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1048576;
  };
  // Peak resident size of Work in a child, in MB; -1 when it failed.
  auto ChildPeakMb = [](const std::function<void()>& Work) {
    const pid_t Child = ::fork();
    if (Child == 0) {
      // A child starts with this process's high-water mark, that of every test before: count
      // from what it holds now.
      if (FILE* Refs = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", Refs);
        std::fclose(Refs);
      }
      try {
        Work();
      } catch (...) {
        ::_exit(1);
      }
      ::_exit(0);
    }
    int Status = 0;
    struct rusage Usage {};
    if (Child < 0 || ::wait4(Child, &Status, 0, &Usage) != Child || !WIFEXITED(Status) ||
        WEXITSTATUS(Status) != 0)
      return -1.0;
    return static_cast<double>(Usage.ru_maxrss) / 1024;
  };
  const double Bound = ResidentMb() + 64;
  const double ReplayMb = ChildPeakMb([&] { Replay(); });
  ASSERT_GT(ReplayMb, 0) << "the replay failed";
  EXPECT_LT(ReplayMb, Bound) << "replay";
  EXPECT_NE(FingerprintOfFile(G("trans.txt")), Before) << "the edit went in";
  const double UndoMb = ChildPeakMb([&] {
    if (!Undo()) throw std::runtime_error("undo refused");
  });
  ASSERT_GT(UndoMb, 0) << "the undo failed";
  EXPECT_LT(UndoMb, Bound) << "undo";
  EXPECT_EQ(FingerprintOfFile(G("trans.txt")), Before) << "the undo put back every byte";
}

// What a check says a replay would do is what the replay then does: the same changes of the
// same files, the same refusals and the same exit status, over edits, refusals, conflicts,
// moved texts and files nobody may write. The check runs first and must leave every file as
// it was, even on a game that is read-only throughout.
TEST_F(ReplaySafety, CheckAndReplayAgreeChangeForChange) {
  struct TCase {
    const char* Name;
    bool TwoCopies;  // the log holds every source twice
    std::function<void()> Prepare;
    const char* Refusal;  // a line both must show ("" for none)
  };
  auto Red = [](const std::string& Path) {  // a colour that the grey table lacks: refused
    TBitmap B;
    B.SetPixelFormat(pf24bit);
    B.SetSize(256, 256);
    B.ScanLine(0)[2] = 0xFF;
    B.SaveToFile(Path);
  };
  auto ReadOnly = [](const std::string& Path) { ::chmod(Path.c_str(), 0444); };
  const std::vector<TCase> Cases = {
      {"edits", false,
       [this] {
         EditImage(O("menu_0000.bmp"), 3);
         EditPair(O("complete.txt"), 1, "edited");
       },
       ""},
      {"nothing edited", false, [] {}, ""},
      {"a refused picture", false,
       [&, this] {
         Red(O("menu_0000.bmp"));
         EditImage(O("menu_0001.bmp"), 1);
       },
       "colours"},
      {"conflicts", true,
       [this] {
         EditImage(O("menu_0001.bmp"), 2, 1);
         EditImage(O("menu(2)_0001.bmp"), 2, 9);
         EditImage(O("menu(2)_0000.bmp"), 1);
         EditPair(O("complete.txt"), 2, "A");
         EditPair(O("complete(2).txt"), 2, "B");
         EditPair(O("complete(2).txt"), 3, "C");
       },
       "are different edits"},
      {"moved texts", false,
       [this] {
         EditPair(O("complete.txt"), 1, "edited");
         WriteFile(G("ref.txt"),
                   ";comment\r\nnew first line\r\nref 0\r\nref 1\r\n"
                   "ref 2\r\nref 3\r\nref 4\r\nref 5\r\n");
       },
       "no longer equals"},
      {"a read-only translation file", false,
       [&, this] {
         EditPair(O("complete.txt"), 1, "edited");
         ReadOnly(G("trans.txt"));
       },
       "Cannot create file "},
      {"a read-only game", false,
       [&, this] {
         EditImage(O("menu_0000.bmp"), 3);
         EditPair(O("complete.txt"), 1, "edited");
         for (const char* File : {"menu.irl", "menu.pak", "game.itm", "ref.txt", "trans.txt"})
           ReadOnly(G(File));
       },
       ": it is read-only"},
  };
  struct TOutcome {
    int Status;
    std::string Output;
  };
  auto Cli = [](const std::string& Args) {
    TOutcome Result{-1, {}};
    FILE* Pipe = ::popen((std::string(BRINDLECAST_CLI) + " " + Args + " 2>&1").c_str(), "r");
    char Buffer[4096];
    for (std::size_t N; Pipe && (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;)
      Result.Output.append(Buffer, N);
    const int Status = Pipe ? ::pclose(Pipe) : -1;
    Result.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    return Result;
  };
  // "3 images and 1 translation line" from the ending line of a check or a replay.
  auto Changes = [](const std::string& Output, const std::string& Before,
                    const std::string& After) {
    if (Output.find("Nothing was put back: no image or translation line was changed.") !=
        std::string::npos)
      return std::string("no image or translation line");
    const std::size_t At = Output.find(Before);
    if (At == std::string::npos) return std::string("(no ending)");
    const std::size_t From = At + Before.size();
    return Output.substr(From, Output.find(After, From) - From);
  };
  auto LeftOut = [](const std::string& Output) {
    const std::size_t At = Output.find("Left out: ");
    return At == std::string::npos ? std::string()
                                   : Output.substr(At, Output.find(' ', At + 10) - At);
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTempDir Place;
    Game = Place.Path("game");
    Out = Place.Path("out");
    ForceDirectories(Game);
    ForceDirectories(Out);
    Run.OutputDir = Out;
    Run.NamesInRun.clear();
    MakeGame("88");
    if (Case.TwoCopies)
      Extract({{sfImageList, G("menu.irl")},
               {sfImageList, G("menu.irl")},
               {sfItemComparator, G("game.itm")},
               {sfItemComparator, G("game.itm")}});
    else
      ExtractBoth();
    Case.Prepare();
    const TSnapshot Before = Snapshot();

    const TOutcome Check = Cli("replay --dry-run " + Log);
    EXPECT_EQ(Diff(Before, Snapshot()), "") << "the check wrote";
    const TOutcome Replayed = Cli("replay " + Log);
    const TSnapshot After = Snapshot();

    EXPECT_EQ(Check.Status, Replayed.Status) << Check.Output << "----\n" << Replayed.Output;
    if (*Case.Refusal) {
      EXPECT_NE(Check.Output.find(Case.Refusal), std::string::npos) << Check.Output;
      EXPECT_NE(Replayed.Output.find(Case.Refusal), std::string::npos) << Replayed.Output;
    }
    const bool Failed = Replayed.Output.find("Put back") == std::string::npos &&
                        Replayed.Output.find("Nothing was put back") == std::string::npos;
    if (Failed) {
      EXPECT_EQ(Diff(Before, After), "") << "a failed replay left changes";
      continue;
    }
    // Every file the replay changed was named by the check, and no other.
    for (const auto& [Name, Bytes] : Before) {
      const bool Changed = After.at(Name) != Bytes;
      const bool Named = Check.Output.find("would write " + G(Name)) != std::string::npos;
      EXPECT_EQ(Changed, Named) << Name << "\n" << Check.Output;
    }
    EXPECT_EQ(Changes(Check.Output, "nothing was written: ", " would change."),
              Changes(Replayed.Output, "Put back ", " that changed."))
        << Check.Output << "----\n"
        << Replayed.Output;
    EXPECT_EQ(LeftOut(Check.Output), LeftOut(Replayed.Output));
  }
}

// A folder someone sent may hold a journal crafted to look like an interrupted replay. Its
// entries must name only the files the log's own blocks write; otherwise check, replay and
// undo refuse it whole, name it and the path, and write nothing anywhere.
TEST_F(ReplaySafety, AJournalNamingFilesOutsideTheLogIsRefusedWhole) {
  MakeGame("8");
  ExtractBoth();
  const std::string Victim = Temp.Path("victim.txt");
  WriteFile(Victim, "precious\n");
  const std::string Journal = JournalPathFor(Log);
  const TSnapshot Before = Snapshot();
  for (const bool Finished : {false, true}) {
    SCOPED_TRACE(Finished ? "as a finished replay's undo" : "as an interrupted replay");
    fs::remove(Journal);
    {
      TJournal J(Journal);
      J.SaveRegion(G("menu.pak"), 32, std::vector<std::uint8_t>(4, 'x'), 0);  // one of ours
      J.SaveRegion(Victim, 0, std::vector<std::uint8_t>(4, 'x'), 0);
      J.SaveTemporary(Temp.Path(".victim.txt.brindle-1-abcdef"));
      if (Finished)
        J.Complete();
      else
        J.Sync();
    }
    const std::string Crafted = ReadFile(Journal);
    auto Refused = [&](const std::function<void()>& Step) {
      try {
        Step();
        return std::string("no error");
      } catch (const EFOpenError& Error) {
        return std::string(Error.what());
      }
    };
    for (const bool DryRun : {true, false}) {
      std::string Said = Refused([&] { Replay(DryRun); });
      if (!Finished) {
        EXPECT_NE(Said.find(Journal), std::string::npos) << Said;
        EXPECT_NE(Said.find("names " + Victim), std::string::npos) << Said;
      }
    }
    const std::string Said = Refused([&] { Undo(); });
    EXPECT_NE(Said.find("names " + Victim), std::string::npos) << Said;
    EXPECT_EQ(ReadFile(Victim), "precious\n");
    if (!Finished) {
      EXPECT_EQ(ReadFile(Journal), Crafted) << "the journal was changed";
    }
    EXPECT_EQ(Diff(Before, Snapshot()), "");
  }
}

// A replay's own journal belongs to it while it runs: a second replay, undo or check of the
// same log refuses at once, before it reads or rolls back anything.
TEST_F(ReplaySafety, ASecondRunOfTheSameLogIsRefusedWhileTheFirstGoesOn) {
  MakeGame("88");
  ExtractBoth();
  EditImage(O("menu_0000.bmp"), 3);
  EditImage(O("menu_0001.bmp"), 3);
  std::vector<std::string> Second;
  bool Tried = false;
  SetGameWriteHook([&](const std::string&) {
    if (Tried) return;
    Tried = true;  // the first run has written part of the pack: try the others now
    TRecordingView OtherView;
    TRunContext Other(OtherView);
    for (const bool DryRun : {true, false}) {
      Other.Options.DryRun = DryRun;
      try {
        ReplayLog(Other, Log);
        Second.push_back("went ahead");
      } catch (const EFOpenError& Error) {
        Second.push_back(Error.what());
      }
    }
    try {
      UndoLog(Other, Log);
      Second.push_back("went ahead");
    } catch (const EFOpenError& Error) {
      Second.push_back(Error.what());
    }
  });
  Replay();
  SetGameWriteHook(nullptr);
  ASSERT_EQ(Second.size(), 3u);
  for (const std::string& Said : Second)
    EXPECT_EQ(Said, "Cannot open file " + Log + ": it is in use by another run");
  EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsComplete) << "the first run's undo is whole";
  ASSERT_TRUE(Undo());
}

// Rolling back an interrupted replay puts a file back only when it holds what that replay
// left there (its old or its new bytes); a file changed since, by a game's updater say, is
// named and left as it is.
TEST_F(ReplaySafety, ARollbackNeverOverwritesALaterChange) {
  MakeGame("8");
  ExtractBoth();
  const std::string Journal = JournalPathFor(Log);
  std::string Pack = ReadFile(G("menu.pak"));
  {
    TJournal J(Journal);
    J.SaveRegion(G("menu.pak"), 32,
                 std::vector<std::uint8_t>(Pack.begin() + 32, Pack.begin() + 32 + 65536), 0x1234);
    J.Sync();
  }
  Pack[40] ^= 0x5A;  // neither the old bytes nor what the replay wrote
  WriteFile(G("menu.pak"), Pack);
  const TSnapshot Before = Snapshot();
  for (const bool DryRun : {true, false}) {
    try {
      Replay(DryRun);
      ADD_FAILURE() << "the rollback went ahead";
    } catch (const EFOpenError& Error) {
      EXPECT_NE(std::string(Error.what()).find(G("menu.pak") + " was changed since"),
                std::string::npos)
          << Error.what();
    }
  }
  EXPECT_THROW(Undo(), EFOpenError);
  EXPECT_EQ(Diff(Before, Snapshot()), "");
  EXPECT_EQ(ReadJournal(Journal), jsInterrupted) << "kept for when the user decides";
}

// undo --dry-run says what an undo would put back and writes nothing.
TEST_F(ReplaySafety, AnUndoCheckNamesTheFilesAndWritesNothing) {
  MakeGame("8");
  ExtractBoth();
  EditImage(O("menu_0000.bmp"), 3);
  EditPair(O("complete.txt"), 0, "edited");
  Replay();
  const TSnapshot Replayed = Snapshot();
  View.Results.clear();
  Run.Options.DryRun = true;
  EXPECT_TRUE(UndoLog(Run, Log));
  EXPECT_EQ(Joined(View.Results), "Undo of result.log would put back 2 files: " + G("trans.txt") +
                                      ", " + G("menu.pak") + ". Nothing was written.\n");
  EXPECT_EQ(Diff(Replayed, Snapshot()), "");
  EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsComplete);
}

// An undo killed at any of its writes leaves every file old or new; the next undo or replay
// finishes putting them back.
TEST_F(ReplaySafety, AKilledUndoIsFinishedByTheNextRun) {
  MakeGame("8484");
  ExtractBoth();
  const TSnapshot Before = Snapshot();
  for (int K = 0; K < 4; ++K) EditImage(O("menu_000" + std::to_string(K) + ".bmp"), 10 + K);
  EditPair(O("complete.txt"), 0, "edited");
  for (int KillAt = 1; KillAt <= 5; ++KillAt) {  // four records and the translation file
    SCOPED_TRACE("undo killed before write " + std::to_string(KillAt));
    Replay();
    const TSnapshot After = Snapshot();
    ASSERT_EQ(Diff(Before, After), "menu.pak trans.txt ");
    const pid_t Child = KilledBeforeWrite(KillAt, SetRollBackHook, [&] { Undo(); });
    ASSERT_GT(Child, 0) << "not killed before that write";
    EXPECT_EQ(ReadJournal(JournalPathFor(Log)), jsInterrupted);
    for (const auto& [Name, Bytes] : Snapshot()) {
      if (Name == "menu.pak") continue;  // records, each old or new: checked by the rollback
      if (Name[0] == '.') continue;      // a temporary file the kill left, removed by the next run
      EXPECT_TRUE(Bytes == Before.at(Name) || Bytes == After.at(Name)) << Name << " is torn";
    }
    if (KillAt % 2 == 1)
      EXPECT_TRUE(Undo());
    else
      Replay();
    EXPECT_TRUE(Has(View.Results, "An interrupted replay of result.log was found and rolled back"))
        << Joined(View.Results);
    if (KillAt % 2 == 0) {
      ASSERT_TRUE(Undo());
    }
    // The killed child's temporary file goes with the next process that writes beside it
    // (each process clears a directory of dead processes' files once).
    const std::string Dead = ".trans.txt.brindle-" + std::to_string(Child) + "-";
    for (const auto& Entry : fs::directory_iterator(Game))
      if (Entry.path().filename().string().rfind(Dead, 0) == 0) fs::remove(Entry.path());
    ASSERT_EQ(Diff(Before, Snapshot()), "");
    EXPECT_FALSE(fs::exists(JournalPathFor(Log)));
  }
}

// A translation file that is a link is shown by the check at the file the replay would
// really write, and pointed out when that lies outside the folders of the log's sources.
TEST_F(ReplaySafety, ACheckShowsTheFileALinkLeadsTo) {
  MakeGame("8");
  const std::string Elsewhere = Temp.Path("profile");
  WriteFile(Elsewhere, ReadFile(G("trans.txt")));
  fs::remove(G("trans.txt"));
  fs::create_symlink(Elsewhere, G("trans.txt"));
  ExtractBoth();
  EditPair(O("complete.txt"), 0, "edited");
  Replay(true);
  EXPECT_TRUE(Has(View.Results,
                  "  would write " + Elsewhere + " (outside the folders of this log's sources)"))
      << Joined(View.Results);
  EXPECT_FALSE(Has(View.Results, "  would write " + G("trans.txt"))) << Joined(View.Results);
}
