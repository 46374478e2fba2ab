#include "formats/LineDiff.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace {

using TIndex = std::uint32_t;
using TFp = std::uint64_t;

// Gaps smaller than this go straight to Myers: sorting them for unique lines costs more than
// it saves.
constexpr std::size_t SmallGap = 64;
// How many times a gap is split again at the lines unique inside it.
constexpr int SplitLevels = 6;

// A range still to compare: A's [A0, A1) against B's [B0, B1).
struct TRange {
  std::size_t A0, A1, B0, B1;
  int Level;
};

class TDiffer {
 public:
  TDiffer(const std::vector<TFp>& A, const std::vector<TFp>& B, std::size_t Budget,
          const std::function<bool()>& Stop)
      : A(A), B(B), Budget(Budget), Stop(Stop) {}

  TLineDiff Run() {
    TLineDiff Out;
    // Ranges are taken from the back: pushed last to first, so the hunks come out in order.
    std::vector<TRange> Pending{{0, A.size(), 0, B.size(), 0}};
    while (!Pending.empty() && Within) {
      TRange R = Pending.back();
      Pending.pop_back();
      Compare(R, Pending);
    }
    if (!Within || Stopped) {
      Out.WithinBudget = false;
      Out.Stopped = Stopped;
      return Out;
    }
    Out.Hunks = std::move(Hunks);
    SlideDown(Out.Hunks);
    for (const TDiffHunk& H : Out.Hunks) Out.Distance += H.LengthA + H.LengthB;
    Out.WithinBudget = Out.Distance <= Budget;
    return Out;
  }

 private:
  void Emit(std::size_t A0, std::size_t LA, std::size_t B0, std::size_t LB) {
    if (LA == 0 && LB == 0) return;
    if (!Hunks.empty()) {
      TDiffHunk& Last = Hunks.back();
      if (Last.StartA + Last.LengthA == A0 && Last.StartB + Last.LengthB == B0) {
        Last.LengthA += LA;
        Last.LengthB += LB;
        return;
      }
    }
    Hunks.push_back({A0, LA, B0, LB});
  }

  // Charges Count edits; false (and the diff over) when they pass the budget.
  bool Charge(std::size_t Count) {
    Distance += Count;
    if (Distance > Budget) Within = false;
    return Within;
  }

  void Compare(TRange R, std::vector<TRange>& Pending) {
    while (R.A0 < R.A1 && R.B0 < R.B1 && A[R.A0] == B[R.B0]) ++R.A0, ++R.B0;
    while (R.A0 < R.A1 && R.B0 < R.B1 && A[R.A1 - 1] == B[R.B1 - 1]) --R.A1, --R.B1;
    const std::size_t N = R.A1 - R.A0, M = R.B1 - R.B0;
    if (N == 0 || M == 0) {
      if (Charge(N + M)) Emit(R.A0, N, R.B0, M);
      return;
    }
    if (N + M >= SmallGap && !WithinLeastDistance(R)) return;
    if (R.Level < SplitLevels && N + M >= SmallGap && SplitAtUniqueLines(R, Pending)) return;
    if (!Within) return;
    // The distance of the whole range is found before any of its hunks: it is charged at once.
    std::size_t D = 0, SplitA = 0, SplitB = 0;
    if (!MiddleSnake(R.A0, R.A1, R.B0, R.B1, Budget - Distance, D, SplitA, SplitB) || !Charge(D))
      return void(Within = false);
    Solve(R.A0, SplitA, R.B0, SplitB, D);
    Solve(SplitA, R.A1, SplitB, R.B1, D);
  }

