// What an extraction leaves in ".brindlecast/" travels with the folder, so a later extraction
// or replay reads it as input from a stranger: the listing of extracted files may name only
// files directly in the output directory, never through a link, never a FIFO, of bounded size;
// the block origins may be damaged or be a link.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "app/core/BatchRun.h"
#include "app/core/Provenance.h"
#include "app/core/Replay.h"
#include "formats/MetadataFiles.h"
#include "platform/Bitmap.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/Streams.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// One image list of two 8-bit images extracted into "out"; a private key in "elsewhere".
class ProvenanceTrust : public ::testing::Test {
 protected:
  void SetUp() override {
    Game = Temp.Path("game");
    Out = Temp.Path("out");
    Elsewhere = Temp.Path("elsewhere");
    for (const std::string& Dir : {Game, Out, Elsewhere}) ForceDirectories(Dir);
    std::string Pack(32, '\0');
    Pack[8] = 2;
    Pack[24] = 32;
    for (int I = 0; I < 2 * 65536; ++I) Pack.push_back(static_cast<char>(I * 7 + I / 256));
    WriteFile(Game + "/menu.pak", Pack);
    WriteFile(Game + "/menu.irl", Game + "/menu.pak\r\n8\r\n8\r\n");
    Key = Elsewhere + "/id_key";
    WriteFile(Key, "-----BEGIN PRIVATE KEY-----\n");
    fs::permissions(Key, fs::perms::owner_read | fs::perms::owner_write);
    View.ChosenDir = Out;
    Extract();
    Listing = MetadataPathFor(O("result.log"), ".files");
  }

  std::string O(const std::string& Name) const { return Out + "/" + Name; }

  void Extract() {
    View.Results.clear();
    TBatchRun Batch(Run);
    TSourceList Sources;
    Sources.SourceFormat = sfImageList;
    Sources.Entries = {Game + "/menu.irl"};
    Batch.Execute(Sources);
  }
  void Replay() {
    View.Results.clear();
    Run.BeginRun();
    ReplayLog(Run, O("result.log"));
  }

  static void EditImage(const std::string& Path) {
    TBitmap B;
    B.LoadFromFile(Path);
    B.ScanLine(0)[0] = static_cast<std::uint8_t>(B.ScanLine(0)[0] + 1);
    B.SaveToFile(Path);
  }

  // Every kept copy under the temporary directory, links not followed.
  std::vector<std::string> KeptCopies() const {
    std::vector<std::string> Found;
    for (const auto& Entry : fs::recursive_directory_iterator(Temp.Path()))
      if (Entry.path().filename().string().find(".edited-") != std::string::npos)
        Found.push_back(Entry.path().string());
    return Found;
  }

  bool Has(const std::string& Line) const {
    for (const std::string& L : View.Results)
      if (L == Line) return true;
    return false;
  }
  std::string Results() const {
    std::string Text;
    for (const std::string& L : View.Results) Text += L + "\n";
    return Text;
  }

  TTempDir Temp;
  std::string Game, Out, Elsewhere, Key, Listing;
  TRecordingView View;
  TRunContext Run{View};
};

// A fingerprint no file has: every listed file that is read counts as edited and is copied.
const std::string Stale = "0123456789abcdef\t";

}  // namespace

// The good case: an edited bitmap is kept beside it with the permission bits it had, not the
// umask's.
TEST_F(ProvenanceTrust, AnEditedBitmapIsKeptWithItsMode) {
  for (fs::perms Mode : {fs::perms(0640), fs::perms(0600), fs::perms(0604)}) {
    SCOPED_TRACE(static_cast<int>(Mode));
    fs::remove(O("menu_0001.edited-1.bmp"));
    fs::permissions(O("menu_0001.bmp"), fs::perms(0644));
    EditImage(O("menu_0001.bmp"));
    const std::string Edited = ReadFile(O("menu_0001.bmp"));
    fs::permissions(O("menu_0001.bmp"), Mode);
    Extract();
    ASSERT_TRUE(fs::exists(O("menu_0001.edited-1.bmp"))) << Results();
    EXPECT_EQ(ReadFile(O("menu_0001.edited-1.bmp")), Edited);
    EXPECT_EQ(fs::status(O("menu_0001.edited-1.bmp")).permissions(), Mode);
    EXPECT_TRUE(
        Has("Kept 1 edited file as *.edited-N.* in " + Out + " before extracting over them."))
        << Results();
    EXPECT_EQ(KeptCopies().size(), 1u);
  }
}

