#pragma once
// The run of a lattice operator as its tests look at it.
#include <gtest/gtest.h>
#include <string>
#include "ZelBody.h"
#include "ZelError.h"
#include "ZelTestCapture.h"

namespace lattice_op_test {

struct RunResult {
  int code = -1;
  bool threw = false;
  ZelBody* result = nullptr;
  std::string out;  // the console lines of the run
};

template <class Op>
RunResult RunCaptured(Op& ioOp) {
  RunResult r;
  zeltest::StdoutCapture capture;
  try {
    r.code = ioOp.Run();
  } catch (ZelError* e) {
    r.threw = true;
    e->Flush();
  }
  r.out = capture.Text();
  r.result = r.code == 0 ? ioOp.GetResult() : nullptr;
  return r;
}

}  // namespace lattice_op_test
