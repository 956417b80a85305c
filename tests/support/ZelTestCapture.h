#pragma once
// Standard output captured for the tests of every suite: the text a piece of work writes,
// whole or split in lines, and a capture scoped to a block.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace zeltest {

// Captures standard output from construction until Text() (or the end of the scope).
class StdoutCapture {
 public:
  StdoutCapture() { testing::internal::CaptureStdout(); }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  ~StdoutCapture() {
    if (!_taken) testing::internal::GetCapturedStdout();
  }
  // What was written since the capture began; the capture ends.
  std::string Text() {
    if (_taken) return _text;
    _taken = true;
    _text = testing::internal::GetCapturedStdout();
    return _text;
  }

 private:
  bool _taken = false;
  std::string _text;
};

// What iWork writes on standard output.
template <class F>
std::string Captured(F&& iWork) {
  StdoutCapture capture;
  std::forward<F>(iWork)();
  return capture.Text();
}

// The same, split in lines (without their line ends).
template <class F>
std::vector<std::string> CaptureLines(F&& iWork) {
  const std::string out = Captured(std::forward<F>(iWork));
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < out.size()) {
    size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    lines.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace zeltest