  // False, ending the diff, when R cannot be within the budget: each line's count in A against
  // its count in B bounds the distance from below, and so do the counts of buckets of lines
  // (lines sharing a bucket can only cancel out). Buckets cost one pass and no sort.
  bool WithinLeastDistance(const TRange& R) {
    std::size_t Buckets = 1024;
    while (Buckets < (1u << 20) && Buckets < R.A1 - R.A0 + R.B1 - R.B0) Buckets *= 2;
    std::vector<std::int32_t> Count(Buckets);
    for (std::size_t I = R.A0; I < R.A1; ++I)
      ++Count[(A[I] * 0x9E3779B97F4A7C15ull) >> 44 & (Buckets - 1)];
    for (std::size_t I = R.B0; I < R.B1; ++I)
      --Count[(B[I] * 0x9E3779B97F4A7C15ull) >> 44 & (Buckets - 1)];
    std::size_t Least = 0;
    for (std::int32_t C : Count)
      Least += static_cast<std::size_t>(C < 0 ? -static_cast<std::int64_t>(C) : C);
    if (Least > Budget - Distance) Within = false;
    return Within;
  }

  // Splits R at the lines unique in both of its sides that appear in the same order on both,
  // pushing the gaps between them; false when there are none. Also weighs R's smallest possible
  // distance (each line's count on one side against the other's), ending the diff when even
  // that passes the budget.
  bool SplitAtUniqueLines(const TRange& R, std::vector<TRange>& Pending) {
    std::vector<TIndex> OrderA(R.A1 - R.A0), OrderB(R.B1 - R.B0);
    for (std::size_t I = 0; I < OrderA.size(); ++I) OrderA[I] = static_cast<TIndex>(R.A0 + I);
    for (std::size_t I = 0; I < OrderB.size(); ++I) OrderB[I] = static_cast<TIndex>(R.B0 + I);
    std::sort(OrderA.begin(), OrderA.end(),
              [&](TIndex X, TIndex Y) { return A[X] < A[Y] || (A[X] == A[Y] && X < Y); });
    std::sort(OrderB.begin(), OrderB.end(),
              [&](TIndex X, TIndex Y) { return B[X] < B[Y] || (B[X] == B[Y] && X < Y); });
    // Unique pairs as (line of A, line of B); OrderA's memory is reused for nothing else.
    std::vector<std::pair<TIndex, TIndex>> Unique;
    std::size_t Least = 0;
    for (std::size_t I = 0, J = 0; I < OrderA.size() || J < OrderB.size();) {
      const bool TakeA = J == OrderB.size() || (I < OrderA.size() && A[OrderA[I]] <= B[OrderB[J]]);
      const TFp Value = TakeA ? A[OrderA[I]] : B[OrderB[J]];
      std::size_t CountA = 0, CountB = 0;
      while (I + CountA < OrderA.size() && A[OrderA[I + CountA]] == Value) ++CountA;
      while (J + CountB < OrderB.size() && B[OrderB[J + CountB]] == Value) ++CountB;
      Least += CountA > CountB ? CountA - CountB : CountB - CountA;
      if (CountA == 1 && CountB == 1) Unique.emplace_back(OrderA[I], OrderB[J]);
      I += CountA;
      J += CountB;
    }
    std::vector<TIndex>().swap(OrderA);
    std::vector<TIndex>().swap(OrderB);
    if (Least > Budget - Distance) {
      Within = false;
      return true;
    }
    if (Unique.empty()) return false;
    std::sort(Unique.begin(), Unique.end());
    // The longest run increasing in B too (patience sorting): Tails[k] is the entry ending the
    // best run of length k + 1 found so far, Previous the entry before each.
    std::vector<TIndex> Tails, Previous(Unique.size());
    for (std::size_t I = 0; I < Unique.size(); ++I) {
      auto At = std::lower_bound(Tails.begin(), Tails.end(), Unique[I].second,
                                 [&](TIndex T, TIndex Line) { return Unique[T].second < Line; });
      Previous[I] = At == Tails.begin() ? std::numeric_limits<TIndex>::max() : *(At - 1);
      if (At == Tails.end())
        Tails.push_back(static_cast<TIndex>(I));
      else
        *At = static_cast<TIndex>(I);
    }
    // Gaps from the last anchor back to the first, so the first gap is taken first.
    std::size_t EndA = R.A1, EndB = R.B1;
    for (TIndex I = Tails.back(); I != std::numeric_limits<TIndex>::max(); I = Previous[I]) {
      const std::size_t LineA = Unique[I].first, LineB = Unique[I].second;
      if (LineA + 1 < EndA || LineB + 1 < EndB)
        Pending.push_back({LineA + 1, EndA, LineB + 1, EndB, R.Level + 1});
      EndA = LineA;
      EndB = LineB;
    }
    Pending.push_back({R.A0, EndA, R.B0, EndB, R.Level + 1});
    return true;
  }

