// Pair files whose lines were deleted or inserted since extraction: the extraction records the
// fingerprint of every line it wrote, and the replay compares the edited file with them, so a
// shift that the reference texts alone cannot show (untranslated lines equal their reference)
// refuses the whole pair file, named at the line where it starts. Also the record itself, read
// as a stranger's file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/core/InsertHandlers.h"
#include "formats/FormatHandlers.h"
#include "formats/PairLines.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Fingerprint.h"
#include "platform/Streams.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A game of 150 text lines after a comment: every tenth one translated, the rest untranslated
// (equal to the reference); lines 40 to 45 all "Yes", the 7th with trailing blanks.
struct TGame {
  std::string Reference = ";texts\n", Translation = "c\n";
  TGame() {
    for (int I = 1; I <= 150; ++I) {
      std::string Text = I >= 40 && I <= 45 ? "Yes" : "Text " + std::to_string(I);
      if (I == 7) Text += "  ";
      Reference += Text + "\n";
      Translation += (I % 10 == 0 ? "Texte " + std::to_string(I) : Text) + "\n";
    }
  }
};

std::vector<std::string> SplitCrLf(const std::string& Text) {
  std::vector<std::string> Lines;
  for (std::size_t At = 0; At < Text.size();) {
    std::size_t End = Text.find("\r\n", At);
    Lines.push_back(Text.substr(At, End - At));
    At = End + 2;
  }
  return Lines;
}

// Lines ending in LF or CR LF, the ends left out.
std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  for (std::size_t At = 0; At < Text.size();) {
    std::size_t End = Text.find('\n', At);
    std::string Line = Text.substr(At, End - At);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    Lines.push_back(Line);
    At = End + 1;
  }
  return Lines;
}

std::string JoinCrLf(const std::vector<std::string>& Lines) {
  std::string Out;
  for (const std::string& Line : Lines) Out += Line + "\r\n";
  return Out;
}

class PairShiftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OutDir = Temp.Path("out");
    ASSERT_TRUE(ForceDirectories(OutDir));
    Run.OutputDir = OutDir;
    WriteFile(Temp.Path("game.ref"), Game.Reference);
    WriteFile(Temp.Path("game.tr"), Game.Translation);
    Itm = Temp.Path("game.itm");
    WriteFile(Itm, Temp.Path("game.ref") + "\n" + Temp.Path("game.tr") + "\n");
  }
  // Extracts the pair file; returns its lines.
  std::vector<std::string> Extract(TTextFormat Format = tfPairText) {
    Run.Options.TextFormat = Format;
    Run.ResultList.Clear();
    Run.NamesInRun.clear();
    ExtractItemComparator(Run, Itm);
    return Format == tfPairText ? SplitCrLf(ReadFile(Pairs())) : std::vector<std::string>();
  }
  // Puts the pair file Lines back; the error's message, empty when there was none.
  std::string Insert(const std::vector<std::string>& Lines) {
    WriteFile(Pairs(), JoinCrLf(Lines));
    Run.ReplayList.Clear();
    Run.ReplayList.Add("ITM");
    Run.ReplayList.Add(Pairs());
    Run.TargetPath = Itm;
    Run.TargetStream = std::make_unique<TFileStream>(Itm, fmOpenReadWriteExclusive);
    try {
      InsertItemComparator(Run, 1);
    } catch (const EPlatformError& Error) {
      return Error.what();
    }
    return {};
  }
  std::string Pairs() const { return OutDir + "/complete.txt"; }
  std::string Record() const { return OutDir + "/.brindlecast/complete.txt.lines"; }
  std::string Translation() const { return ReadFile(Temp.Path("game.tr")); }
  std::string AllResults() const {
    std::string Out;
    for (const std::string& Line : View.Results) Out += Line + "\n";
    return Out;
  }

  TGame Game;
  TTempDir Temp;
  std::string OutDir, Itm;
  TRecordingView View;
  TRunContext Run{View};
};