// Each hostile line is skipped without reading or copying what it names, with one results line
// that names the listing and says why.
TEST_F(ProvenanceTrust, LinesNamingFilesOutsideTheOutputDirectoryAreSkipped) {
  struct TCase {
    const char* Name;
    std::function<std::string()> Line;  // prepares the files, gives the listing's line
    std::function<std::string()> Why;   // the reason the results line gives
  };
  const std::vector<TCase> Cases = {
      {"a private file in another directory", [&] { return Stale + Key; },
       [&] { return Key + ": it is not in " + Out; }},
      {"a path climbing out with ..", [&] { return Stale + Out + "/../elsewhere/id_key"; },
       [&] { return Out + "/../elsewhere/id_key: it goes up a directory with \"..\""; }},
      {"a relative path climbing out", [&] { return Stale + "../elsewhere/id_key"; },
       [&] { return "../elsewhere/id_key: it goes up a directory with \"..\""; }},
      {"a link in the output directory to a file outside",
       [&] {
         fs::create_symlink(Key, O("key.bmp"));
         return Stale + O("key.bmp");
       },
       [&] { return O("key.bmp") + ": it is a symbolic link"; }},
      {"a dangling link",
       [&] {
         fs::create_symlink(Elsewhere + "/gone", O("gone.bmp"));
         return Stale + O("gone.bmp");
       },
       [&] { return O("gone.bmp") + ": it is a symbolic link"; }},
      {"a directory link in the output directory",
       [&] {
         fs::create_directory_symlink(Elsewhere, O("sub"));
         return Stale + O("sub") + "/id_key";
       },
       [&] { return O("sub") + "/id_key: it goes through the symbolic link " + O("sub"); }},
      {"a file in a subdirectory",
       [&] {
         ForceDirectories(O("deeper"));
         WriteFile(O("deeper/x.bmp"), "x");
         return Stale + O("deeper/x.bmp");
       },
       [&] { return O("deeper/x.bmp") + ": it is not in " + Out; }},
      {"a FIFO",
       [&] {
         EXPECT_EQ(::mkfifo(O("pipe.bmp").c_str(), 0600), 0);
         return Stale + O("pipe.bmp");
       },
       [&] { return O("pipe.bmp") + ": it is not a regular file"; }},
      {"a device", [&] { return Stale + "/dev/null"; },
       [&] { return "/dev/null: it is not in " + Out; }},
      {"a file over 2 GiB (sparse)",
       [&] {
         WriteFile(O("huge.bmp"), "");
         fs::resize_file(O("huge.bmp"), MaxKeptFileBytes + 1);
         return Stale + O("huge.bmp");
       },
       [&] {
         return "Cannot open file " + O("huge.bmp") + ": it is 2147483649 bytes, more than the " +
                "2147483648 allowed here";
       }},
      {"a line without a fingerprint", [&] { return "id_key\t" + O("menu_0000.bmp"); },
       [&] { return std::string("it is not a fingerprint and a path"); }},
      {"a line longer than any path", [&] { return Stale + O(std::string(5000, 'a')); },
       [&] { return "it is longer than 4113 bytes"; }},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    WriteFile(Listing, C.Line() + "\n");
    Extract();
    EXPECT_TRUE(Has(Listing + ": skipped 1 line; the first, line 1: " + C.Why() + "."))
        << Results();
    EXPECT_FALSE(Has("Kept"));
    EXPECT_EQ(KeptCopies(), std::vector<std::string>{});
    EXPECT_EQ(fs::status(Key).permissions(), fs::perms(0600));
    for (const char* Name : {"key.bmp", "gone.bmp", "sub", "pipe.bmp", "huge.bmp"})
      fs::remove(O(Name));
  }
}

