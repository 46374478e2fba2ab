// The streamed line reader splits exactly as the string list does, also where a line end
// straddles two buffer fills.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/LineReader.h"
#include "platform/Streams.h"
#include "platform/StringList.h"

namespace {

using namespace std::string_literals;

struct TLineCase {
  const char* Name;
  std::string Text;
  std::vector<bool> CrLf;  // per line: ended with CR LF
};

std::vector<std::string> ReadAll(const std::string& Text, std::vector<bool>* CrLf = nullptr) {
  TMemoryStream Stream(std::vector<std::uint8_t>(Text.begin(), Text.end()));
  TLineReader Reader(Stream);
  std::vector<std::string> Lines;
  std::string Line;
  while (Reader.Next(Line)) {
    Lines.push_back(Line);
    if (CrLf) CrLf->push_back(Reader.EndedWithCrLf());
    EXPECT_EQ(Reader.LineNumber(), static_cast<std::int64_t>(Lines.size()));
  }
  EXPECT_FALSE(Reader.Next(Line)) << "a second end";
  return Lines;
}

TEST(LineReader, SplitsAsTheStringListDoes) {
  // The reader fills 1 MiB at a time: put line ends on both sides of that edge.
  const std::size_t Edge = 1 << 20;
  const std::vector<TLineCase> Cases = {
      {"empty", "", {}},
      {"CR LF, LF, CR", "a\r\nb\nc\rd", {true, false, false, false}},
      {"empty lines of each kind", "\r\n\n\r\r\n", {true, false, false, true}},
      {"NUL kept", "x\0y\r\n\0"s, {true, false}},
      {"CR LF across the edge", std::string(Edge - 1, 'a') + "\r\nb", {true, false}},
      {"CR alone at the edge", std::string(Edge - 1, 'a') + "\rb\r\n", {false, true}},
      {"CR as the last byte of the edge and of the file",
       std::string(Edge - 1, 'a') + "\r",
       {false}},
      {"line longer than the buffer", std::string(Edge * 2 + 5, 'z') + "\nend", {false, false}},
      {"LF right after the edge", std::string(Edge, 'a') + "\nb", {false, false}},
  };
  for (const TLineCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<bool> CrLf;
    std::vector<std::string> Lines = ReadAll(Case.Text, &CrLf);
    EXPECT_EQ(Lines, SplitLines(Case.Text));
    EXPECT_EQ(CrLf, Case.CrLf);
  }
}

}  // namespace
