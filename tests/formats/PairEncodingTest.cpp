// Pair files in the translator's encoding: extraction with --encoding writes complete.txt in
// UTF-8 and records the game's encoding beside the log; the replay converts each translation
// back, refusing by line and character what the game's encoding cannot hold. Also the
// byte-order mark an editor's "UTF-8 with BOM" save puts at the start of a pair file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/InsertHandlers.h"
#include "formats/FormatHandlers.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Streams.h"
#include "tests/support/TestSupport.h"

namespace {

class PairEncodingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    OutDir = Temp.Path("out");
    ASSERT_TRUE(ForceDirectories(OutDir));
    View.ChosenDir = OutDir;
    Run.OutputDir = OutDir;
  }

  std::string Write(const std::string& Name, const std::string& Bytes) {
    std::string Path = Temp.Path(Name);
    WriteWholeFile(Path, Bytes);
    return Path;
  }
  std::string MakeComparator(const std::string& Reference, const std::string& Translation) {
    Write("game.ref", Reference);
    Write("game.tr", Translation);
    return Write("game.itm", Temp.Path("game.ref") + "\r\n" + Temp.Path("game.tr") + "\r\n");
  }
  // Extracts the pair file with the given encoding; returns its path.
  std::string Extract(const std::string& Itm, const std::string& Encoding) {
    Run.Options.TextFormat = tfPairText;
    Run.Options.Encoding = Encoding;
    Run.ResultList.Clear();
    Run.NamesInRun.clear();
    ExtractItemComparator(Run, Itm);
    EXPECT_EQ(Run.ResultList.Count(), 1);
    return Run.ResultList.Count() == 1 ? Run.ResultList[0] : std::string();
  }
  // Puts the pair file back; returns the error's message, empty when there was none.
  std::string Insert(const std::string& Itm, const std::string& Entry) {
    Run.ReplayList.Clear();
    Run.ReplayList.Add("ITM");
    Run.ReplayList.Add(Entry);
    Run.TargetPath = Itm;
    Run.TargetStream = std::make_unique<TFileStream>(Itm, fmOpenReadWriteExclusive);
    try {
      InsertItemComparator(Run, 1);
    } catch (const EFormatError& Error) {
      return Error.what();
    }
    return {};
  }
  std::string Translation() const { return ReadWholeFile(Temp.Path("game.tr")); }
  std::string Record() const { return OutDir + "/.brindlecast/complete.txt.encoding"; }
  std::string AllResults() const {
    std::string Out;
    for (const std::string& Line : View.Results) Out += Line + "\n";
    return Out;
  }

  TTempDir Temp;
  std::string OutDir;
  TRecordingView View;
  TRunContext Run{View};
};

// A CP1252 game: the pair file is UTF-8 ("$" marks kept), an edit with a character CP1252 holds
// goes back as the game's byte, and unedited pairs leave their lines as they are.
TEST_F(PairEncodingTest, Cp1252GameRoundTripsThroughAUtf8PairFile) {
  std::string Itm =
      MakeComparator("Caf\xe9\nPrice  \n;c\nNa\xefve\n", "Caf\xe9\nPrix  \nx\nna\xefve\n");
  std::string Pairs = Extract(Itm, "CP1252");
  EXPECT_EQ(ReadWholeFile(Pairs),
            "Caf\xC3\xA9\r\nCaf\xC3\xA9\r\nPrice$$\r\nPrix$$\r\nNa\xC3\xAFve\r\nna\xC3\xAFve\r\n");
  EXPECT_EQ(ReadWholeFile(Record()), "brindlecast-encoding 1\nCP1252\n");

  EXPECT_EQ(Insert(Itm, Pairs), "");
  EXPECT_EQ(Translation(), "Caf\xe9\nPrix  \nx\nna\xefve\n") << "nothing edited, nothing written";

  WriteWholeFile(Pairs,
                 "Caf\xC3\xA9\r\nCaf\xC3\xA9\r\nPrice$$\r\nPrix \xE2\x82\xAC$\r\n"
                 "Na\xC3\xAFve\r\nNa\xC3\xAFve \xC5\x93uvre\r\n");
  EXPECT_EQ(Insert(Itm, Pairs), "");
  EXPECT_EQ(Translation(), "Caf\xe9\r\nPrix \x80 \r\nx\r\nNa\xefve \x9cuvre\r\n");
  EXPECT_EQ(AllResults(), "");
}

// Without --encoding (or with UTF-8) the pair file holds the game's bytes as before, and no
// record is kept: one left by an earlier extraction into the same folder goes.
TEST_F(PairEncodingTest, WithoutAnEncodingThePairFileHoldsTheGameBytes) {
  std::string Itm = MakeComparator("Caf\xe9\n", "Caf\xe9 \n");
  Extract(Itm, "CP1252");
  ASSERT_TRUE(FileExists(Record()));
  for (const char* Encoding : {"", "UTF-8"}) {
    SCOPED_TRACE(Encoding);
    std::string Pairs = Extract(Itm, Encoding);
    EXPECT_EQ(ReadWholeFile(Pairs), "Caf\xe9\r\nCaf\xe9$\r\n");
    EXPECT_FALSE(FileExists(Record()));
    WriteWholeFile(Pairs,
                   "Caf\xe9\r\nK\xe4"
                   "ffchen$\r\n");
    EXPECT_EQ(Insert(Itm, Pairs), "");
    EXPECT_EQ(Translation(),
              "K\xe4"
              "ffchen \r\n");
    Write("game.tr", "Caf\xe9 \n");
  }
}

