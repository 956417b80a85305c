// Outside data: counts bounded by their own group, records whose damage is detected,
// archives that cost no more than what they hold, and files written whole or not at all.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "ZelBodyArchive.h"
#include "ZelGeoFactory.h"
#include "ZelMathStream.h"
#include "ZelNoxStream.h"
#include <functional>
#include "NoxSharedPtr.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshWriters.h"
#include "ZelTestCapture.h"

namespace {

namespace fs = std::filesystem;

// Named by process, so that runs of the suite side by side do not share files.
std::string TempPath(const std::string& iName) {
  return ::testing::TempDir() + "/zel_outside_" + std::to_string(::getpid()) + "_" + iName;
}

std::string ReadAll(const std::string& iPath) {
  std::ifstream in(iPath, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(OutsideData, ACountIsBoundedByItsOwnGroupNotByTheStream) {
  ZelMathStream out;
  size_t group = 0;
  short header = 0;
  ASSERT_EQ(out.OpenWriteStreamHeader(group, header, 1, "Items"), S_OK);
  out.WriteULong("Count", 10);  // ten items of 100 bytes: more than the group holds
  out.WriteDoubleArray("Items", std::vector<double>(10, 0.0));
  ASSERT_EQ(out.CloseWriteStreamHeader(group, header), S_OK);
  out.WriteDoubleArray("Padding", std::vector<double>(1000, 0.0));  // plenty of bytes after it

  ZelMathStream in(out.GetBytes());
  size_t end = 0;
  ASSERT_EQ(in.OpenReadStreamHeader(end, header, 1, "Items"), S_OK);
  size_t count = 0;
  EXPECT_FALSE(in.ReadCount("Count", 100, count));
  EXPECT_TRUE(in.ReadCount("Count", 8, count));
  EXPECT_EQ(count, 10u);
  EXPECT_EQ(in.CloseReadStreamHeader(end, header), S_OK);
  std::vector<double> padding;
  EXPECT_TRUE(in.ReadDoubleArray("Padding", padding));  // the group's bound is lifted on close
}

class RecordChecksums : public ::testing::Test {
 protected:
  ZelMathStream Record() const {
    ZelMathStream s;
    s.WriteDouble("X", 1.5);
    s.WriteString("Name", ZelUnicodeString("a record"));
    return s;
  }
};

TEST_F(RecordChecksums, AFlippedPayloadByteIsRefusedAsDamaged) {
  const std::string path = TempPath("flipped");
  ASSERT_EQ(Record().SaveToFile(path), S_OK);
  std::string bytes = ReadAll(path);
  bytes[bytes.size() - 3] ^= 0x10;  // inside the last field's payload
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  ZelMathStream in;
  testing::internal::CaptureStderr();
  EXPECT_EQ(in.LoadFromFile(path), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("damaged"), std::string::npos);
  EXPECT_TRUE(in.GetBytes().empty());
}

TEST_F(RecordChecksums, ARecordOfTheOlderLayoutIsReadUnchecked) {
  const std::vector<uint8_t> content = Record().GetBytes();
  const std::string path = TempPath("older");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const char magic[8] = {'Z', 'E', 'L', 'N', 'O', 'X', 'R', '1'};
    const uint64_t length = content.size();
    out.write(magic, sizeof magic);
    out.write(reinterpret_cast<const char*>(&length), sizeof length);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
  }
  ZelMathStream in;
  testing::internal::CaptureStderr();
  EXPECT_EQ(in.LoadFromFile(path), S_OK);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("unchecked"), std::string::npos);
  EXPECT_EQ(in.GetBytes(), content);
}

// A body archive whose cell count claims as many cells as the bytes left could hold at the
// smallest cell size, followed by bytes that are no cells, is refused without growing the
// process by anything like the claim (a list sized from the count would take over five
// times the record).
TEST(OutsideData, AnArchiveCellCountTheContentDoesNotBearOutCostsNothing) {
  constexpr size_t kPadding = size_t(64) << 20;
  ZelMathStream crafted;
  size_t group = 0;
  short header = 0;
  ASSERT_EQ(crafted.OpenWriteStreamHeader(group, header, 1, "ZelBodyArchive"), S_OK);
  crafted.WriteULong("NbCells", kPadding / 27);
  crafted.WriteDoubleArray("Padding", std::vector<double>(kPadding / sizeof(double), 0.0));
  ASSERT_EQ(crafted.CloseWriteStreamHeader(group, header), S_OK);
  ZelGeoFactory factory;
  ZelNoxStream in(&factory, crafted.GetBytes());
  crafted = ZelMathStream();

  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  zeltest::StdoutCapture capture;
  EXPECT_EQ(ZelBodyArchive::Read(in, factory, nullptr), E_FAIL);
  const std::string out = capture.Text();
  getrusage(RUSAGE_SELF, &after);
  EXPECT_NE(out.find("malformed record: bad cell"), std::string::npos) << out;
  const double grownBytes = static_cast<double>(after.ru_maxrss - before.ru_maxrss) * 1024.0;
  EXPECT_LT(grownBytes, 0.5 * static_cast<double>(kPadding));
  EXPECT_TRUE(factory.GetBodies().empty());
}

// Each fault of an archive is reported at its own line.
TEST(OutsideData, ArchiveFaultsNameTheirOwnCheck) {
  auto lineOf = [](ZelMathStream iStream) {
    ZelGeoFactory factory;
    ZelNoxStream in(&factory, iStream.GetBytes());
    zeltest::StdoutCapture capture;
    ZelBodyArchive::Read(in, factory, nullptr);
    return capture.Text();
  };
  ZelMathStream noHeader;
  noHeader.WriteULong("NbCells", 0);
  ZelMathStream badCount;
  size_t group = 0;
  short header = 0;
  badCount.OpenWriteStreamHeader(group, header, 1, "ZelBodyArchive");
  badCount.WriteULong("NbCells", 1000);
  badCount.CloseWriteStreamHeader(group, header);
  const std::string a = lineOf(noHeader), b = lineOf(badCount);
  const std::string at = " at ZelBodyArchive:";
  ASSERT_NE(a.find(at), std::string::npos) << a;
  ASSERT_NE(b.find(at), std::string::npos) << b;
  EXPECT_NE(a.substr(a.find(at), 24), b.substr(b.find(at), 24));
}

// Writes that fail part way (here: the process's file size limit) leave no file under the
// target name, and an existing target as it was.
class WholeOrNothing : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = TempPath("whole");
    fs::remove_all(folder);
    fs::create_directories(folder);
    previous = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &limit);
  }
  void TearDown() override {
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previous);
    fs::remove_all(folder);
  }
  void CapFileSize(rlim_t iBytes) {
    rlimit capped = limit;
    capped.rlim_cur = iBytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &capped), 0);
  }
  static nox::SharedPtr<ZelIPolyMesh> BigMesh() {
    auto mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
    std::vector<ZelMathPoint> points;
    std::vector<ZelIPolyMesh::Triangle> triangles;
    for (int i = 0; i < 20000; ++i) {
      points.push_back({double(i), 0.0, 0.0});
      points.push_back({double(i), 1.0, 0.0});
      points.push_back({double(i), 0.0, 1.0});
      triangles.push_back({3 * i, 3 * i + 1, 3 * i + 2});
    }
    mesh->SetGeometry(std::move(points), std::move(triangles));
    return mesh;
  }
  // Nothing but the target (when kept) in the folder: no temporary left behind.
  size_t FilesInFolder() const { return static_cast<size_t>(std::distance(fs::directory_iterator(folder), {})); }

  std::string folder;
  rlimit limit{};
  void (*previous)(int) = nullptr;
};

