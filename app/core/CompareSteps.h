#pragma once
// The pictures a comparison window steps through with Previous and Next: the pictures a run's
// replay or check refused, in the order the run met them, and among them the one the window
// was opened on even when that one went in.

#include <cstddef>
#include <vector>

#include "app/core/RunContext.h"

class TCompareSteps {
 public:
  using TReport = TRunContext::TImageReport;

  // Shown is found in Reports by its list, image and file (the last such report when a run
  // met it twice); a Shown that Reports does not hold is the only step.
  TCompareSteps(const std::vector<TReport>& Reports, const TReport& Shown);

  const TReport& Current() const { return Steps[At]; }
  std::size_t Position() const { return At; }  // 0-based
  std::size_t Count() const { return Steps.size(); }
  bool CanGoBack() const { return At > 0; }
  bool CanGoOn() const { return At + 1 < Steps.size(); }
  // Move one step; at either end they stay where they are.
  void Back();
  void On();
  // How many of the steps were refused.
  std::size_t RefusedCount() const;

 private:
  std::vector<TReport> Steps;
  std::size_t At = 0;
};

// True when A and B name the same picture of the same list's image.
bool SamePicture(const TRunContext::TImageReport& A, const TRunContext::TImageReport& B);
