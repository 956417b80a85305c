// Parameters, limit queries and dump of the TPMS operator.
#include <iomanip>
#include <sstream>
#include "TPMSOperatorTestSupport.h"
#include "ZelTestCapture.h"

using namespace tpmstest;

// The creator is called directly instead of through MakeOperator, because that helper sets the
// volume, type, periodicity and thickness and would hide the defaults read below.
TEST_F(TPMSOperatorTest, ANewOperatorHoldsTheDefaults) {
  ZelTopData topData;
  op.reset(ZelCreateCreateTPMSTopOper(&factory, &topData, body));
  ASSERT_TRUE(op);
  const ZelCreateTPMSTopExt& ext = Ext();
  EXPECT_EQ(body, ext.GetInputBody());
  EXPECT_EQ(nullptr, ext.GetVolume());
  EXPECT_EQ(ZelTPMSTypeGyroidDefault, ext.GetTPMSType());
  EXPECT_EQ(0.0, ext.GetPeriodicity());
  EXPECT_EQ(0.0, ext.GetThickness());
  EXPECT_EQ(1, ext.GetLimitsMode());
  EXPECT_EQ(0, ext.GetArgs().Size());
  EXPECT_EQ(0, ext.GetSubDomain1OpenFaces().Size());
  EXPECT_EQ(0, ext.GetSubDomain2OpenFaces().Size());
  EXPECT_EQ(0, ext.GetCylindricalTransformation());
  EXPECT_EQ(0, ext.GetAffineTransformation());
  EXPECT_EQ(0.0, ext.GetCylindricalPeriodicity());
  EXPECT_EQ(ZelMathPoint(), ext.GetCylindricalAxisOrigin());
  EXPECT_EQ(ZelMathVector(), ext.GetCylindricalAxisOrientation());
  // The matrix starts as the identity rather than zeros, so switching the affine flag on without
  // setting a matrix leaves points where they are.
  EXPECT_TRUE(ext.GetAffineTransformationMatrix().IsIdentity());
  EXPECT_EQ(*ZelCreateTPMSTopOperImpl::GetDefaultOperatorId(), ZelString("ZelCreateTPMS"));
}

TEST_F(TPMSOperatorTest, TheCreatorRefusesNullArgumentsAndBodiesThatAreNotSolids) {
  ZelTopData topData;
  EXPECT_EQ(nullptr, ZelCreateCreateTPMSTopOper(nullptr, &topData, body));
  EXPECT_EQ(nullptr, ZelCreateCreateTPMSTopOper(&factory, nullptr, body));
  EXPECT_EQ(nullptr, ZelCreateCreateTPMSTopOper(&factory, &topData, nullptr));
  // A body just made by the factory has nothing added to it, so it covers the case of a non-null
  // body that is still refused.
  ZelBody* empty = factory.CreateBody();
  EXPECT_EQ(nullptr, ZelCreateCreateTPMSTopOper(&factory, &topData, empty));
}

TEST_F(TPMSOperatorTest, ArgumentsAreAppendedAfterZeroPadding) {
  MakeOperator();
  // On an empty list, index 3 first pads two zeros and then appends 7, which gives {0, 0, 7}.
  op->SetArg(3, 7.0);
  // Index 1 already exists, yet the value is appended and not written over the first entry: {0, 0,
  // 7} becomes {0, 0, 7, 5}. Callers who want arguments in place must set them in rising order
  // from 1.
  op->SetArg(1, 5.0);
  const std::vector<double> expected{0.0, 0.0, 7.0, 5.0};
  EXPECT_EQ(expected, Ext().GetArgs().Items());
  // An index far beyond any surface's arguments would pad without bound: refused.
  zeltest::StdoutCapture capture;
  op->SetArg(1 << 30, 1.0);
  EXPECT_NE(std::string::npos, capture.Text().find("not satisfied."));
  // The refused call leaves the list exactly as it was, with no partial padding.
  EXPECT_EQ(expected, Ext().GetArgs().Items());
}

TEST_F(TPMSOperatorTest, PatternLengthAndAngularRepetitionsWorkOnTheStoredValues) {
  ZelTopData topData;
  op.reset(ZelCreateCreateTPMSTopOper(&factory, &topData, body));
  // The periodicity is still 0 here, so dividing it by 4 stores 0; the call does not remember the
  // repetitions for later.
  op->SetNbOfAngularRepetitions(4);
  EXPECT_EQ(0.0, Ext().GetCylindricalPeriodicity());
  op->SetPatternLength(2.0 * ZelPI);
  EXPECT_DOUBLE_EQ(1.0, Ext().GetPeriodicity());
  // Asked again after the pattern length has set the periodicity to 2 pi / 2 pi = 1, the same call
  // now stores 1 / 4 = 0.25. The pattern length therefore has to come first.
  op->SetNbOfAngularRepetitions(4);
  EXPECT_DOUBLE_EQ(0.25, Ext().GetCylindricalPeriodicity());
  // A later periodicity leaves the cylindrical one as it was.
  op->SetPeriodicity(3.0);
  EXPECT_DOUBLE_EQ(0.25, Ext().GetCylindricalPeriodicity());
}

