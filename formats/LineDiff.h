#pragma once
// A diff of two sequences of line fingerprints (platform/Fingerprint.h): which runs of lines of
// A became which runs of B. Pure computation, no files.
//
// The common head and tail are stripped first; what is left is split at the lines that occur
// exactly once in A and once in B (the longest run of them in the same order on both sides),
// and each gap between them is stripped again and split again, a few levels deep; a gap
// without such lines goes to Myers's O((N+M)·D) diff in linear space. The result is a shortest
// edit script wherever Myers ran; a split may cost a few edits more than the shortest over the
// whole, never fewer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// A run of lines that differ: A's lines [StartA, StartA + LengthA) became B's lines [StartB,
// StartB + LengthB). One of the lengths may be 0 (lines removed from A or inserted into B).
struct TDiffHunk {
  std::size_t StartA = 0, LengthA = 0;
  std::size_t StartB = 0, LengthB = 0;
  bool operator==(const TDiffHunk&) const = default;
};

struct TLineDiff {
  // False when the differences need more than the budget's insertions and deletions; the
  // hunks and the distance are then incomplete and mean nothing.
  bool WithinBudget = true;
  // In increasing order on both sides, never adjacent (two hunks have equal lines between
  // them). A hunk that only removes or only inserts lines is placed as late as the equal lines
  // after it allow ("a b b" against "a b" removes the second "b").
  std::vector<TDiffHunk> Hunks;
  // Lines removed from A plus lines inserted into B over all hunks.
  std::size_t Distance = 0;
  // True when Stop asked the diff to end before its answer (WithinBudget is false then too).
  bool Stopped = false;
};

// The diff of A against B. Budget: the largest distance worth computing; past it the answer is
// WithinBudget false, found in time about (N + M + Budget) · Budget at worst rather than
// (N + M) · D. Memory: a few bytes a line beside the fingerprints. Throws std::length_error
// for a sequence of 2^32 lines or more.
// Stop, when given, is asked now and then during a long diff (it may let a window's messages
// through); true ends the diff.
TLineDiff DiffLines(const std::vector<std::uint64_t>& A, const std::vector<std::uint64_t>& B,
                    std::size_t Budget, const std::function<bool()>& Stop = {});

// What became of a line of A.
enum TLineFate : std::uint8_t {
  lfKept,      // equal to line Line of B
  lfReplaced,  // inside a hunk, paired with line Line of B
  lfRemoved,   // inside a hunk, with no line of B to pair it with
};
struct TLineMatch {
  TLineFate Fate = lfKept;
  std::size_t Line = 0;  // the line of B (lfKept, lfReplaced); 0 for lfRemoved
  bool operator==(const TLineMatch&) const = default;
};
// For each line of A, the line of B it matches. Inside a hunk the lines pair one to one from
// the hunk's start: a hunk of 3 lines of A against 2 of B pairs A's first two with B's two as
// replaced and removes the third; B's lines past A's count are insertions, which no line of A
// names. SizeA: A's line count (the diff's hunks must be those of A against B).
std::vector<TLineMatch> AlignLines(const TLineDiff& Diff, std::size_t SizeA);
