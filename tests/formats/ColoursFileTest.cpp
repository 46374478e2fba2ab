// The colour tables kept beside extracted pictures: written and read back, and read as input
// from a stranger (the folder travels): no link, FIFO or huge file, damaged content refused
// with the file and the line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "formats/ColourMapFile.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<TRGB> Ramp(int Count, int Step) {
  std::vector<TRGB> Colours;
  for (int I = 0; I < Count; ++I)
    Colours.push_back({static_cast<std::uint8_t>(I * Step), static_cast<std::uint8_t>(I),
                       static_cast<std::uint8_t>(255 - I)});
  return Colours;
}

// The message of what Read throws, or "" when it throws nothing.
std::string Failure(const std::function<void()>& Read) {
  // Only EPlatformError is caught, so any other exception still fails the test.
  try {
    Read();
  } catch (const EPlatformError& E) {
    return E.what();
  }
  return "";
}

}  // namespace

TEST(ColoursFile, TablesReadBackAsWritten) {
  TTempDir Temp;
  const std::string Path = ColoursFilePath(Temp.Path(), "menu");
  const std::map<std::string, std::vector<TRGB>> Images = {
      {"menu_0000", Ramp(16, 3)}, {"menu_0001", Ramp(256, 1)}, {"menu_0002", Ramp(16, 3)}};
  WriteColoursFile(Path, Images);
  // The map holds two identical tables, menu_0000 and menu_0002, and it must still read back equal
  // as a whole.
  EXPECT_EQ(ReadColoursFile(Path), Images);
  std::map<std::string, std::map<std::string, std::vector<TRGB>>> Cache;
  // The table is found from the bitmap's file name, menu_0001.bmp, through the colours file beside
  // it. The empty Cache is filled by the call.
  EXPECT_EQ(FindImageColours(Temp.Path("menu_0001.bmp"), Cache).Table, Ramp(256, 1));
  // Writing no tables removes the file, and reading a missing file gives an empty map rather than
  // an error.
  WriteColoursFile(Path, {});
  EXPECT_FALSE(fs::exists(Path));
  EXPECT_TRUE(ReadColoursFile(Path).empty()) << "a missing file holds no tables";
}

// A colours file that is no small regular file is not read, and the message names it.
TEST(ColoursFile, OnlyASmallRegularFileIsRead) {
  TTempDir Temp;
  const std::string Path = ColoursFilePath(Temp.Path(), "menu");
  const std::string Elsewhere = Temp.Path("tables");
  // A valid colours file is written elsewhere so that the link case points at readable tables.
  WriteColoursFile(Elsewhere, {{"menu_0000", Ramp(16, 5)}});
  // The parent of Path must exist before each case creates its entry there.
  ForceDirectories(ExtractFileDir(Path));
  struct TCase {
    const char* Name;
    std::function<void()> Make;
    std::string Why;
  };
  const std::vector<TCase> Cases = {
      {"a link to tables elsewhere", [&] { fs::create_symlink(Elsewhere, Path); },
       "it is a symbolic link"},
      {"a dangling link", [&] { fs::create_symlink(Temp.Path("gone"), Path); },
       "it is a symbolic link"},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0); }, "it is not a regular file"},
      {"a directory", [&] { fs::create_directory(Path); }, "it is not a regular file"},
      {"over 64 MiB (sparse)",
       [&] {
         WriteFile(Path, "brindlecast-colours 1\n");
         // resize_file pads with zeros, so the file is one byte over the limit while holding
         // little real data. The size check has to refuse it before the content is read.
         fs::resize_file(Path, MaxColoursFileBytes + 1);
       },
       "it is 67108865 bytes, more than the 67108864 allowed here"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    // remove_all clears what the previous case left, even a directory. For a link it removes the
    // link, not its target.
    fs::remove_all(Path);
    C.Make();
    // The direct read and the lookup through FindImageColours must refuse with the same message.
    EXPECT_EQ(Failure([&] { ReadColoursFile(Path); }), "Cannot open file " + Path + ": " + C.Why);
    std::map<std::string, std::map<std::string, std::vector<TRGB>>> Cache;
    EXPECT_EQ(Failure([&] { FindImageColours(Temp.Path("menu_0000.bmp"), Cache); }),
              "Cannot open file " + Path + ": " + C.Why);
  }
}

// Damaged content is refused with the file and the line.
TEST(ColoursFile, DamagedContentNamesTheFileAndLine) {
  const std::string Head = "brindlecast-colours 1\n";
  // A complete 16-colour table line; each "0A0B0C" is the colour 10, 11, 12.
  std::string Table16 = "table 0 16";
  for (int I = 0; I < 16; ++I) Table16 += " 0A0B0C";
  struct TCase {
    std::string Text;
    std::string Says;
  };
  const std::vector<TCase> Cases = {
      {"brindlecast-colours 2\n", "line 1: not a colour table file of this version"},
      {Head + "table 0 17 000000\n", "line 2: damaged table line"},
      {Head + "table -1 16\n", "line 2: damaged table line"},
      {Head + "table 99999999999 16\n", "line 2: damaged table line"},
      {Head + "table 0 16 00000G\n", "line 2: damaged colour in table 0"},
      {Head + "table 0 16 000000\n", "line 2: damaged colour in table 0"},
      {Head + "image menu_0000 0\n", "line 2: image line names no table above it"},
      {Head + Table16 + "\nimage menu_0000 1\n", "line 3: image line names no table above it"},
      {Head + Table16 + "\nimage menu_0000\n", "line 3: image line names no table above it"},
      {Head + "palette 0\n", "line 2: unknown line"},
      {Head + "\n" + std::string(MaxColoursLineBytes + 1, ' ') + "\n",
       "line 3: longer than 8192 bytes"},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(Failure([&] { ParseColoursFile(C.Text, "/o/.brindlecast/menu.colours"); }),
              "/o/.brindlecast/menu.colours " + C.Says)
        << C.Text.substr(0, 80);
  // The blank line is skipped, and menu_0003 gets table 0's sixteen colours of 10, 11, 12.
  EXPECT_EQ(ParseColoursFile(Head + Table16 + "\n\nimage menu_0003 0\n", "x").at("menu_0003"),
            std::vector<TRGB>(16, TRGB{10, 11, 12}));
}
