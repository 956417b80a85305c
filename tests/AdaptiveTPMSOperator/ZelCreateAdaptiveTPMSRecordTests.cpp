// Replay records of the adaptive TPMS operator in each record version, and the dump.
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "AdaptiveTPMSTestSupport.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelTestCapture.h"

using namespace adaptivetest;

namespace {
// A record of a given version: the frame, then the operator's own record.
std::vector<uint8_t> RecordOfVersion(ZelGeoFactory& iFactory, ZelCreateAdaptiveTPMSTopOper& iOp, short iVersion) {
  auto& ext = *static_cast<ZelCreateAdaptiveTPMSTopExt*>(iOp.GetImplicitExtension());
  ext.ClearInputDeclarations();
  ext.DeclareInputs();
  ZelNoxStream s(&iFactory);
  size_t frame = 0;
  short frameHeader = 0;
  s.OpenWriteStreamHeader(frame, frameHeader, 1, "ZelNoxReplayRecord");
  s.WriteString("Library", ZelUnicodeString(ZelQxScalarFieldsOperatorsModule::GetLibraryName()));
  s.WriteString("OperatorId", ZelUnicodeString("ZelCreateAdaptiveTPMS"));
  s.WriteShort("Level", 1);
  s.WriteShort("Version", iVersion);
  ext.WriteRecord(s, iVersion);
  s.CloseWriteStreamHeader(frame, frameHeader);
  return s.GetBytes();
}

using Loaded = body_ops::Loaded<ZelCreateAdaptiveTPMSTopOper>;
Loaded LoadAdaptive(ZelGeoFactory& iFactory, const std::vector<uint8_t>& iBytes, short iVersion) {
  return body_ops::Load<ZelCreateAdaptiveTPMSTopOper>(iFactory, iBytes, iVersion, ZelLoadZelCreateAdaptiveTPMS);
}

const ZelCreateAdaptiveTPMSTopExt& ExtOf(ZelCreateAdaptiveTPMSTopOper& iOp) {
  return *static_cast<ZelCreateAdaptiveTPMSTopExt*>(iOp.GetImplicitExtension());
}

std::string RunExpression(ZelCreateAdaptiveTPMSTopOper& iOp) {
  RunOutcome run = RunCaptured(iOp);
  return run.result ? ExpressionOn(*run.result, ExtOf(iOp).GetVolume()) : std::string();
}
}  // namespace

TEST_F(AdaptiveTPMSTest, TheNewestRecordKeepsSamplePointsAndLimitsMode) {
  MakeOperator();
  VaryThicknessAlongX(0.8, 1.2);
  op->SetArg(1, 0.5);
  op->SetArg(2, 2.0);
  op->SetLimitsMode(2);
  short level = 0, version = 0;
  ZelExtNoxReplay* replay = Ext().IsRecordableExt(level, version);
  ASSERT_TRUE(replay);
  replay->Release();
  EXPECT_EQ(1, level);
  EXPECT_EQ(3, version);
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  ASSERT_FALSE(bytes.empty());

  ZelGeoFactory fresh;
  Loaded loaded = LoadAdaptive(fresh, bytes, 3);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  const ZelCreateAdaptiveTPMSTopExt& ext = ExtOf(*loaded.op);
  EXPECT_EQ(2, ext.GetLimitsMode());
  EXPECT_EQ((std::vector<double>{0.5, 2.0}), ext.GetArgs().Items());
  EXPECT_EQ(2, ext.GetThicknessParameter().points.Size());
  EXPECT_EQ((std::vector<double>{0.8, 1.2}), ext.GetThicknessParameter().values.Items());
  EXPECT_EQ(SF::InterpolationLinear, ext.GetThicknessParameter().interpolationMode);
  EXPECT_EQ(PeriodicityOf(kCell), ext.GetPeriodicityParameter().value);

  op->SetLimitsMode(1);
  loaded.op->SetLimitsMode(1);
  const std::string original = RunExpression(*op);
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(original, RunExpression(*loaded.op));
}

TEST_F(AdaptiveTPMSTest, AnOlderPlatformWritesVersion1WithoutTheSecondSubDomain) {
  ZelNoxVersionSetCurrentLevelForTest(1725);
  MakeOperator();
  op->SetThicknessModeForSubDomain2(ZelAdaptiveVariableParameterModeUniform);
  op->SetThicknessForSubDomain2(0.9);
  short level = 0, version = 0;
  ZelExtNoxReplay* replay = Ext().IsRecordableExt(level, version);
  ASSERT_TRUE(replay);
  replay->Release();
  EXPECT_EQ(1, version);
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  ZelGeoFactory fresh;
  Loaded loaded = LoadAdaptive(fresh, bytes, 1);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  EXPECT_EQ(ZelAdaptiveVariableParameterModeUndefined, ExtOf(*loaded.op).GetThicknessParameterForSubDomain2().mode);
  EXPECT_EQ(kWall, ExtOf(*loaded.op).GetThicknessParameter().value);
}

