// A 256 MiB record whose body archive claims as many cells as its bytes could hold at the
// smallest cell size: read from its file in a process whose address space is capped at
// three times the file beyond what it already maps, it is refused with a line, never an
// abort, and the process peaks under twice the file.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "ZelBodyArchive.h"
#include "ZelGeoFactory.h"
#include "ZelMathStream.h"
#include "ZelNoxStream.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Virtual size of this process, in bytes (VmSize of /proc/self/status).
long long VirtualBytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  while (status >> key) {
    if (key == "VmSize:") {
      long long kib = 0;
      status >> kib;
      return kib * 1024;
    }
    status.ignore(1 << 12, '\n');
  }
  return -1;
}

TEST(OutsideDataLarge, ACraftedCellCountInA256MiBRecordIsRefusedUnderAnAddressSpaceCap) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer reserves more address space than any cap allows";
  constexpr size_t kFileBytes = size_t(256) << 20;
  const std::string path = ::testing::TempDir() + "/zel_outside_large_" + std::to_string(::getpid()) + ".rec";
  {
    ZelMathStream crafted;
    size_t group = 0;
    short header = 0;
    ASSERT_EQ(crafted.OpenWriteStreamHeader(group, header, 1, "ZelBodyArchive"), S_OK);
    crafted.WriteULong("NbCells", kFileBytes / 27);
    crafted.WriteDoubleArray("Padding", std::vector<double>(kFileBytes / sizeof(double) - 8, 0.0));
    ASSERT_EQ(crafted.CloseWriteStreamHeader(group, header), S_OK);
    ASSERT_EQ(crafted.SaveToFile(path), S_OK);
  }

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit cap{};
    cap.rlim_cur = cap.rlim_max = static_cast<rlim_t>(VirtualBytes() + 3 * static_cast<long long>(kFileBytes));
    if (setrlimit(RLIMIT_AS, &cap) != 0) _exit(10);
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    ZelGeoFactory factory;
    ZelNoxStream in(&factory);
    if (in.LoadFromFile(path) != S_OK) _exit(11);
    const bool refused = ZelBodyArchive::Read(in, factory, nullptr) == E_FAIL;
    getrusage(RUSAGE_SELF, &after);
    const double grown = static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0;
    std::fflush(stdout);
    _exit(!refused ? 12 : grown >= 2.0 * kFileBytes ? 13 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  std::remove(path.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "the reading process did not exit (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no cap, 11: file refused, 12: archive accepted, 13: peak over 2x";
}

}  // namespace
