/*
 * Checks the table of source formats that the window's filter, the type choices, the file-name
 * detection and the format names all read. Filter indexes run from 1 and type choices from 0, and
 * both give the same codes. The last loop takes each of the four entries and checks that its type
 * name, filter index, extension and code each lead back to that same entry.
 */
#include <gtest/gtest.h>

#include "include/SharedConstants.h"

TEST(FormatTable, FilterIndexesAndTypeChoicesGiveTheirCodes) {
  EXPECT_EQ(CodeFromFilterIndex(1), sfImageList);
  EXPECT_EQ(CodeFromFilterIndex(2), sfItemComparator);
  EXPECT_EQ(CodeFromFilterIndex(3), sfProjectList);  // runs against the entry order
  EXPECT_EQ(CodeFromFilterIndex(4), sfLog);
  EXPECT_EQ(CodeFromFilterIndex(0), sfNone);
  // Indexes outside 1 to 4 give sfNone, not sfUnknown.
  EXPECT_EQ(CodeFromFilterIndex(5), sfNone);
  // A type choice is always its filter index minus one; for example, choice 2 and index 3 both
  // give sfProjectList.
  for (int Choice = 0; Choice < 4; ++Choice)
    EXPECT_EQ(CodeFromTypeChoice(Choice), CodeFromFilterIndex(Choice + 1));
}

TEST(FormatTable, NamesForWritingAndReading) {
  EXPECT_EQ(FormatName(sfImageList), "IRL");
  EXPECT_EQ(FormatName(sfItemComparator), "ITM");
  // Only image lists and item comparators have a name, the word written after "#Format: " in a
  // result log; logs and project lists get an empty name.
  EXPECT_EQ(FormatName(sfLog), "");
  EXPECT_EQ(FormatName(sfProjectList), "");
  EXPECT_EQ(CodeFromName("IRL"), sfImageList);
  EXPECT_EQ(CodeFromName("ITM"), sfItemComparator);
  // Name lookup is exact and case-sensitive: lower case, an extra letter or an empty word gives
  // sfUnknown, which differs from the sfNone of a bad index.
  for (const char* Word : {"irl", "IRLX", "", "Itm"})
    EXPECT_EQ(CodeFromName(Word), sfUnknown) << Word;
}

// What the window's filter, the drop, the command line and the gathering read of the table.
TEST(FormatTable, ExtensionsFiltersAndTypesComeFromOneEntry) {
  // The filter alternates a description and its pattern, all joined by "|", in entry order.
  EXPECT_EQ(SourceFilter,
            "Image Resource Lists (*.irl)|*.irl|Item Comparator (*.itm)|*.itm|"
            "Project list files (*.lst)|*.lst|Log files (*.log)|*.log");
  struct TCase {
    const char* Name;
    TSourceFormat Code;
  };
  // Only the final extension counts, matched without regard to case: "menu.irl.bak" is no format,
  // ".irl" alone is an image list, and a name without a dot is none.
  for (const TCase& C : std::initializer_list<TCase>{{"menu.irl", sfImageList},
                                                     {"MENU.IRL", sfImageList},
                                                     {"game.old.itm", sfItemComparator},
                                                     {"all.lst", sfProjectList},
                                                     {"result.log", sfLog},
                                                     {".irl", sfImageList},
                                                     {"menu.irl.bak", sfNone},
                                                     {"irl", sfNone},
                                                     {"", sfNone}})
    EXPECT_EQ(CodeFromFileName(C.Name), C.Code) << C.Name;
  for (int Choice = 0; Choice < 4; ++Choice) {
    const TFormatEntry& Entry = FormatTable[Choice];
    EXPECT_EQ(TypeChoiceFromName(Entry.Type), Choice);
    EXPECT_EQ(FilterIndexOf(Entry.Code), Choice + 1);
    EXPECT_EQ(CodeFromFileName("x" + std::string(Entry.Extension)), Entry.Code);
    EXPECT_EQ(FormatEntryOf(Entry.Code), &Entry);
  }
  // Type names are the upper-case format words, so "ITM" is choice 1 and an unknown word gives -1.
  EXPECT_EQ(TypeChoiceFromName("ITM"), 1);
  EXPECT_EQ(TypeChoiceFromName("bmp"), -1);
  EXPECT_EQ(FilterIndexOf(sfUnknown), 0);
  // Codes without an entry, such as sfNone, give a null entry.
  EXPECT_EQ(FormatEntryOf(sfNone), nullptr);
}
