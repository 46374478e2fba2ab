// The example game that ships with the program, and its copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/core/ExampleGame.h"
#include "platform/Errors.h"
#include "tests/support/TestSupport.h"

namespace {
namespace fs = std::filesystem;

// Sets an environment variable for one test, and puts it back as it was.
class TScopedEnvironment {
 public:
  TScopedEnvironment(const char* Name, const std::string& Value) : Name(Name) {
    if (const char* Old = std::getenv(Name)) Saved = Old;
    Had = std::getenv(Name) != nullptr;
    ::setenv(Name, Value.c_str(), 1);
  }
  ~TScopedEnvironment() {
    if (Had)
      ::setenv(Name, Saved.c_str(), 1);
    else
      ::unsetenv(Name);
  }

 private:
  const char* Name;
  std::string Saved;
  bool Had = false;
};

TEST(ExampleGame, IsSmallAndItsCopyNamesItsFilesByAbsolutePaths) {
  const std::string Shipped = std::string(BRINDLECAST_SOURCE_DIR) + "/examples/tiny-game";
  TScopedEnvironment Examples("BRINDLECAST_EXAMPLES",
                              std::string(BRINDLECAST_SOURCE_DIR) + "/examples");
  ASSERT_EQ(ExampleGameDir(), Shipped);
  std::uintmax_t Bytes = 0;
  for (const auto& Entry : fs::recursive_directory_iterator(Shipped))
    if (Entry.is_regular_file()) Bytes += Entry.file_size();
  EXPECT_LT(Bytes, 1000u * 1000u);

  TTempDir Dir;
  const std::string Dest = Dir.Path("new/tiny");
  const std::vector<std::string> Sources = CopyExampleGame(Dest);
  ASSERT_EQ(Sources, (std::vector<std::string>{Dest + "/tiny.irl", Dest + "/tiny.itm"}));
  EXPECT_EQ(ReadFile(Dest + "/tiny.irl"), Dest + "/tiny.pak\n8\n8\n4\n4\n");
  EXPECT_EQ(ReadFile(Dest + "/tiny.itm"), Dest + "/text/en.txt\n" + Dest + "/text/fr.txt\n");
  for (const char* Same :
       {"tiny.pak", "tiny.irl.palettes", "tiny.itm.checks", "text/en.txt", "text/fr.txt"})
    EXPECT_EQ(ReadFile(Dest + "/" + Same), ReadFile(Shipped + "/" + Same)) << Same;

  // A second copy into the same place, or into a folder holding one of the game's files, is
  // refused by name and writes nothing.
  ForceDirectories(Dir.Path("other"));
  WriteFile(Dir.Path("other/tiny.itm.checks"), "max-chars 5\n");
  struct TCase {
    std::string Dest;
    std::string Names;
  };
  for (const TCase& Case : std::vector<TCase>{{Dest, "tiny.pak, tiny.irl,"},
                                              {Dir.Path("other"), "game's tiny.itm.checks;"}}) {
    try {
      CopyExampleGame(Case.Dest);
      ADD_FAILURE() << Case.Dest << " was copied over";
    } catch (const EFCreateError& Refused) {
      EXPECT_NE(std::string(Refused.what()).find(Case.Names), std::string::npos) << Refused.what();
    }
  }
  EXPECT_EQ(ReadFile(Dir.Path("other/tiny.itm.checks")), "max-chars 5\n");
  EXPECT_FALSE(FileExists(Dir.Path("other/tiny.pak")));
}

TEST(ExampleGame, AnExamplesDirectoryWithoutTheGameIsSaidSo) {
  TTempDir Dir;
  TScopedEnvironment Examples("BRINDLECAST_EXAMPLES", Dir.Path());
  EXPECT_EQ(ExampleGameDir(), "");
  EXPECT_THROW(CopyExampleGame(Dir.Path("copy")), EFOpenError);
  EXPECT_FALSE(DirectoryExists(Dir.Path("copy")));
}
}  // namespace