// Hostile lines among good ones: the good ones are still kept (a name without a directory is
// one in the output directory, where the run works), and one results line counts the others
// and names the first.
TEST_F(ProvenanceTrust, HostileLinesAmongGoodOnesAreCountedInOneResultsLine) {
  EditImage(O("menu_0000.bmp"));
  std::string Text = ReadFile(Listing);
  Text = Stale + Key + "\n" + Text + Stale + Out + "/../elsewhere/id_key\nnonsense\n" + Stale +
         "menu_0001.bmp\n";
  WriteFile(Listing, Text);
  const std::string Unedited = ReadFile(O("menu_0001.bmp"));
  Extract();
  EXPECT_TRUE(fs::exists(O("menu_0000.edited-1.bmp")));
  ASSERT_TRUE(fs::exists(O("menu_0001.edited-1.bmp")));
  EXPECT_EQ(ReadFile(O("menu_0001.edited-1.bmp")), Unedited);
  EXPECT_EQ(KeptCopies().size(), 2u);
  EXPECT_TRUE(
      Has("Kept 2 edited files as *.edited-N.* in " + Out + " before extracting over them."))
      << Results();
  int Lines = 0;
  for (const std::string& L : View.Results) Lines += L.rfind(Listing, 0) == 0;
  EXPECT_EQ(Lines, 1) << Results();
  EXPECT_TRUE(
      Has(Listing + ": skipped 3 lines; the first, line 1: " + Key + ": it is not in " + Out + "."))
      << Results();
}

// The listing itself is read only when it is a regular file of bounded size; otherwise no file
// is looked at and the results say why.
TEST_F(ProvenanceTrust, AListingThatIsNoSmallRegularFileIsNotRead) {
  struct TCase {
    const char* Name;
    std::function<void()> Make;
    std::string Why;
  };
  const std::vector<TCase> Cases = {
      {"a link to a listing elsewhere",
       [&] {
         WriteFile(Elsewhere + "/files", Stale + Key + "\n");
         fs::create_symlink(Elsewhere + "/files", Listing);
       },
       "it is a symbolic link"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(Listing.c_str(), 0600), 0); },
       "it is not a regular file"},
      {"over 64 MiB (sparse)",
       [&] {
         WriteFile(Listing, "");
         fs::resize_file(Listing, MaxMetadataFileBytes + 1);
       },
       "it is 67108865 bytes, more than the 67108864 allowed here"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    EditImage(O("menu_0000.bmp"));
    fs::remove_all(Listing);
    C.Make();
    Extract();
    EXPECT_TRUE(
        Has("Cannot open file " + Listing + ": " + C.Why + "; edited files were not looked for."))
        << Results();
    EXPECT_EQ(KeptCopies(), std::vector<std::string>{});
    EXPECT_FALSE(fs::is_symlink(Listing)) << "the extraction writes a listing of its own";
    EXPECT_EQ(ReadFile(Listing).find(Key), std::string::npos);
    fs::remove_all(Listing);
  }
  EXPECT_EQ(ReadFile(Elsewhere + "/files"), Stale + Key + "\n") << "written through the link";
}

// A .sources line of another shape than an extraction writes is "nothing recorded" for its
// block, wherever it stands, and the lines after it keep their blocks.
TEST(RecordedOrigins, DamagedLinesMeanNothingRecordedForTheirBlock) {
  const std::string Hex(64, 'a');
  const std::string Irl = "IRL\tmenu.irl\t/g/menu.irl\t/g/menu.pak\t" + Hex + "\t65568";
  const std::string Itm = "ITM\tgame.itm\t/g/game.itm\t/g/ref.txt\t/g/trans.txt";
  struct TCase {
    std::string Line;
    bool Damaged;
  };
  const std::vector<TCase> Cases = {
      {Irl, false},
      {Itm, false},
      {"", false},
      {"IRL\tmenu.irl\t/g/menu.irl\t/g/menu.pak\t\t0", false},  // an empty pack
      {"IRL\tmenu.irl\t/g/menu.irl\t/g/menu.pak\t" + Hex, true},
      {Irl + "\textra", true},
      {"IRL\tmenu.irl\t/g/menu.irl\t/g/menu.pak\tXYZ\t65568", true},
      {"IRL\tmenu.irl\t/g/menu.irl\t/g/menu.pak\t" + Hex + "a\t65568", true},
      {"IRL\tmenu.irl\t/g/menu.irl\t/g/menu.pak\t" + Hex + "\t-1", true},
      {"IRL\tmenu.irl\t/g/menu.irl\t/g/menu.pak\t" + Hex + "\t99999999999999999999", true},
      {Itm + "\t/g/more", true},
      {"ITM\tgame.itm", true},
      {"XYZ\ta\tb\tc\td", true},
      {"IRL" + std::string(5 * 4096, '\t'), true},
      {std::string(1, '\0'), true},
  };
  std::string Text;
  for (const TCase& C : Cases) Text += C.Line + "\n";
  long long Damaged = -1;
  const std::vector<std::string> Origins = ParseRecordedOrigins(Text, Damaged);
  ASSERT_EQ(Origins.size(), Cases.size());
  long long Expected = 0;
  for (std::size_t I = 0; I < Cases.size(); ++I) {
    Expected += Cases[I].Damaged;
    EXPECT_EQ(Origins[I], Cases[I].Damaged ? std::string() : Cases[I].Line) << "line " << I + 1;
  }
  EXPECT_EQ(Damaged, Expected);
}

