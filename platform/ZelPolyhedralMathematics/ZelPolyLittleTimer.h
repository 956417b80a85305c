#pragma once
// A small steady-clock timer: started at construction and by Restart.
#include <chrono>
#include <cstdint>

class ZelPolyLittleTimer {
 public:
  ZelPolyLittleTimer() : _start(std::chrono::steady_clock::now()) {}
  void Restart() { _start = std::chrono::steady_clock::now(); }
  // Nanoseconds since the start.
  int64_t ElapsedNanoseconds() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - _start).count();
  }

 private:
  std::chrono::steady_clock::time_point _start;
};