// Edits of the extracted pair file (line numbers 1-based: pair k is lines 2k - 1 and 2k).
struct TShiftCase {
  const char* Name;
  void (*Edit)(std::vector<std::string>&);
  std::vector<std::string> Mentions;  // empty: accepted
};

TEST_F(PairShiftTest, LinesDeletedOrInsertedRefuseThePairFileWhereTheyShift) {
  const std::vector<TShiftCase> Cases = {
      {"a translation deleted and an empty line added at the end (untranslated lines around)",
       [](std::vector<std::string>& L) {
         L.erase(L.begin() + 201);  // line 202, the translation of text 101
         L.push_back("");
       },
       {", line 202: line 202 as extracted (the translation of line 102 of reference file ",
        "\"Text 101\") was deleted; every pair after it is a line off its place"}},
      {"a line inserted",
       [](std::vector<std::string>& L) { L.insert(L.begin() + 100, "Neuer Text"); },
       {", line 101: a line was added, \"Neuer Text\"; every pair after it is a line off"}},
      {"a reference line deleted alone",
       [](std::vector<std::string>& L) { L.erase(L.begin() + 98); },
       {", line 99: line 99 as extracted (the reference text of line 51 ", "\"Text 50\")"}},
      {"a line deleted from a run of equal texts: named where the run is one short",
       [](std::vector<std::string>& L) { L.erase(L.begin() + 80); },  // line 81, "Yes"
       {", line 90: line 90 as extracted (the translation of line 46 ", "\"Yes\""}},
      {"two lines deleted, one after another",
       [](std::vector<std::string>& L) { L.erase(L.begin() + 9, L.begin() + 11); },
       {", line 10: lines 10 to 11 as extracted (the first the translation of line 6 ",
        "every pair after them is 2 lines off its place"}},
      {"a translation replaced by two lines",
       [](std::vector<std::string>& L) {
         L[19] = "Zwanzig";
         L.insert(L.begin() + 20, "Zwanzig, weiter");
       },
       {", line 21: a line was added, \"Zwanzig, weiter\"; every pair after it is a line"}},
      {"a translation changed and the untranslated line after it deleted",
       [](std::vector<std::string>& L) {
         L[199] = "Hundert";
         L.erase(L.begin() + 201);
       },
       {", line 202: line 202 as extracted (the translation of line 102 ", "\"Text 101\")"}},
      {"every translation changed",
       [](std::vector<std::string>& L) {
         for (std::size_t I = 1; I < L.size(); I += 2) L[I] = "T" + std::to_string(I);
       },
       {}},
      {"one translation set to the next reference text (untranslated itself)",
       [](std::vector<std::string>& L) { L[1] = L[2]; },
       {}},
      {"two translations in a row set to the next reference text",
       [](std::vector<std::string>& L) {
         L[1] = L[2];
         L[3] = L[4];
       },
       {}},
      {"every translation set to the next reference text reads as a shift",
       [](std::vector<std::string>& L) {
         for (std::size_t I = 1; I + 1 < L.size(); I += 2) L[I] = L[I + 1];
         L.back() = "End";
       },
       {", line 2: line 2 as extracted (the translation of line 2 ", "was deleted"}},
      {"empty lines added after the last pair",
       [](std::vector<std::string>& L) {
         L.push_back("");
         L.push_back("");
       },
       {}},
  };
  const std::vector<std::string> Extracted = Extract();
  ASSERT_EQ(Extracted.size(), 300u);
  for (const TShiftCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(Temp.Path("game.tr"), Game.Translation);
    View.Results.clear();
    std::vector<std::string> Lines = Extracted;
    Case.Edit(Lines);
    const std::string Message = Insert(Lines);
    if (Case.Mentions.empty()) {
      EXPECT_EQ(Message, "");
      // Each pair's translation went to its own line.
      const std::vector<std::string> Got = SplitLines(Translation());
      ASSERT_EQ(Got.size(), 151u) << Translation();
      for (std::size_t Pair = 0; Pair < 150; ++Pair) {
        std::string Expected = Lines[2 * Pair + 1];
        for (std::size_t I = Expected.size(); I > 0 && Expected[I - 1] == '$'; --I)
          Expected[I - 1] = ' ';
        ASSERT_EQ(Got[Pair + 1], Expected) << "pair " << Pair + 1;
      }
      continue;
    }
    EXPECT_EQ(Message.rfind("Pair file " + Pairs(), 0), 0u) << Message;
    for (const std::string& Part : Case.Mentions)
      EXPECT_NE(Message.find(Part), std::string::npos) << Message;
    EXPECT_NE(Message.find("nothing of the pair file was written back"), std::string::npos);
    EXPECT_EQ(Translation(), Game.Translation) << "the translation file is left byte for byte";
  }
}

