/*
 * Times named steps and hands each closed one to the chrono's list, the debug output and the
 * thread's innermost listener. Listeners form a per-thread stack linked through _outer, so they
 * must be destroyed in the reverse order of their creation.
 */
#include "DebugChrono.h"
#include "ZelMathDebug.h"
#include "ZelNoxOutput.h"

namespace lattice::helpers {

namespace {
bool Printing() { return !ZelMathDebug::GetEnvText("DebugChrono").empty(); }
thread_local DebugChrono::Listen* tListen = nullptr;
}  // namespace

DebugChrono::Listen::Listen(Listener iListener) : _listener(std::move(iListener)), _outer(tListen) { tListen = this; }

DebugChrono::Listen::~Listen() { tListen = _outer; }

DebugChrono::DebugChrono(std::string iLabel, std::string iFirstStep)
    : _label(std::move(iLabel)), _step(std::move(iFirstStep)), _start(std::chrono::steady_clock::now()) {}

DebugChrono::~DebugChrono() { Close(true); }

// The duration is taken first, so time spent printing or in the listener is not counted in the
// step.
void DebugChrono::Close(bool iKeep) {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
  if (iKeep) _steps.emplace_back(_step, seconds);
  if (Printing()) ZelNoxOutput::GetQrt() << _label << ": " << _step << " " << seconds << " s\n";
  if (tListen && tListen->_listener) tListen->_listener(_label, _step, seconds);
}

void DebugChrono::Reset(const std::string& iStep) {
  Close(true);
  _step = iStep;
  _start = std::chrono::steady_clock::now();
}

void DebugChrono::StackAndReset(const std::string& iStep) { Reset(iStep); }

}  // namespace lattice::helpers