class AdaptiveOlderRecords : public AdaptiveTPMSTest, public testing::WithParamInterface<short> {};

// A variable thickness recorded before the sample points were: the replay takes the
// recorded parametric list as it stands and builds the same wall.
TEST_P(AdaptiveOlderRecords, ReplayAVariableThicknessFromItsParametricList) {
  const short version = GetParam();
  MakeOperator();
  VaryThicknessAlongX(0.8, 1.2);
  ZelListPtrZelFace open1, open2;
  open1.Append(Side(1, false));
  open2.Append(Side(1, true));
  op->SetSubDomain1OpenFaces(open1);
  op->SetSubDomain2OpenFaces(open2);
  op->SetThicknessModeForSubDomain2(ZelAdaptiveVariableParameterModeVariable);
  op->SetThicknessReferenceDirectionForSubDomain2({0, 1, 0});
  op->SetThicknessInterpolationModeForSubDomain2(SF::InterpolationLinear);
  op->SetThicknessByListOfPointsAndValuesForSubDomain2(Points({{0, 0, 0}, {0, kSide, 0}}), Values({0.9, 1.1}));
  const std::string original = RunExpression(*op);  // builds the parametric lists
  ASSERT_FALSE(original.empty());
  const std::vector<uint8_t> bytes = RecordOfVersion(factory, *op, version);

  ZelGeoFactory fresh;
  Loaded loaded = LoadAdaptive(fresh, bytes, version);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  const ZelCreateAdaptiveTPMSTopExt& ext = ExtOf(*loaded.op);
  EXPECT_EQ(0, ext.GetThicknessParameter().points.Size());
  EXPECT_EQ((std::vector<double>{0.0, 0.8, kLength, 1.2}), ext.GetThicknessParameter().parametricValues.Items());
  EXPECT_EQ(1, ext.GetSubDomain1OpenFaces().Size());
  EXPECT_EQ(1, ext.GetSubDomain2OpenFaces().Size());
  EXPECT_EQ(version >= 2 ? ZelAdaptiveVariableParameterModeVariable : ZelAdaptiveVariableParameterModeUndefined,
            ext.GetThicknessParameterForSubDomain2().mode);
  const std::string replayed = RunExpression(*loaded.op);
  ASSERT_FALSE(replayed.empty());
  EXPECT_NE(std::string::npos, replayed.find("#SG.Thickness")) << replayed;
  EXPECT_EQ(version >= 2, replayed.find("#SG.ThicknessSD2") != std::string::npos) << replayed;
}

INSTANTIATE_TEST_SUITE_P(Versions, AdaptiveOlderRecords, testing::Values(short{1}, short{2}));

TEST_F(AdaptiveTPMSTest, UnknownRecordVersionsAreRefused) {
  MakeOperator();
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  for (short version : {short{0}, short{4}}) {
    ZelGeoFactory fresh;
    zeltest::StdoutCapture capture;
    Loaded loaded = LoadAdaptive(fresh, bytes, version);
    capture.Text();
    EXPECT_FALSE(loaded.op) << version;
    EXPECT_TRUE(fresh.GetBodies().empty()) << version;
  }
}

TEST_F(AdaptiveTPMSTest, TheDumpListsEveryParameter) {
  MakeOperator();
  op->SetArg(1, 0.5);
  op->SetArg(2, 2.0);
  op->SetThicknessByParametricValues(Values({0.0, 0.7, 10.0, 0.9}));
  ZelNoxOutputCapture capture(ZelNoxOutput::GetOut());
  Ext().Dump(ZelNoxOutput::GetOut());
  const std::string text = capture.Text();
  for (const char* line : {"#     ZelCreateAdaptiveTPMS         ", "  ArgumentsCount = 2\n", "arg1 = 0.5\n",
                           "arg2 = 2\n", "  PeriodicityMode    = ", "  ThicknessSGCount = 4\n", "ThicknessSG4 = 0.9\n",
                           "  ThicknessModeForSubDomain2    = ", "  ThicknessSGCountForSubDomain2 = 0\n",
                           "  SubDomain1OpenFacesCount = ", "  AffineTransformationMatrix ="})
    EXPECT_NE(std::string::npos, text.find(line)) << line << "\n" << text;
}