// Without the record (an extraction from before it existed) the replay checks the pairs as it
// always did: a deleted line shows only where a translated line reaches a reference line's place.
TEST_F(PairShiftTest, WithoutTheRecordThePairsAreCheckedAsBefore) {
  std::vector<std::string> Lines = Extract();
  ASSERT_TRUE(fs::is_regular_file(Record()));
  fs::remove(Record());
  Lines.erase(Lines.begin() + 201);
  EXPECT_EQ(Insert(Lines), "Pair file " + Pairs() +
                               ", line 219: the reference text \"Texte 110\" no longer equals "
                               "line 111 of reference file " +
                               Temp.Path("game.ref") +
                               ", \"Text 110\"; nothing of the pair file was written back");
  EXPECT_EQ(Translation(), Game.Translation);
}

// A record that is not one is said in the results and ignored: the replay then checks the
// pairs as without it, and takes an ordinary edit.
struct TDamageCase {
  const char* Name;
  void (*Spoil)(const std::string& Record);
  std::string Says;
};

TEST_F(PairShiftTest, DamagedOrHostileRecordsAreIgnored) {
  const std::vector<TDamageCase> Cases = {
      {"a link to a good record",
       [](const std::string& R) {
         fs::rename(R, R + ".real");
         fs::create_symlink(R + ".real", R);
       },
       "it is a symbolic link"},
      {"a directory",
       [](const std::string& R) {
         fs::remove(R);
         fs::create_directory(R);
       },
       "it is not a regular file"},
      {"a FIFO",
       [](const std::string& R) {
         fs::remove(R);
         ::mkfifo(R.c_str(), 0600);
       },
       "it is not a regular file"},
      {"cut short", [](const std::string& R) { fs::resize_file(R, fs::file_size(R) - 5); },
       "cut short or added to"},
      {"another header",
       [](const std::string& R) {
         std::string Bytes = ReadFile(R);
         Bytes[18] = '2';  // "brindlecast-lines 2"
         WriteFile(R, Bytes);
       },
       "not a line record of this version"},
      {"a count it cannot hold",
       [](const std::string& R) { WriteFile(R, "brindlecast-lines 1 999999999999\n"); },
       "more than"},
      {"a fingerprint changed",
       [](const std::string& R) {
         std::string Bytes = ReadFile(R);
         Bytes[30] ^= 1;
         WriteFile(R, Bytes);
       },
       "do not match their check"},
  };
  for (const TDamageCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(Temp.Path("game.tr"), Game.Translation);
    View.Results.clear();
    std::error_code Ignored;
    fs::remove_all(OutDir + "/.brindlecast", Ignored);
    std::vector<std::string> Lines = Extract();
    Case.Spoil(Record());
    Lines[1] = "Eins";
    EXPECT_EQ(Insert(Lines), "");
    EXPECT_EQ(Translation().substr(0, 9), "c\r\nEins\r\n");
    const std::string Results = AllResults();
    EXPECT_NE(Results.find(Record()), std::string::npos) << Results;
    EXPECT_NE(Results.find(Case.Says), std::string::npos) << Results;
    EXPECT_NE(Results.find("the record is ignored"), std::string::npos) << Results;
  }
}

