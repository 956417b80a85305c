/*
 * Keeps the entries in one process-wide list guarded by a mutex, with an atomic switch that
 * decides whether calls are recorded.
 */
#include "LatticeCallLog.h"
#include <atomic>
#include <mutex>

namespace lattice::calllog {
namespace {
std::atomic<bool> gOn{false};
std::mutex gMutex;
std::vector<Entry>& Log() {
  static std::vector<Entry> log;
  return log;
}
}  // namespace

void Enable(bool iOn) {
  std::lock_guard<std::mutex> lock(gMutex);
  // Switching off empties the log as well, so a test has to fetch the entries first.
  Log().clear();
  gOn = iOn;
}

bool IsEnabled() { return gOn; }

std::vector<Entry> Entries() {
  std::lock_guard<std::mutex> lock(gMutex);
  return Log();
}

void Append(std::string iFunction, std::vector<long long> iInts, std::vector<double> iReals) {
  // Tested before locking, so a disabled log costs callers no lock.
  if (!gOn) return;
  std::lock_guard<std::mutex> lock(gMutex);
  Log().push_back({std::move(iFunction), std::move(iInts), std::move(iReals)});
}

}  // namespace lattice::calllog