// Every translation the game's encoding cannot hold is named, by pair file line and
// character; the translation file stays as it was.
TEST_F(PairEncodingTest, CharactersTheGameCannotHoldAreRefusedByLineAndCharacter) {
  std::string Itm = MakeComparator("a\nb\nc\n", "A\nB\nC\n");
  std::string Pairs = Extract(Itm, "CP1252");
  WriteWholeFile(Pairs,
                 "a\r\nYes \xE6\x97\xA5\xE6\x9C\xAC\r\nb\r\nfine \xE2\x82\xAC\r\nc\r\n"
                 "\xCE\xA9mega\r\n");
  std::string Message = Insert(Itm, Pairs);
  EXPECT_EQ(AllResults(),
            Pairs +
                ":2: error: encoding: the character \"\xE6\x97\xA5\" (U+65E5) at column 5 "
                "cannot be held in CP1252, the game's encoding\n" +
                Pairs +
                ":6: error: encoding: the character \"\xCE\xA9\" (U+03A9) at column 1 "
                "cannot be held in CP1252, the game's encoding\n");
  EXPECT_EQ(Message, "Pair file " + Pairs +
                         ", line 2: the character \"\xE6\x97\xA5\" (U+65E5) at column 5 cannot "
                         "be held in CP1252, the game's encoding (2 translations cannot be "
                         "converted, each named in the results); nothing of the pair file was "
                         "written back");
  EXPECT_EQ(Translation(), "A\nB\nC\n");

  // Bytes that are no UTF-8 at all, as an editor saving in the game's encoding leaves them.
  View.Results.clear();
  WriteWholeFile(Pairs, "a\r\nCaf\xe9\r\nb\r\nB\r\nc\r\nC\r\n");
  Message = Insert(Itm, Pairs);
  EXPECT_NE(Message.find(", line 2: the translation is not valid UTF-8 (byte 0xE9 at column 4)"),
            std::string::npos)
      << Message;
  EXPECT_EQ(Translation(), "A\nB\nC\n");
}

// A pair file that an editor saved as "UTF-8 with BOM": the mark is dropped with a results
// line, with or without --encoding. A game whose reference file begins with the mark keeps it.
TEST_F(PairEncodingTest, ByteOrderMarkOfAnEditorIsDropped) {
  for (const char* Encoding : {"", "CP1252"}) {
    SCOPED_TRACE(Encoding);
    View.Results.clear();
    std::string Itm = MakeComparator("Hello\nBye\n", "Hello\nBye\n");
    std::string Pairs = Extract(Itm, Encoding);
    WriteWholeFile(Pairs, "\xEF\xBB\xBFHello\r\nHallo\r\nBye\r\nTsch\xC3\xBCss\r\n");
    EXPECT_EQ(Insert(Itm, Pairs), "");
    EXPECT_EQ(AllResults(), "Pair file " + Pairs +
                                ": the UTF-8 byte-order mark at its start (an editor's \"UTF-8 "
                                "with BOM\") was dropped; the game's reference file has none\n");
    EXPECT_EQ(Translation(),
              std::string(*Encoding ? "Hallo\r\nTsch\xFCss\r\n" : "Hallo\r\nTsch\xC3\xBCss\r\n"));
  }

  View.Results.clear();
  std::string Itm = MakeComparator("\xEF\xBB\xBFHello\nBye\n", "\xEF\xBB\xBFHello\nBye\n");
  std::string Pairs = Extract(Itm, "");
  WriteWholeFile(Pairs, "\xEF\xBB\xBFHello\r\n\xEF\xBB\xBFHallo\r\nBye\r\nBye\r\n");
  EXPECT_EQ(Insert(Itm, Pairs), "");
  EXPECT_EQ(AllResults(), "");
  EXPECT_EQ(Translation(), "\xEF\xBB\xBFHallo\r\nBye\r\n");
}

// The record lies in a folder someone may have sent: anything but a short record of this
// layout is refused, naming it, and nothing is written.
TEST_F(PairEncodingTest, ARecordThatIsNotOneIsRefused) {
  std::string Itm = MakeComparator("a\n", "A\n");
  std::string Pairs = Extract(Itm, "CP1252");
  WriteWholeFile(Pairs, "a\r\nB\r\n");
  for (const std::string& Bad :
       {std::string("CP1252\n"), std::string("brindlecast-encoding 1\nCP1252; rm -rf /\n"),
        std::string("brindlecast-encoding 1\n\n"),
        "brindlecast-encoding 1\n" + std::string(300, 'A')}) {
    SCOPED_TRACE(Bad.substr(0, 40));
    WriteWholeFile(Record(), Bad);
    std::string Message = Insert(Itm, Pairs);
    EXPECT_EQ(Message.rfind(Record() + ": not an encoding record", 0), 0u) << Message;
    EXPECT_EQ(Translation(), "A\n");
  }
}

}  // namespace