  // Myers's diff in linear space of A's [A0, A1) against B's [B0, B1): the middle snake of a
  // shortest path splits the range in two, each compared the same way.
  // Limit: a distance the range is known not to pass (it sizes the search's memory).
  void Solve(std::size_t A0, std::size_t A1, std::size_t B0, std::size_t B1, std::size_t Limit) {
    while (A0 < A1 && B0 < B1 && A[A0] == B[B0]) ++A0, ++B0;
    while (A0 < A1 && B0 < B1 && A[A1 - 1] == B[B1 - 1]) --A1, --B1;
    if (A0 == A1 || B0 == B1) {
      Emit(A0, A1 - A0, B0, B1 - B0);
      return;
    }
    std::size_t D = 0, SplitA = 0, SplitB = 0;
    if (!MiddleSnake(A0, A1, B0, B1, Limit, D, SplitA, SplitB) && !Stopped)
      MiddleSnake(A0, A1, B0, B1, std::numeric_limits<std::size_t>::max(), D, SplitA, SplitB);
    if (Stopped) return;
    Solve(A0, SplitA, B0, SplitB, D);
    Solve(SplitA, A1, SplitB, B1, D);
  }

  // Searches from both ends of the range at once for a shortest path; on meeting, D is its
  // length and (SplitA, SplitB) a point on it strictly inside the range's edit count (each
  // side of it needs fewer edits than D, for ranges whose first and last lines differ). False
  // when D would pass Limit.
  bool MiddleSnake(std::size_t A0, std::size_t A1, std::size_t B0, std::size_t B1,
                   std::size_t Limit, std::size_t& D, std::size_t& SplitA, std::size_t& SplitB) {
    using TDiag = std::ptrdiff_t;
    const TDiag N = static_cast<TDiag>(A1 - A0), M = static_cast<TDiag>(B1 - B0);
    const TDiag Delta = N - M;
    const bool Odd = (Delta & 1) != 0;
    const TDiag MaxD = (N + M + 1) / 2;
    // Rounds worth running: round d finds paths of 2d - 1 or 2d edits.
    const TDiag Rounds =
        std::min<TDiag>(MaxD, static_cast<TDiag>(std::min<std::size_t>(Limit / 2 + 1, MaxD)));
    const TDiag Offset = Rounds + 1;
    const std::size_t Size = static_cast<std::size_t>(2 * Rounds + 3);
    if (Forward.size() < Size) {
      Forward.resize(Size);
      Backward.resize(Size);
    }
    // Forward[Offset + k]: the furthest x on diagonal k = x - y from the start; Backward[Offset
    // + c]: the least x on diagonal Delta + c from the end.
    TDiag* F = Forward.data() + Offset;
    TDiag* R = Backward.data() + Offset;
    F[1] = 0;
    R[1] = N + 1;
    const TFp* PA = A.data() + A0;
    const TFp* PB = B.data() + B0;
    for (TDiag Round = 0; Round <= Rounds; ++Round) {
      // A long search asks now and then whether to go on.
      if ((Round & 255) == 255 && Stop && Stop()) {
        Stopped = true;
        Within = false;
        return false;
      }
      for (TDiag K = -Round; K <= Round; K += 2) {
        TDiag X = (K == -Round || (K != Round && F[K - 1] < F[K + 1])) ? F[K + 1] : F[K - 1] + 1;
        TDiag Y = X - K;
        while (X < N && Y < M && PA[X] == PB[Y]) ++X, ++Y;
        F[K] = X;
        const TDiag C = K - Delta;
        if (Odd && C >= -(Round - 1) && C <= Round - 1 && X >= R[C]) {
          D = static_cast<std::size_t>(2 * Round - 1);
          if (D > Limit) return false;
          SplitA = A0 + static_cast<std::size_t>(X);
          SplitB = B0 + static_cast<std::size_t>(X - K);
          return true;
        }
      }
      for (TDiag C = -Round; C <= Round; C += 2) {
        // Coming from C + 1 removes a line (x goes back one); from C - 1 inserts one.
        TDiag X =
            (C == -Round || (C != Round && R[C + 1] - 1 < R[C - 1])) ? R[C + 1] - 1 : R[C - 1];
        const TDiag K = C + Delta;
        TDiag Y = X - K;
        while (X > 0 && Y > 0 && PA[X - 1] == PB[Y - 1]) --X, --Y;
        R[C] = X;
        if (!Odd && K >= -Round && K <= Round && X <= F[K]) {
          D = static_cast<std::size_t>(2 * Round);
          if (D > Limit) return false;
          SplitA = A0 + static_cast<std::size_t>(X);
          SplitB = B0 + static_cast<std::size_t>(X - K);
          return true;
        }
      }
    }
    return false;
  }

