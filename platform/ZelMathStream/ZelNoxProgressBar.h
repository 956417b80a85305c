#pragma once
// Progress reporting of long operations. A bar covers [from, to] of its parent's range;
// SetProgress(value, max) places value / max of this bar's own range and passes the
// position up to the root. SetProgress answers false once the user asked to interrupt
// (a root bar made with an interruption hook, or a test hook).
#include <functional>
#include <string>
#include <vector>

class ZelNoxProgressBar {
 public:
  // A root bar (iParent null) or a child covering [iFrom, iTo] of the parent's range
  // (percent of the parent's own scale, 0 to 100).
  explicit ZelNoxProgressBar(ZelNoxProgressBar* iParent = nullptr, double iFrom = 0.0, double iTo = 100.0);
  ZelNoxProgressBar(const ZelNoxProgressBar&) = delete;
  ZelNoxProgressBar& operator=(const ZelNoxProgressBar&) = delete;
  virtual ~ZelNoxProgressBar() = default;

  // Reports value out of iMax (iMax <= 0 counts as 100). iFlag and iText are shown by
  // hosts that display progress. False when the operation is to be interrupted.
  bool SetProgress(double iValue, double iMax, bool iFlag = true, const char* iText = nullptr);

  // Position of the root bar, 0 to 100, after the last report through this bar tree.
  double GetRootPosition() const;
  // Number of SetProgress calls that reached the root.
  int GetReportCount() const;
  // Every position the root received, in order (for tests and hosts).
  const std::vector<double>& GetRootPositions() const;

  // Root only: a callback asked on every report; returning false interrupts.
  void SetInterruptionHook(std::function<bool(double)> iHook);
  // Root only: from the iCall-th report on (1-based; 0 = never), SetProgress answers false.
  void RefuseFromCallForTest(int iCall);

 private:
  bool Report(double iRootPosition);
  ZelNoxProgressBar* Root();
  const ZelNoxProgressBar* Root() const;

  ZelNoxProgressBar* _parent;
  double _from, _to;
  // Root state.
  std::vector<double> _positions;
  std::function<bool(double)> _hook;
  int _refuseFrom = 0;
};