// Recorded and current lines that do not match in shape tell no change, whatever they hold.
TEST(RecordedOrigins, LinesOfDifferentShapesTellNoChange) {
  const std::string Irl = "IRL\ta\tb\tc\td\te";
  for (const auto& [Was, Is] : std::vector<std::pair<std::string, std::string>>{
           {Irl + "\tf\tg", Irl + "\tf\th"},  // more fields than a list line
           {"ITM\ta\tb\tc\td\te", "ITM\ta\tb\tc\td\tf"},
           {"IRL\ta\tb\tc\td", "ITM\ta\tb\tc\te"},
           {"", ""},
           {"\t\t\t", "\t\t\tx"}}) {
    EXPECT_EQ(OriginChange(Was, Is), "") << Was << " / " << Is;
  }
  EXPECT_EQ(OriginChange("ITM\ta\tb\tc\td", "ITM\ta\tb\tc\tx"),
            "the translation file is now x, at extraction it was d");
}

// A replay over a damaged, linked or piped .sources goes on without the origin check and says
// so; it never follows the link, blocks on the FIFO or stops.
TEST_F(ProvenanceTrust, AReplayReadsOnlyASmallRegularSourcesFile) {
  const std::string Sources = MetadataPathFor(O("result.log"), ".sources");
  const std::string Recorded = ReadFile(Sources);
  struct TCase {
    const char* Name;
    std::function<void()> Make;
    std::string Says;
  };
  const std::vector<TCase> Cases = {
      {"a damaged line", [&] { WriteFile(Sources, "IRL\tbroken\n"); },
       Sources + ": 1 damaged line; its block is replayed without checking where it came from."},
      {"a link",
       [&] {
         WriteFile(Elsewhere + "/sources", Recorded);
         fs::create_symlink(Elsewhere + "/sources", Sources);
       },
       "Cannot open file " + Sources +
           ": it is a symbolic link; the blocks are replayed without checking where they came "
           "from."},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(Sources.c_str(), 0600), 0); },
       "Cannot open file " + Sources +
           ": it is not a regular file; the blocks are replayed without checking where they "
           "came from."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Extract();
    EditImage(O("menu_0000.bmp"));
    fs::remove(Sources);
    C.Make();
    const std::string Pack = ReadFile(Game + "/menu.pak");
    Replay();
    EXPECT_TRUE(Has(C.Says)) << Results();
    EXPECT_NE(ReadFile(Game + "/menu.pak"), Pack) << "the edit is replayed";
    fs::remove(Sources);
  }
}

// Extracting into a sent folder whose output names are links (a picture, the result log, the
// hidden directory) writes new files of its own there and never through the links.
TEST_F(ProvenanceTrust, ExtractionNeverWritesThroughALinkInTheOutputDirectory) {
  const std::string Profile = Elsewhere + "/profile";
  WriteFile(Profile, "export PATH=/usr/bin\n");
  ForceDirectories(Elsewhere + "/hidden");
  fs::remove_all(Out);
  ForceDirectories(Out);
  fs::create_symlink(Profile, O("menu_0000.bmp"));
  fs::create_symlink(Profile, O("result.log"));
  fs::create_directory_symlink(Elsewhere + "/hidden", O(".brindlecast"));
  Extract();
  EXPECT_EQ(ReadFile(Profile), "export PATH=/usr/bin\n");
  EXPECT_TRUE(fs::is_empty(Elsewhere + "/hidden"));
  for (const char* Name : {"menu_0000.bmp", "result.log"}) {
    EXPECT_FALSE(fs::is_symlink(O(Name))) << Name;
    EXPECT_TRUE(fs::is_regular_file(O(Name))) << Name;
  }
  EXPECT_FALSE(fs::is_symlink(O(".brindlecast")));
  EXPECT_TRUE(fs::exists(MetadataPathFor(O("result.log"), ".files")));
}