TEST_F(WholeOrNothing, MeshAndRecordWritersLeaveNoPartialFile) {
  const nox::SharedPtr<ZelIPolyMesh> mesh = BigMesh();
  ZelMathStream record;
  record.WriteDoubleArray("Values", std::vector<double>(100000, 1.0));
  struct Case {
    const char* name;
    std::function<HRESULT(const std::string&)> write;
  };
  const Case cases[] = {
      {"mesh.stl", [&](const std::string& p) { return ZelPolyMeshWriters::WriteStl(p, *mesh); }},
      {"mesh.obj", [&](const std::string& p) { return ZelPolyMeshWriters::WriteObj(p, *mesh); }},
      {"record.rec", [&](const std::string& p) { return record.SaveToFile(p); }},
  };
  for (const Case& c : cases) {
    const std::string target = folder + "/" + c.name;
    CapFileSize(64 * 1024);
    zeltest::StdoutCapture capture;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.write(target), E_FAIL) << c.name;
    capture.Text();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(fs::exists(target)) << c.name;
    EXPECT_EQ(FilesInFolder(), 0u) << c.name;

    // An existing target survives a failed write untouched.
    setrlimit(RLIMIT_FSIZE, &limit);
    std::ofstream(target) << "before";
    CapFileSize(64 * 1024);
    zeltest::StdoutCapture capture2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(c.write(target), E_FAIL) << c.name;
    capture2.Text();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadAll(target), "before") << c.name;
    EXPECT_EQ(FilesInFolder(), 1u) << c.name;

    // Without the cap the same write replaces it whole.
    setrlimit(RLIMIT_FSIZE, &limit);
    EXPECT_EQ(c.write(target), S_OK) << c.name;
    EXPECT_GT(fs::file_size(target), 64u * 1024u) << c.name;
    fs::remove(target);
  }
}

}  // namespace
