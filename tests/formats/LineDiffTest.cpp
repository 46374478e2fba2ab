// The line diff: hunks of a table of small cases, the alignment built on them, the budget, and
// against a plain quadratic count of the shortest edit on random inputs.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "formats/LineDiff.h"

namespace {

// One letter a line: "abc" is three lines.
std::vector<std::uint64_t> Lines(const std::string& Letters) {
  return std::vector<std::uint64_t>(Letters.begin(), Letters.end());
}

std::string Shown(const std::vector<TDiffHunk>& Hunks) {
  std::string Out;
  for (const TDiffHunk& H : Hunks) {
    // Appended piece by piece: one long concatenation trips a false -Wrestrict in GCC 12.
    for (const std::string& Part :
         {std::string("["), std::to_string(H.StartA), std::string("+"), std::to_string(H.LengthA),
          std::string(" "), std::to_string(H.StartB), std::string("+"), std::to_string(H.LengthB),
          std::string("]")})
      Out += Part;
  }
  return Out;
}

// Insertions plus deletions of a shortest edit, by the quadratic table.
std::size_t ShortestEdit(const std::vector<std::uint64_t>& A, const std::vector<std::uint64_t>& B) {
  std::vector<std::vector<std::size_t>> L(A.size() + 1, std::vector<std::size_t>(B.size() + 1));
  for (std::size_t I = A.size(); I-- > 0;)
    for (std::size_t J = B.size(); J-- > 0;)
      L[I][J] = A[I] == B[J] ? L[I + 1][J + 1] + 1 : std::max(L[I + 1][J], L[I][J + 1]);
  return A.size() + B.size() - 2 * L[0][0];
}

// The hunks take A to B: outside them the lines are equal one for one, they are in order and
// not adjacent, and the distance is their sum. Returns a description of the first fault.
std::string Fault(const std::vector<std::uint64_t>& A, const std::vector<std::uint64_t>& B,
                  const TLineDiff& Diff) {
  std::size_t I = 0, J = 0, Sum = 0;
  for (const TDiffHunk& H : Diff.Hunks) {
    if (H.StartA < I || H.StartB < J || H.StartA - I != H.StartB - J)
      return "hunk out of place at A " + std::to_string(H.StartA);
    if (H.LengthA + H.LengthB == 0) return "empty hunk";
    if (&H != &Diff.Hunks.front() && H.StartA == I)
      return "adjacent hunks at A " + std::to_string(I);
    for (; I < H.StartA; ++I, ++J)
      if (A[I] != B[J]) return "unequal kept line A " + std::to_string(I);
    I += H.LengthA;
    J += H.LengthB;
    Sum += H.LengthA + H.LengthB;
  }
  if (A.size() - I != B.size() - J) return "tails differ in length";
  for (; I < A.size(); ++I, ++J)
    if (A[I] != B[J]) return "unequal kept line A " + std::to_string(I);
  if (Sum != Diff.Distance)
    return "distance " + std::to_string(Diff.Distance) + " for hunks of " + std::to_string(Sum);
  return {};
}

struct TDiffCase {
  const char* Name;
  std::string A, B;
  std::string Hunks;  // as Shown gives them
};

TEST(LineDiff, HunksOfSmallCases) {
  const std::vector<TDiffCase> Cases = {
      {"both empty", "", "", ""},
      {"A empty", "", "abc", "[0+0 0+3]"},
      {"B empty", "abc", "", "[0+3 0+0]"},
      {"all equal", "abcd", "abcd", ""},
      {"all different", "abc", "xyz", "[0+3 0+3]"},
      {"insert at start", "abc", "xabc", "[0+0 0+1]"},
      {"insert in the middle", "abcd", "abxcd", "[2+0 2+1]"},
      {"insert at end", "abc", "abcx", "[3+0 3+1]"},
      {"delete at start", "abc", "bc", "[0+1 0+0]"},
      {"delete in the middle", "abcd", "abd", "[2+1 2+0]"},
      {"delete at end", "abc", "ab", "[2+1 2+0]"},
      {"one replaced", "abcd", "abXd", "[2+1 2+1]"},
      // Repeated lines: a removal or insertion goes as late as the repeats allow.
      {"delete from a run", "aabbcc", "abbcc", "[1+1 1+0]"},
      {"insert into a run", "abbc", "abbbc", "[3+0 3+1]"},
      {"pairs of equal lines, one removed", "aabbccdd", "aabccdd", "[3+1 3+0]"},
      {"deleted and added at the end", "aabbccdd", "aabccddx", "[3+1 3+0][8+0 7+1]"},
      {"two lines became one", "abbX", "abY", "[2+2 2+1]"},
      {"moved line", "abcde", "bcdea", "[0+1 0+0][5+0 4+1]"},
  };
  for (const TDiffCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto A = Lines(Case.A), B = Lines(Case.B);
    const TLineDiff Diff = DiffLines(A, B, 100);
    ASSERT_TRUE(Diff.WithinBudget);
    EXPECT_EQ(Shown(Diff.Hunks), Case.Hunks);
    EXPECT_EQ(Fault(A, B, Diff), "");
    EXPECT_EQ(Diff.Distance, ShortestEdit(A, B));
  }
}

// The budget: a diff that needs more edits says so, one that needs exactly the budget does not;
// and a large input with no line unique on both sides gives up in a moment.
TEST(LineDiff, BudgetIsAnUpperBoundOnTheDistance) {
  const auto A = Lines("abcdefgh"), B = Lines("aXcdYfgZ");  // distance 6
  EXPECT_TRUE(DiffLines(A, B, 6).WithinBudget);
  EXPECT_FALSE(DiffLines(A, B, 5).WithinBudget);
  EXPECT_FALSE(DiffLines(A, B, 0).WithinBudget);
  EXPECT_TRUE(DiffLines(A, A, 0).WithinBudget);

  // Every line twice in A, once in B with a new line after it (untranslated pairs all
  // translated): no anchor, distance 2 per pair.
  std::vector<std::uint64_t> Big, Edited;
  for (std::uint64_t I = 0; I < 200000; ++I) {
    Big.insert(Big.end(), {I, I});
    Edited.insert(Edited.end(), {I, I + (1ull << 40)});
  }
  const TLineDiff Diff = DiffLines(Big, Edited, 2000);
  EXPECT_FALSE(Diff.WithinBudget);
}

TEST(LineDiff, AStopEndsALongDiffAndNothingElse) {
  // Nothing in common and nothing unique: a search of about 10^10 steps without a stop.
  std::vector<std::uint64_t> A, B;
  for (std::uint64_t I = 0; I < 100000; ++I) {
    A.push_back(I % 2);
    B.push_back(2 + I % 2);
  }
  int Asked = 0;
  const TLineDiff Stopped = DiffLines(A, B, A.size() + B.size(), [&] { return ++Asked == 3; });
  EXPECT_TRUE(Stopped.Stopped);
  EXPECT_FALSE(Stopped.WithinBudget);
  EXPECT_EQ(Asked, 3);

  // A stop never asked for changes no answer.
  const auto C = Lines("abcdefgh"), D = Lines("aXcdYfgZ");
  const TLineDiff Plain = DiffLines(C, D, 100);
  const TLineDiff Asking = DiffLines(C, D, 100, [] { return false; });
  EXPECT_EQ(Asking.Hunks, Plain.Hunks);
  EXPECT_FALSE(Asking.Stopped);
}

// Random inputs over small alphabets (many repeats) and over large ones (many unique lines):
// the hunks always take A to B; where the inputs are small enough for Myers alone the distance
// is the shortest, and the splits at unique lines never cost more than a few edits over it.
TEST(LineDiff, AgreesWithTheQuadraticCountOnRandomInputs) {
  std::mt19937 Random(7);
  for (int Round = 0; Round < 400; ++Round) {
    const std::uint64_t Alphabet = Round % 2 == 0 ? 3 : 1000;
    const std::size_t Size = Round < 200 ? Random() % 30 : 100 + Random() % 200;
    std::vector<std::uint64_t> A, B;
    for (std::size_t I = 0; I < Size; ++I) A.push_back(Random() % Alphabet);
    B = A;
    for (int Edits = static_cast<int>(Random() % 8); Edits-- > 0;) {
      const std::size_t At = B.empty() ? 0 : Random() % (B.size() + 1);
      switch (Random() % 3) {
        case 0:
          B.insert(B.begin() + static_cast<std::ptrdiff_t>(At), Random() % Alphabet);
          break;
        case 1:
          if (At < B.size()) B.erase(B.begin() + static_cast<std::ptrdiff_t>(At));
          break;
        default:
          if (At < B.size()) B[At] = Random() % Alphabet;
      }
    }
    SCOPED_TRACE("round " + std::to_string(Round));
    const TLineDiff Diff = DiffLines(A, B, A.size() + B.size());
    ASSERT_TRUE(Diff.WithinBudget);
    ASSERT_EQ(Fault(A, B, Diff), "");
    const std::size_t Shortest = ShortestEdit(A, B);
    if (A.size() + B.size() < 64)
      EXPECT_EQ(Diff.Distance, Shortest);
    else
      EXPECT_LE(Diff.Distance, Shortest + 8);
  }
}

struct TAlignCase {
  const char* Name;
  std::string A, B;
  std::vector<TLineMatch> Expected;
};

TEST(LineDiff, AlignmentPairsEachLineOfA) {
  const std::vector<TAlignCase> Cases = {
      {"equal", "ab", "ab", {{lfKept, 0}, {lfKept, 1}}},
      {"B empty", "ab", "", {{lfRemoved, 0}, {lfRemoved, 0}}},
      {"insert shifts what follows", "abc", "axbc", {{lfKept, 0}, {lfKept, 2}, {lfKept, 3}}},
      {"equal hunk pairs one to one",
       "abcd",
       "aXYd",
       {{lfKept, 0}, {lfReplaced, 1}, {lfReplaced, 2}, {lfKept, 3}}},
      {"longer on A: the surplus removed",
       "abcde",
       "aXe",
       {{lfKept, 0}, {lfReplaced, 1}, {lfRemoved, 0}, {lfRemoved, 0}, {lfKept, 2}}},
      {"longer on B: the surplus inserted",
       "abc",
       "aXYZc",
       {{lfKept, 0}, {lfReplaced, 1}, {lfKept, 4}}},
  };
  for (const TAlignCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const auto A = Lines(Case.A);
    EXPECT_EQ(AlignLines(DiffLines(A, Lines(Case.B), 100), A.size()), Case.Expected);
  }
}

}  // namespace
