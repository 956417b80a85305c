#pragma once
// One run of an operator for the tests of every suite: its code, the error it threw
// (owned here until the outcome goes), its result and what it wrote.
#include <memory>
#include <optional>
#include <string>
#include "ZelError.h"
#include "ZelNoxOutput.h"
#include "ZelTestCapture.h"

class ZelBody;

namespace zeltest {

struct RunOutcome {
  int code = -1;
  std::unique_ptr<ZelError, void (*)(ZelError*)> error{nullptr, [](ZelError* e) { e->Flush(); }};
  ZelBody* result = nullptr;  // the operator's result when the run returned 0
  std::string out;            // standard output, when captured
  std::string qrt;            // the report output, when captured
  std::string ErrorId() const { return error ? error->GetId() : std::string(); }
};

// What a run captures: standard output, the report output, or both.
enum class RunCapture { Stdout, Report, StdoutAndReport };

template <class Op>
RunOutcome RunCaptured(Op& ioOp, RunCapture iCapture = RunCapture::Stdout) {
  RunOutcome run;
  std::optional<ZelNoxOutputCapture> report;
  if (iCapture != RunCapture::Stdout) report.emplace(ZelNoxOutput::GetQrt());
  std::optional<StdoutCapture> out;
  if (iCapture != RunCapture::Report) out.emplace();
  try {
    run.code = ioOp.Run();
  } catch (ZelError* e) {
    run.error.reset(e);
  }
  if (out) run.out = out->Text();
  if (report) run.qrt = report->Text();
  run.result = run.code == 0 ? ioOp.GetResult() : nullptr;
  return run;
}

}  // namespace zeltest