TEST_F(TPMSOperatorTest, LimitQueriesUseTheVolumeTypeAndThickness) {
  MakeOperator();
  double pMin = 0.0, pMax = 0.0;
  ASSERT_EQ(S_OK, op->GetPeriodicityLimits(pMin, pMax));
  // [2 pi / box diagonal, sqrt(1 / t)] for a gyroid.
  EXPECT_NEAR(2.0 * ZelPI / (kSide * std::sqrt(3.0)), pMin, 1e-9);
  // With a wall of 0.5 the upper limit is sqrt(2), about 1.414, and the lower one is 2 pi / 34.64,
  // about 0.181. The fixture's periodicity 2 pi / 5, about 1.257, lies between them.
  EXPECT_NEAR(std::sqrt(1.0 / kWall), pMax, 1e-9);
  double tMin = 0.0, tMax = 0.0;
  ASSERT_EQ(S_OK, op->GetThicknessLimits(tMin, tMax));
  EXPECT_LT(tMin, kWall);
  EXPECT_GT(tMax, kWall);
  double voxel = 0.0;
  EXPECT_EQ(S_OK, Ext().ComputeAppropriateVoxelSize(voxel));
  EXPECT_GT(voxel, 0.0);
  EXPECT_LT(voxel, kWall);
}

TEST_F(TPMSOperatorTest, PeriodicityLimitsWithoutVolumeFail) {
  MakeOperator();
  op->SetVolume(nullptr);
  double pMin = 0.0, pMax = 0.0;
  zeltest::StdoutCapture capture;
  EXPECT_EQ(E_FAIL, op->GetPeriodicityLimits(pMin, pMax));
  const std::string out = capture.Text();
  EXPECT_NE(std::string::npos, out.find("Error in GetPeriodicityLimits at ZelCreateTPMSTopExt:")) << out;
  // The number is E_FAIL, 0x80004005, printed as a signed 32-bit decimal.
  EXPECT_NE(std::string::npos, out.find(" failed with hr: -2147467259")) << out;
}

TEST_F(TPMSOperatorTest, TheNewerTypesNeedThe2023FallLevelWhateverTheStoredType) {
  MakeOperator();
  op->SetTPMSType(ZelTPMSTypeGyroid);
  // One level below 1722, where the newer types start to be accepted. TearDown resets the level
  // for the tests that follow.
  ZelNoxVersionSetCurrentLevelForTest(1721);
  EXPECT_FALSE(op->IsSupportedTPMSType(ZelTPMSTypeFisherKochS));
  EXPECT_TRUE(op->IsSupportedTPMSType(ZelTPMSTypeNeovius));
  ZelNoxVersionSetCurrentLevelForTest(1722);
  // The stored type changes between the two levels to show that the answer depends on the type
  // passed in and on the level.
  op->SetTPMSType(ZelTPMSTypeIWP);
  EXPECT_TRUE(op->IsSupportedTPMSType(ZelTPMSTypeFisherKochS));
  EXPECT_FALSE(op->IsSupportedTPMSType(static_cast<ZelTPMSType>(9)));
}

TEST_F(TPMSOperatorTest, TheDumpListsEveryParameter) {
  MakeOperator();
  op->SetArg(1, 1.5);
  op->SetArg(2, 0.0);
  op->SetArg(3, 2.0);
  // The null entry in the second list checks that the dump writes 0 for a missing face instead of
  // asking it for its tag.
  ZelListPtrZelFace one = Faces({Side(0, false)}), two = Faces({Side(1, false), nullptr});
  op->SetSubDomain1OpenFaces(one);
  op->SetSubDomain2OpenFaces(two);
  std::string text;
  {
    // The capture lives in its own block so that it is gone before a second one is put on the same
    // stream further down.
    ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
    Ext().Dump(ZelNoxOutput::GetOut());
    text = capture.Text();
  }
  EXPECT_NE(std::string::npos, text.find("#     ZelCreateTPMS         ")) << text;
  std::ostringstream volumeLine;
  volumeLine << "  Volume = " << std::setw(6) << volume->GetPersistentTag() << "\n";
  EXPECT_NE(std::string::npos, text.find(volumeLine.str())) << text;
  EXPECT_NE(std::string::npos, text.find("  ArgumentsCount = 3\narg1 = 1.5\narg2 = 0\narg3 = 2\n")) << text;
  EXPECT_NE(std::string::npos, text.find("SubDomain1OpenFace_1 = " + std::to_string(Side(0, false)->GetPersistentTag())));
  EXPECT_NE(std::string::npos, text.find("SubDomain2OpenFace_2 = 0\n")) << text;
  EXPECT_NE(std::string::npos, text.find("  AffineTransformationMatrix =")) << text;

  op->SetVolume(nullptr);
  ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
  Ext().Dump(ZelNoxOutput::GetOut());
  // A missing volume prints as 0 in the same field of six characters that a tag gets: one space
  // after the equals sign, then five of padding.
  EXPECT_NE(std::string::npos, capture.Text().find("  Volume =      0\n")) << capture.Text();
}