  // Moves each hunk that only removes or only inserts down past the equal lines that repeat
  // it, merging it into the next hunk when it reaches it.
  void SlideDown(std::vector<TDiffHunk>& List) const {
    std::vector<TDiffHunk> Out;
    Out.reserve(List.size());
    for (std::size_t I = 0; I < List.size(); ++I) {
      TDiffHunk H = List[I];
      const std::size_t NextA = I + 1 < List.size() ? List[I + 1].StartA : A.size();
      if (H.LengthB == 0) {
        while (H.StartA + H.LengthA < NextA && A[H.StartA] == A[H.StartA + H.LengthA])
          ++H.StartA, ++H.StartB;
      } else if (H.LengthA == 0) {
        while (H.StartA < NextA && B[H.StartB] == B[H.StartB + H.LengthB]) ++H.StartA, ++H.StartB;
      }
      if (I + 1 < List.size() && H.StartA + H.LengthA == NextA) {
        // Reached the next hunk: one hunk now.
        List[I + 1].LengthA += List[I + 1].StartA - H.StartA;
        List[I + 1].LengthB += List[I + 1].StartB - H.StartB;
        List[I + 1].StartA = H.StartA;
        List[I + 1].StartB = H.StartB;
        continue;
      }
      Out.push_back(H);
    }
    List = std::move(Out);
  }

  const std::vector<TFp>& A;
  const std::vector<TFp>& B;
  const std::size_t Budget;
  const std::function<bool()>& Stop;
  bool Stopped = false;
  std::size_t Distance = 0;
  bool Within = true;
  std::vector<TDiffHunk> Hunks;
  std::vector<std::ptrdiff_t> Forward, Backward;
};

}  // namespace

TLineDiff DiffLines(const std::vector<std::uint64_t>& A, const std::vector<std::uint64_t>& B,
                    std::size_t Budget, const std::function<bool()>& Stop) {
  if (A.size() >= std::numeric_limits<TIndex>::max() ||
      B.size() >= std::numeric_limits<TIndex>::max())
    throw std::length_error("a diff of 2^32 lines or more");
  return TDiffer(A, B, Budget, Stop).Run();
}

std::vector<TLineMatch> AlignLines(const TLineDiff& Diff, std::size_t SizeA) {
  std::vector<TLineMatch> Out(SizeA);
  std::size_t LineA = 0;
  std::ptrdiff_t Shift = 0;  // B's line minus A's line outside the hunks met so far
  auto KeepUpTo = [&](std::size_t End) {
    for (; LineA < End; ++LineA)
      Out[LineA] = {lfKept, static_cast<std::size_t>(static_cast<std::ptrdiff_t>(LineA) + Shift)};
  };
  for (const TDiffHunk& H : Diff.Hunks) {
    KeepUpTo(H.StartA);
    for (std::size_t I = 0; I < H.LengthA; ++I, ++LineA)
      Out[LineA] = I < H.LengthB ? TLineMatch{lfReplaced, H.StartB + I} : TLineMatch{lfRemoved, 0};
    Shift = static_cast<std::ptrdiff_t>(H.StartB + H.LengthB) -
            static_cast<std::ptrdiff_t>(H.StartA + H.LengthA);
  }
  KeepUpTo(SizeA);
  return Out;
}
