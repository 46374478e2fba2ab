// The checks of a translation against its reference: each check on tiny texts that must find
// and must not find, the rules file and its errors, the findings of a check and a replay of
// an item comparator (pair file and PO file, --strict), and agreement with Translate
// Toolkit's pofilter on the codes both know.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/core/InsertHandlers.h"
#include "formats/FormatHandlers.h"
#include "formats/TextChecks.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/support/TestSupport.h"

namespace {

// "check: message" for every finding, one a line.
std::string Findings(const std::string& Reference, const std::string& Translation,
                     const TCheckRules& Rules = {}, const std::string& Encoding = "",
                     bool Dollar = false) {
  TTextChecker Checker(Rules, Encoding);
  std::vector<TFinding> Out;
  Checker.Check({Reference, Translation, 2, Dollar}, Out);
  std::string Text;
  for (const TFinding& F : Out)
    Text += std::string(F.Check) + (F.Severity == svError ? " E: " : " W: ") + F.Message + "\n";
  return Text;
}

struct TCase {
  const char* Reference;
  const char* Translation;
  const char* Finds;  // "" when nothing must be found; else a part of the findings
};

TEST(TextChecks, CodesFoundAndNotFound) {
  const std::vector<TCase> Cases = {
      // Not codes: a "%" in prose, a "{" in prose, comparisons.
      {"100% sure", "sur a 100 %", ""},
      {"Use { and } freely", "Utilisez { librement", ""},
      {"if a < b or b > c", "si a < b", ""},
      // Codes that move, tags nested and moved, positions that swap.
      {"{PLAYER} wins {0} gold", "{0} pieces d'or pour {PLAYER}", ""},
      {"<b>bold</b> and <i>it</i>", "<i>ital</i> et <b>gras</b>", ""},
      {"<b><i>x</i></b>", "<b><i>y</i></b>", ""},
      {"%1$s has %2$d", "%2$d chez %1$s", ""},
      {"%d%% done\\n", "%d%% fait\\n", ""},
      {"%5.2f km", "%5.2f Km", ""},
      // Faults.
      {"Hello {PLAYER}", "Salut {JOUEUR}",
       "codes E: the code \"{PLAYER}\" of the reference became \"{JOUEUR}\""},
      {"%d coins", "%s pieces", "codes E: the code \"%d\" of the reference became \"%s\""},
      {"%s has %d", "%d chez %s", "codes E: the printf arguments are in another order"},
      {"<color=red>Hi</color>", "<color=red>Salut",
       "the code \"</color>\" of the reference is missing"},
      {"<b><i>x</i></b>", "<b><i>y</b></i>",
       "the tag \"</b>\" closes \"<b>\" while \"<i>\" is still open"},
      {"Line\\nnext", "Ligne suivante", "the code \"\\n\" of the reference is missing"},
      {"Go", "Va %d", "the code \"%d\" is not in the reference"},
  };
  for (const TCase& Case : Cases) {
    const std::string Found = Findings(Case.Reference, Case.Translation);
    if (*Case.Finds)
      EXPECT_NE(Found.find(Case.Finds), std::string::npos)
          << Case.Reference << " -> " << Case.Translation << "\n"
          << Found;
    else
      EXPECT_EQ(Found, "") << Case.Reference << " -> " << Case.Translation;
  }
}

TEST(TextChecks, EveryOtherCheckFindsAndDoesNotFind) {
  TTempDir Dir;
  WriteFile(Dir.Path("font.txt"), "abcdefghijklmnopqrstuvwxyzéèSL.!'\n");
  WriteFile(Dir.Path("terms.tsv"), "Sword\tEpee\nGate of Dawn\tPorte de l'Aube\n");
  const TCheckRules Rules = ParseCheckRules(
      "# a game\nmax-chars 10\nmax-bytes 12\nfont-chars font.txt\nglossary terms.tsv\n",
      Dir.Path("game.itm.checks"));
  struct TRuled {
    const char* Reference;
    const char* Translation;
    const char* Encoding;
    bool Dollar;
    const char* Finds;
  };
  const std::vector<TRuled> Cases = {
      {"hello", "salut", "", false, ""},
      {"Long one", "bien trop longue", "", false,
       "length E: the text has 16 characters; the rules allow 10"},
      {"a\\nb", "court\\nbien trop long", "", false, "length E: line 2 of the text has 14"},
      {"a\\nb", "court\\nlong", "", false, ""},
      // Twelve characters of two bytes each in UTF-8 are 24 bytes, 12 in CP1252.
      {"e", "ééééééé", "", false, "length E: the text takes 14 bytes"},
      {"e", "ééééééé", "CP1252", false, ""},
      {"e", "ééééééééééééé", "CP1252", false, "length E: the text takes 13 bytes in CP1252"},
      {"e", "Ω", "CP1252", false,
       "encoding E: the character \"Ω\" (U+03A9) at column 1 has no counterpart in CP1252"},
      {"e", "ß", "", false,
       "font E: the character \"ß\" (U+00DF) at column 1 is not among the font's characters"},
      {"e", "éè", "", false, ""},
      {"Save", "Save", "", false, "identical W:"},
      {"%d", "%d", "", false, ""},
      {"e", " salut", "", false, "whitespace W: the leading blanks differ"},
      {"Cost: 5$", "cout 5 ", "", true, "whitespace W: the translation ends in \"$\""},
      {"Hi  ", "salut  ", "", true, ""},
      {"The sword of fate", "la lame", "", false,
       "glossary W: the reference has the glossary term \"sword\", but the translation lacks "
       "\"Epee\""},
      {"Swordfish", "espadon", "", false, ""},
      {"The SWORD", "l'epee", "", false, ""},
  };
  for (const TRuled& Case : Cases) {
    const std::string Found =
        Findings(Case.Reference, Case.Translation, Rules, Case.Encoding, Case.Dollar);
    if (*Case.Finds)
      EXPECT_NE(Found.find(Case.Finds), std::string::npos)
          << Case.Reference << " -> " << Case.Translation << "\n"
          << Found;
    else
      EXPECT_EQ(Found, "") << Case.Reference << " -> " << Case.Translation;
  }

  // Consistency names the other line; skip turns a check off; "code none" and "code".
  TTextChecker Checker(ParseCheckRules("skip identical\ncode none\ncode @[A-Z]+\n", "x.checks"),
                       "");
  std::vector<TFinding> Out;
  Checker.Check({"Yes", "Oui", 4, false}, Out);
  Checker.Check({"Yes", "Si", 9, false}, Out);
  Checker.Check({"Same", "Same", 11, false}, Out);
  Checker.Check({"{0} @NAME", "{1} @NOM", 13, false}, Out);
  ASSERT_EQ(Out.size(), 2u);
  EXPECT_EQ(Out[0].Message, "the same reference text is translated differently at line 4");
  EXPECT_EQ(Out[1].Message, "the code \"@NAME\" of the reference became \"@NOM\"");
}

TEST(TextChecks, RulesFileErrorsNameTheFileAndLine) {
  const std::vector<std::pair<const char*, const char*>> Cases = {
      {"max-chars 40\nfrobnicate 3\n", "x.checks, line 2: unknown rule \"frobnicate\""},
      {"max-chars -1\n", "x.checks, line 1: max-chars takes a whole number above 0"},
      {"# c\n\nmax-bytes\n", "x.checks, line 3: \"max-bytes\" lacks its value"},
      {"code [a-\n", "x.checks, line 1: \"[a-\" is not a regular expression"},
      {"code x*\n", "x.checks, line 1: \"x*\" matches an empty text"},
      {"encoding NOT-AN-ENCODING\n", "x.checks, line 1: "},
      {"skip spelling\n", "x.checks, line 1: no check is named \"spelling\""},
  };
  for (const auto& [Text, Says] : Cases) {
    try {
      ParseCheckRules(Text, "x.checks");
      ADD_FAILURE() << "accepted: " << Text;
    } catch (const EFormatError& Error) {
      EXPECT_NE(std::string(Error.what()).find(Says), std::string::npos) << Error.what();
    }
  }
  TTempDir Dir;
  WriteFile(Dir.Path("terms.tsv"), "ok\tbien\nno tab here\n");
  try {
    ParseCheckRules("glossary terms.tsv\n", Dir.Path("g.checks"));
    ADD_FAILURE() << "a glossary line without a tab was accepted";
  } catch (const EFormatError& Error) {
    EXPECT_NE(std::string(Error.what())
                  .find("g.checks, line 1: glossary " + Dir.Path("terms.tsv") + ", line 2"),
              std::string::npos)
        << Error.what();
  }
}

// A "code" rule's regex runs only over texts holding the bytes every match holds: a byte taken
// for certain that a match can lack would hide codes.
TEST(TextChecks, RequiredBytesOfACodePattern) {
  const std::vector<std::pair<const char*, const char*>> Cases = {
      {"@[A-Z]+@", "@"},
      {"%{2}", ""},       // a count may be 0; its figures are no characters
      {"x{1,2}y", "y"},   // nor is what it repeats
      {"x?y*z", "z"},     // optional characters
      {"a+?b", "ab"},     // a lazy repeat still needs one
      {"a|b", ""},        // alternatives
      {"a(b|c)d", "ad"},  // inside a group: left out
      {"[@#]\\w+", ""},   // classes
      {"[\\]a]y", "y"},
      {"\\.\\d\\$", ".$"},       // escaped characters are themselves, \d is a class
      {"\\x41B\\u0043D", "BD"},  // the figures of a character escape are not characters
      {"(a)\\12", ""},           // a back reference
      {"^ab$", "ab"},
  };
  for (const auto& [Pattern, Bytes] : Cases) EXPECT_EQ(RequiredBytes(Pattern), Bytes) << Pattern;

  const TCheckRules Rules = ParseCheckRules("code %{2}\ncode \\$(ab|c)\n", "x.checks");
  std::vector<std::string> Found;
  for (const TCode& C : FindCodes("50%% $c $ab", Rules)) Found.emplace_back(C.Text);
  EXPECT_EQ(Found, (std::vector<std::string>{"%%", "%%", "$c", "$ab"}));
}

// The first translation of thousands of reference texts stays known while the table grows;
// the font's characters past U+FFFF are known as well as the others.
TEST(TextChecks, ConsistencyOverManyTextsAndWideFontCharacters) {
  TTextChecker Checker(ParseCheckRules("skip identical\n", "x.checks"), "");
  std::vector<TFinding> Out;
  for (int I = 0; I < 20000; ++I)
    Checker.Check({"text " + std::to_string(I), "texte " + std::to_string(I), I + 1, false}, Out);
  Checker.Check({"text 7", "texte 7", 20001, false}, Out);
  Checker.Check({"text 12345", "autre", 20002, false}, Out);
  Checker.Check({"", "vide", 20003, false}, Out);
  Checker.Check({"", "", 20004, false}, Out);
  ASSERT_EQ(Out.size(), 1u);
  EXPECT_EQ(Out[0].Message, "the same reference text is translated differently at line 12346");

  TTempDir Dir;
  WriteFile(Dir.Path("font.txt"), "a\xF0\x9F\x98\x80\xE2\x82\xAC");  // a, U+1F600, U+20AC
  const TCheckRules Font = ParseCheckRules("font-chars font.txt\n", Dir.Path("f.checks"));
  EXPECT_EQ(Findings("x", "a\xF0\x9F\x98\x80 \xE2\x82\xAC", Font), "");
  EXPECT_EQ(
      Findings("x",
               "\xF0\x9F\x98\x81"
               "b",
               Font),
      "font E: the character \"\xF0\x9F\x98\x81\" (U+1F601) at column 1 is not among the "
      "font's characters\n"
      "font E: the character \"b\" (U+0062) at column 5 is not among the font's characters\n");
}

class TextChecksRun : public ::testing::Test {
 protected:
  void SetUp() override {
    Out = Temp.Path("out");
    ForceDirectories(Out);
    Run.OutputDir = Out;
    WriteFile(Temp.Path("game.ref"), ";header\r\nHello {PLAYER}\r\n%d coins\r\nBye\r\n");
    WriteFile(Temp.Path("game.tr"), ";x\r\nHello {PLAYER}\r\n%d coins\r\nBye\r\n");
    Itm = Temp.Path("game.itm");
    WriteFile(Itm, Temp.Path("game.ref") + "\r\n" + Temp.Path("game.tr") + "\r\n");
  }
  int Insert(const std::string& Entry) {
    Run.ReplayList.Clear();
    Run.ReplayList.Add("ITM");
    Run.ReplayList.Add(Entry);
    Run.TargetPath = Itm;
    View.Results.clear();
    return InsertItemComparator(Run, 1);
  }
  std::string Results() const {
    std::string Text;
    for (const std::string& Line : View.Results) Text += Line + "\n";
    return Text;
  }
  TTempDir Temp;
  std::string Out, Itm;
  TRecordingView View;
  TRunContext Run{View};
};

// Findings name the pair file's line of the translation (2m + 2 for pair m) in a check; the
// replay repeats the errors, writes as before, and --strict leaves them out.
TEST_F(TextChecksRun, PairFileFindingsInACheckAReplayAndStrict) {
  const std::string Pairs = Temp.Path("out/complete.txt");
  WriteFile(Pairs,
            "Hello {PLAYER}\r\nSalut {JOUEUR}\r\n%d coins\r\n%d pieces\r\nBye\r\nSalut$\r\n");
  Run.Options.DryRun = true;
  Insert(Pairs);
  EXPECT_NE(
      Results().find(Pairs + ":2: error: codes: the code \"{PLAYER}\" of the reference became "
                             "\"{JOUEUR}\"\n"),
      std::string::npos)
      << Results();
  EXPECT_NE(Results().find(Pairs + ":6: warning: whitespace: the translation ends in \"$\""),
            std::string::npos)
      << Results();
  EXPECT_NE(Results().find(Pairs + ": the checks found 1 error and 1 warning"), std::string::npos)
      << Results();
  EXPECT_EQ(Run.CheckErrors, 1);
  EXPECT_EQ(Run.Refusals, 0);

  Run.Options.DryRun = false;
  Run.CheckErrors = 0;
  Insert(Pairs);
  EXPECT_EQ(ReadWholeFile(Temp.Path("game.tr")), ";x\r\nSalut {JOUEUR}\r\n%d pieces\r\nSalut \r\n");
  EXPECT_NE(Results().find(Pairs + ":2: error: codes:"), std::string::npos) << Results();
  EXPECT_EQ(Results().find(": warning: "), std::string::npos) << Results();
  EXPECT_EQ(Run.CheckErrors, 1);

  WriteFile(Temp.Path("game.tr"), ";x\r\nHello {PLAYER}\r\n%d coins\r\nBye\r\n");
  Run.Options.Strict = true;
  Insert(Pairs);
  EXPECT_EQ(ReadWholeFile(Temp.Path("game.tr")), ";x\r\nHello {PLAYER}\r\n%d pieces\r\nSalut \r\n");
  EXPECT_EQ(Run.Refusals, 1);
  EXPECT_NE(Results().find("--strict leaves out 1 changed translation with errors"),
            std::string::npos)
      << Results();
}

// The rules beside the item comparator apply; --checks replaces them; an error in them names
// the file and the line and plans nothing.
TEST_F(TextChecksRun, RulesBesideTheItemComparatorOrGiven) {
  const std::string Pairs = Temp.Path("out/complete.txt");
  WriteFile(Pairs, "Hello {PLAYER}\r\nSalut {PLAYER}\r\n%d coins\r\n%d p\r\nBye\r\nAu revoir\r\n");
  Run.Options.DryRun = true;
  Insert(Pairs);
  EXPECT_NE(Results().find("the checks found 0 errors and 0 warnings"), std::string::npos)
      << Results();
  WriteFile(Itm + ".checks", "max-chars 5\n");
  Insert(Pairs);
  EXPECT_NE(Results().find(Pairs + ":6: error: length: the text has 9 characters"),
            std::string::npos)
      << Results();
  WriteFile(Temp.Path("other.checks"), "skip identical\nmax-chars 4\nmax-chars x\n");
  Run.Options.ChecksFile = Temp.Path("other.checks");
  try {
    Insert(Pairs);
    ADD_FAILURE() << "a wrong rule was accepted";
  } catch (const EFormatError& Error) {
    EXPECT_NE(std::string(Error.what()).find("other.checks, line 3"), std::string::npos);
  }
}

// On the same PO file, our codes findings agree with pofilter's printf and xmltags tests, and
// they name the msgstr line.
TEST_F(TextChecksRun, AgreesWithPofilterOnPrintfAndTags) {
  if (std::system("command -v pofilter >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pofilter";
  const std::vector<std::pair<std::string, std::string>> Texts = {
      {"Hello %s, you have %d coins", "Salut %d, tu as %s pieces"},
      {"100% sure", "sur a 100%"},
      {"%1$s has %2$d", "%2$d chez %1$s"},
      {"<b>bold</b> text", "texte <b>gras"},
      {"%d items", "%s objets"},
      {"Value %5.2f", "Valeur %5.2f"},
      {"<color=red>Hi</color>", "<color=red>Salut</color>"},
      {"Press <b>A</b>", "Appuyez sur A"},
      {"%d%% done", "%d%% fait"},
      {"Get %d", "Prends"},
  };
  std::string Ref = ";\n", Tr = ";\n";
  std::string Po = "msgid \"\"\nmsgstr \"\"\n\"Content-Type: text/plain; charset=UTF-8\\n\"\n";
  for (std::size_t I = 0; I < Texts.size(); ++I) {
    Ref += Texts[I].first + "\n";
    Tr += Texts[I].first + "\n";
    Po += "\nmsgctxt \"" + std::to_string(I + 2) + "\"\nmsgid \"" + Texts[I].first +
          "\"\nmsgstr \"" + Texts[I].second + "\"\n";
  }
  WriteFile(Temp.Path("game.ref"), Ref);
  WriteFile(Temp.Path("game.tr"), Tr);
  const std::string PoPath = Temp.Path("out/complete.po");
  WriteFile(PoPath, Po);
  Run.Options.DryRun = true;
  Insert(PoPath);
  std::set<int> Ours, Theirs;
  for (const std::string& Line : View.Results)
    if (Line.rfind(PoPath + ":", 0) == 0 && Line.find(": codes: ") != std::string::npos)
      Ours.insert(std::stoi(Line.substr(PoPath.size() + 1)));
  const std::string Filtered = Temp.Path("out/filtered.po");
  ASSERT_EQ(std::system(("pofilter --progress=none --test=printf --test=xmltags '" + PoPath +
                         "' '" + Filtered + "' >/dev/null 2>&1")
                            .c_str()),
            0);
  // Each entry pofilter flags carries a "# (pofilter)" comment above its msgctxt; in our file
  // the msgstr of context C stands on line 7 + 4 * (C - 2).
  const std::string Flagged = ReadWholeFile(Filtered);
  for (std::size_t At = 0; (At = Flagged.find("# (pofilter)", At)) != std::string::npos; ++At) {
    const std::size_t Ctx = Flagged.find("msgctxt \"", At) + 9;
    const int Context = std::stoi(Flagged.substr(Ctx));
    Theirs.insert(4 + 4 * (Context - 2) + 3);
  }
  EXPECT_FALSE(Ours.empty());
  EXPECT_EQ(Ours, Theirs) << ::testing::PrintToString(Ours) << " vs "
                          << ::testing::PrintToString(Theirs);
}

}  // namespace
