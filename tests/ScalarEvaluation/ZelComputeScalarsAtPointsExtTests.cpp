// The points and buffer contract of the scalars-at-points extension.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ZelComputeScalarsAtPointsExt.h"
#include "ZelGeoFactory.h"
#include "ZelNoxMemoryPool.h"
#include "ZelNoxLevels.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTestCapture.h"

namespace {

// Gives each test a fresh extension on its own factory and configuration. The extension is a raw
// pointer so that a test can destroy it early and look at the effects; such a test must then set
// it to null, because TearDown deletes whatever is left and deleting null does nothing.
class ScalarsAtPointsExt : public ::testing::Test {
 protected:
  void SetUp() override {
    config = new ZelSoftwareConfiguration(ZelNoxCreatorRequestedLevel);
    ext = new ZelComputeScalarsAtPointsExt(factory, *config, nullptr);
  }
  void TearDown() override {
    // The extension goes before the configuration it was constructed with. The configuration is
    // reference counted, so it is released and not deleted.
    delete ext;
    config->Release();
  }
  // Uses malloc because the extension releases owned arrays in the malloc family, not with delete.
  // A count of zero still asks for one double, since malloc(0) may return null. The contents are
  // not initialised.
  static double* Doubles(int iCount) { return static_cast<double*>(std::malloc(sizeof(double) * (iCount ? iCount : 1))); }

  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = nullptr;
  ZelComputeScalarsAtPointsExt* ext = nullptr;
};

TEST_F(ScalarsAtPointsExt, StartsWithTheDocumentedParameters) {
  EXPECT_EQ(ext->GetOperatorId()->str(), "ZelComputeScalarsAtPoints");
  // Compares the identifiers themselves and not their text: the instance hands out the class's
  // default one.
  EXPECT_EQ(ext->GetOperatorId(), ZelComputeScalarsAtPointsExt::GetDefaultOperatorId());
  EXPECT_EQ(ext->GetPointCount(), 0);
  EXPECT_EQ(ext->GetPoints(), nullptr);
  EXPECT_EQ(ext->GetScalars(), nullptr);
  EXPECT_EQ(ext->GetDiscretizationAccuracyLevel(), SF::ZelQxSFDiscretizationAccuracyLevel2);
  EXPECT_DOUBLE_EQ(ext->GetDiscretizationStep(), -1.0);
  EXPECT_EQ(ext->GetContactBlendMode(), 1);
  EXPECT_EQ(ext->GetLimitsMode(), 1);
  EXPECT_EQ(ext->GetGhostFacesMode(), 0);
  EXPECT_EQ(ext->GetCleanCutMode(), 0);
}

// Buffer sizes against a point count: only exactly n x 8 bytes is accepted.
TEST_F(ScalarsAtPointsExt, AcceptsOnlyABufferOfExactlyEightBytesPerPoint) {
  struct Case {
    int points;
    int64_t bytes;
    bool accepted;
  };
  // Three points need 24 bytes, so 23, 32 and 0 are all refused: a larger buffer is no better than
  // a short one. With no points only zero bytes and a null buffer pass, and a negative size never
  // does.
  const Case cases[] = {{0, 0, true},   {0, 8, false},  {3, 24, true}, {3, 23, false},
                        {3, 32, false}, {3, 0, false},  {1, -8, false}, {5, 40, true}};
  for (const Case& c : cases) {
    // Room for the largest case: five points of three coordinates, and five scalars in 40 bytes.
    double points[15] = {};
    double buffer[5] = {};
    ASSERT_EQ(ext->SetPoints(c.points, c.points ? points : nullptr), 0);
    zeltest::StdoutCapture capture;
    const int hr = ext->SetOutputBufferForScalars(c.bytes, c.bytes ? buffer : nullptr);
    const std::string out = capture.Text();
    if (c.accepted) {
      EXPECT_EQ(hr, 0) << c.points << " " << c.bytes;
      EXPECT_EQ(ext->GetScalars(), c.bytes ? buffer : nullptr);
      EXPECT_TRUE(out.empty()) << out;
    } else {
      // This is E_FAIL; the cast is needed because the constant does not fit a signed int.
      EXPECT_EQ(hr, static_cast<int>(0x80004005u)) << c.points << " " << c.bytes;
      EXPECT_EQ(ext->GetScalars(), nullptr);
      // The message is compared word for word, so changing its text means changing this test.
      EXPECT_NE(out.find("SetOutputBufferForScalars at ZelComputeScalarsAtPointsExt:206 "
                         "iBufferSize == _pointCount * sizeof(double) not satisfied."),
                std::string::npos)
          << out;
    }
    // The arrays end with this pass of the loop, so the extension must let go of them. It also
    // starts the next case without a buffer, which the null check after a refusal relies on.
    ext->Clear();
  }
}

TEST_F(ScalarsAtPointsExt, RefusedBufferKeepsTheAcceptedOne) {
  double points[6] = {};
  double buffer[2] = {};
  double other[3] = {};
  ASSERT_EQ(ext->SetPoints(2, points), 0);
  ASSERT_EQ(ext->SetOutputBufferForScalars(16, buffer), 0);
  zeltest::StdoutCapture capture;
  // The 24 bytes really are there but suit three points and not two. The refusal must leave the
  // earlier buffer in use.
  EXPECT_EQ(ext->SetOutputBufferForScalars(24, other), static_cast<int>(0x80004005u));
  capture.Text();
  EXPECT_EQ(ext->GetScalars(), buffer);
}

// A later SetPoints must not leave a smaller buffer in place for more points.
TEST_F(ScalarsAtPointsExt, NewPointsDropTheBufferAcceptedForTheOldOnes) {
  double few[3] = {};
  double many[12] = {};
  double buffer[1] = {};
  ASSERT_EQ(ext->SetPoints(1, few), 0);
  ASSERT_EQ(ext->SetOutputBufferForScalars(8, buffer), 0);
  // Four points need 32 bytes. If the old 8-byte buffer stayed, writing the results would run past
  // its end.
  ASSERT_EQ(ext->SetPoints(4, many), 0);
  EXPECT_EQ(ext->GetPointCount(), 4);
  EXPECT_EQ(ext->GetPoints(), many);
  EXPECT_EQ(ext->GetScalars(), nullptr);
  EXPECT_EQ(ext->GetScalarsByteSize(), 0);

  // The same points again keep the buffer.
  double buffer4[4] = {};
  ASSERT_EQ(ext->SetOutputBufferForScalars(32, buffer4), 0);
  // Same count and same address, so the buffer still fits and the caller need not set it again.
  ASSERT_EQ(ext->SetPoints(4, many), 0);
  EXPECT_EQ(ext->GetScalars(), buffer4);
}

TEST_F(ScalarsAtPointsExt, NegativeCountIsRefused) {
  double points[3] = {};
  ASSERT_EQ(ext->SetPoints(1, points), 0);
  zeltest::StdoutCapture capture;
  // A negative count gives E_INVALIDARG, and both the old count and the old address survive,
  // although null was passed.
  EXPECT_EQ(ext->SetPoints(-1, nullptr), static_cast<int>(0x80070057u));
  capture.Text();
  EXPECT_EQ(ext->GetPointCount(), 1);
  EXPECT_EQ(ext->GetPoints(), points);
}

// Arrays on the stack stay the caller's: clearing and destroying must not free them
// (the sanitizers catch an invalid free).
TEST_F(ScalarsAtPointsExt, BorrowedArraysAreNeverFreed) {
  double points[6] = {1, 2, 3, 4, 5, 6};
  double buffer[2] = {};
  ASSERT_EQ(ext->SetPoints(2, points), 0);
  ASSERT_EQ(ext->SetOutputBufferForScalars(16, buffer), 0);
  ext->FreePointsAndScalarsWhenDone(0);
  ext->Clear();
  EXPECT_EQ(ext->GetPointCount(), 0);
  EXPECT_EQ(ext->GetPoints(), nullptr);
  EXPECT_EQ(ext->GetScalars(), nullptr);
  EXPECT_EQ(ext->GetVolume(), nullptr);
  EXPECT_DOUBLE_EQ(points[5], 6.0);
  // Clear and the destructor are separate ways to let go of the arrays, so they are set again to
  // test the second.
  ASSERT_EQ(ext->SetPoints(2, points), 0);
  ASSERT_EQ(ext->SetOutputBufferForScalars(16, buffer), 0);
  delete ext;
  ext = nullptr;
  EXPECT_DOUBLE_EQ(points[0], 1.0);
}

// When asked, the extension frees malloc'd arrays once (the leak checker and the
// sanitizers catch a missed or a double free), also one array given as both.
TEST_F(ScalarsAtPointsExt, FreesOwnedArraysOnceWhenAsked) {
  ext->FreePointsAndScalarsWhenDone(1);
  ASSERT_EQ(ext->SetPoints(2, Doubles(6)), 0);
  ASSERT_EQ(ext->SetOutputBufferForScalars(16, Doubles(2)), 0);
  // The flag is not set again after this, so the second half depends on Clear leaving it on.
  ext->Clear();
  EXPECT_EQ(ext->GetPoints(), nullptr);

  double* shared = Doubles(3);
  ASSERT_EQ(ext->SetPoints(1, shared), 0);
  // One point takes three doubles and one scalar takes 8 bytes, so the same block can serve as
  // both. Freeing each pointer without comparing them would free it twice.
  ASSERT_EQ(ext->SetOutputBufferForScalars(8, shared), 0);
  delete ext;  // frees `shared` once
  ext = nullptr;
}

TEST_F(ScalarsAtPointsExt, ComesFromItsClassMemoryPool) {
  // The count is compared with itself later and not with a fixed number, as the pool is shared by
  // the whole class.
  const size_t live = ZelNoxPoolLiveBlocks("ZelComputeScalarsAtPointsExt");
  EXPECT_GE(live, 1u);
  delete ext;
  ext = nullptr;
  EXPECT_EQ(ZelNoxPoolLiveBlocks("ZelComputeScalarsAtPointsExt"), live - 1);
}

TEST_F(ScalarsAtPointsExt, ParametersAreStoredAsGiven) {
  // For the modes and the accuracy level these values differ from the starting ones, so a setter
  // that did nothing would be noticed.
  ext->SetGhostFacesMode(1);
  ext->SetCleanCutMode(1);
  ext->SetContactBlendMode(2);
  ext->SetLimitsMode(2);
  ext->SetSmoothingMode(ZelVRepType::GAUSSIAN);
  ext->SetSmoothingAmplitude(0.25);
  ext->SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel3);
  EXPECT_EQ(ext->GetGhostFacesMode(), 1);
  EXPECT_EQ(ext->GetCleanCutMode(), 1);
  EXPECT_EQ(ext->GetContactBlendMode(), 2);
  EXPECT_EQ(ext->GetLimitsMode(), 2);
  EXPECT_EQ(ext->GetSmoothingMode(), ZelVRepType::GAUSSIAN);
  EXPECT_DOUBLE_EQ(ext->GetSmoothingAmplitude(), 0.25);
  EXPECT_EQ(ext->GetDiscretizationAccuracyLevel(), SF::ZelQxSFDiscretizationAccuracyLevel3);
}

}  // namespace
