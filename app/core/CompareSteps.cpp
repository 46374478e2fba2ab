/*
 * Builds the list of pictures a comparison window steps through from a run's reports. The shown
 * report is searched for from the end, so the last matching report fixes where it stands. The list
 * then keeps, in report order, that report and each refused report whose list, image and edited
 * path differ from every one kept before it. At starts on the shown report, and Back and On move
 * it only within the list.
 */
#include "app/core/CompareSteps.h"

#include <algorithm>
#include <set>
#include <string>
#include <tuple>

bool SamePicture(const TRunContext::TImageReport& A, const TRunContext::TImageReport& B) {
  return A.ListPath == B.ListPath && A.Image == B.Image && A.EditedPath == B.EditedPath;
}

TCompareSteps::TCompareSteps(const std::vector<TReport>& Reports, const TReport& Shown) {
  std::size_t ShownAt = Reports.size();
  for (std::size_t I = Reports.size(); I-- > 0;)
    if (SamePicture(Reports[I], Shown)) {
      ShownAt = I;
      break;
    }
  if (ShownAt == Reports.size()) {
    Steps.push_back(Shown);
    return;
  }
  // A picture the run met twice (two blocks of one list) is one step, where it was shown.
  using TKey = std::tuple<const std::string&, std::uint32_t, const std::string&>;
  auto Key = [](const TReport& R) { return TKey(R.ListPath, R.Image, R.EditedPath); };
  // Seeding the set with Shown's key drops refused copies of the shown picture met elsewhere, so
  // it appears once, at ShownAt.
  std::set<TKey> Taken{Key(Shown)};
  for (std::size_t I = 0; I < Reports.size(); ++I) {
    if (I == ShownAt) {
      At = Steps.size();
      Steps.push_back(Reports[I]);
    } else if (Reports[I].Refused && Taken.insert(Key(Reports[I])).second) {
      Steps.push_back(Reports[I]);
    }
  }
}

void TCompareSteps::Back() {
  if (CanGoBack()) --At;
}

void TCompareSteps::On() {
  if (CanGoOn()) ++At;
}

std::size_t TCompareSteps::RefusedCount() const {
  return static_cast<std::size_t>(
      std::count_if(Steps.begin(), Steps.end(), [](const TReport& S) { return S.Refused; }));
}