// The record describes the pair file as written: replaced by each extraction (a link put in its
// place is replaced, not followed), and removed by an extraction to a PO file of the same name.
TEST_F(PairShiftTest, TheRecordFollowsTheExtractions) {
  Extract();
  const std::string Header = "brindlecast-lines 1 300\n";
  EXPECT_EQ(ReadFile(Record()).substr(0, Header.size()), Header);
  EXPECT_EQ(fs::file_size(Record()), Header.size() + 301 * 8);

  const std::string Elsewhere = Temp.Path("elsewhere");
  WriteFile(Elsewhere, "keep");
  fs::remove(Record());
  fs::create_symlink(Elsewhere, Record());
  Extract();
  EXPECT_FALSE(fs::is_symlink(Record()));
  EXPECT_EQ(ReadFile(Elsewhere), "keep");

  const TRecordedPairLines Read = ReadPairLines(Pairs());
  ASSERT_TRUE(Read.Found) << Read.Damage;
  ASSERT_EQ(Read.Lines.size(), 300u);
  EXPECT_EQ(Read.Lines[12], MarkedLineFingerprint("Text 7  "));
  EXPECT_EQ(Read.Lines[12], Fingerprint(std::string("Text 7$$")));

  Extract(tfPo);
  EXPECT_FALSE(fs::exists(Record()));
}

// The decision on fingerprints alone, with a budget small enough to be passed.
struct TLayoutCase {
  const char* Name;
  std::vector<std::uint64_t> Written, Edited;
  std::size_t Budget;
  TPairLayout Layout;
  TDiffHunk At;
};

TEST(PairLayout, ComparesAsWrittenWithNow) {
  // Pairs (reference, translation): 1 1, 2 2, 3 3, 4 4 (untranslated).
  const std::vector<std::uint64_t> W = {1, 1, 2, 2, 3, 3, 4, 4};
  const std::vector<TLayoutCase> Cases = {
      {"unchanged", W, W, 10, plInPlace, {}},
      {"translations changed", W, {1, 9, 2, 8, 3, 7, 4, 6}, 10, plInPlace, {}},
      {"a line deleted and one added at the end",
       W,
       {1, 1, 2, 3, 3, 4, 4, 0},
       10,
       plShifted,
       {3, 1, 3, 0}},
      {"the same past the budget", W, {1, 1, 2, 3, 3, 4, 4, 0}, 1, plInPlace, {}},
      {"a line inserted past the budget", W, {1, 5, 1, 2, 2, 3, 3, 4, 4}, 0, plUndecided, {}},
      {"a line inserted", W, {1, 5, 1, 2, 2, 3, 3, 4, 4}, 10, plShifted, {1, 0, 1, 1}},
      {"a line changed and the next deleted",
       {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6},
       {1, 9, 2, 3, 3, 4, 4, 5, 5, 6, 6, 0},
       10,
       plShifted,
       {3, 1, 3, 0}},
      {"a line changed and one added after it",
       W,
       {1, 9, 5, 2, 2, 3, 3, 4},
       10,
       plShifted,
       {2, 0, 2, 1}},
      {"the last line deleted", W, {1, 1, 2, 2, 3, 3, 4}, 10, plInPlace, {}},
      {"lines added after the last pair", W, {1, 1, 2, 2, 3, 3, 4, 4, 0, 0}, 10, plInPlace, {}},
      {"a reference line changed", W, {1, 1, 9, 2, 3, 3, 4, 4}, 10, plInPlace, {}},
  };
  for (const TLayoutCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const TPairLayoutVerdict Verdict = ComparePairLines(Case.Written, Case.Edited, Case.Budget);
    EXPECT_EQ(Verdict.Layout, Case.Layout);
    if (Case.Layout == plShifted) {
      EXPECT_EQ(Verdict.At, Case.At);
    }
  }
}

}  // namespace
