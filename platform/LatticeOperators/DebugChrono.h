#pragma once
// Step timer of long operations: a label, then named steps; each Reset or StackAndReset
// closes the current step. The steps are printed on the debug output when the debug
// switch "DebugChrono" is set (debug builds only), and handed to the listener of the
// thread (see Listen).
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace lattice::helpers {

class DebugChrono {
 public:
  DebugChrono(std::string iLabel, std::string iFirstStep);
  DebugChrono(const DebugChrono&) = delete;
  DebugChrono& operator=(const DebugChrono&) = delete;
  ~DebugChrono();
  // Closes the current step and starts iStep.
  void Reset(const std::string& iStep);
  // Same, keeping the closed step in the list of steps.
  void StackAndReset(const std::string& iStep);
  // The closed steps with their durations in seconds.
  const std::vector<std::pair<std::string, double>>& GetSteps() const { return _steps; }

  // While it lives, every step a chrono closes on this thread is also handed to the
  // listener (label, step, seconds). Scopes nest: the innermost one listens.
  class Listen {
   public:
    using Listener = std::function<void(const std::string&, const std::string&, double)>;
    explicit Listen(Listener iListener);
    Listen(const Listen&) = delete;
    Listen& operator=(const Listen&) = delete;
    ~Listen();

   private:
    friend class DebugChrono;
    Listener _listener;
    Listen* _outer;
  };

 private:
  void Close(bool iKeep);
  std::string _label;
  std::string _step;
  std::chrono::steady_clock::time_point _start;
  std::vector<std::pair<std::string, double>> _steps;
};

}  // namespace lattice::helpers
