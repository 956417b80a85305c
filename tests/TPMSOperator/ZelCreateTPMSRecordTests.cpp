// Replay records of the TPMS operator: the current layout, the layouts of older
// versions, and the records a loader refuses.
#include <cstring>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "TPMSOperatorTestSupport.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelTestCapture.h"

using namespace tpmstest;

namespace {

// A record in the layout of an older record version, as the writers of that version
// wrote it: the frame, the base record, then the fields up to that version.
std::vector<uint8_t> LegacyRecord(ZelGeoFactory& iFactory, ZelCreateTPMSTopOper& iOp, short iVersion) {
  // The values come from a live operator, so a test sets up the operator as usual and then writes
  // it in an old layout.
  auto& ext = *static_cast<ZelCreateTPMSTopExt*>(iOp.GetImplicitExtension());
  return body_ops::LegacyRecord(iFactory, iOp, "ZelCreateTPMS", iVersion, [&](ZelNoxStream& s) {
    // The order of these writes is the record layout itself. Moving or renaming a field here would
    // describe a record that no older version wrote.
    s.WriteULong("TPMSType", static_cast<uint32_t>(ext.GetTPMSType()));
    s.WriteDouble("Periodicity", ext.GetPeriodicity());
    s.WriteDouble("Thickness", ext.GetThickness());
    s.WriteULong("ArgumentsCount", static_cast<uint32_t>(ext.GetArgs().Size()));
    // The argument list counts from 1, and the labels follow it: arg1, arg2 and so on, right after
    // their count.
    for (int i = 1; i <= ext.GetArgs().Size(); ++i) s.WriteDouble(("arg" + std::to_string(i)).c_str(), ext.GetArgs()[i]);
    // Just the two counts are written, without any face. That is consistent for the operators
    // passed in by the tests here, whose face lists are both empty.
    s.WriteULong("SubDomain1OpenFacesCount", static_cast<uint32_t>(ext.GetSubDomain1OpenFaces().Size()));
    s.WriteULong("SubDomain2OpenFacesCount", static_cast<uint32_t>(ext.GetSubDomain2OpenFaces().Size()));
    // The blocks add up: version 1 stops before this one, version 2 ends after it, and version 3
    // writes this one and the next. The limits mode is in none of them.
    if (iVersion >= 2) {
      s.WriteBoolean("CylindricalTransformation", ext.GetCylindricalTransformation() != 0);
      s.WriteDouble("CylindricalPeriodicity", ext.GetCylindricalPeriodicity());
      s.WritePoint("CylindricalAxisOrigin", ext.GetCylindricalAxisOrigin());
      s.WriteVector("CylindricalAxisOrientation", ext.GetCylindricalAxisOrientation());
    }
    if (iVersion >= 3) {
      s.WriteBoolean("AffineTransformation", ext.GetAffineTransformation() != 0);
      s.WriteTransformation("AffineTransformationMatrix", ext.GetAffineTransformationMatrix());
    }
  });
}

using LoadedTPMS = body_ops::Loaded<ZelCreateTPMSTopOper>;
// The version travels beside the bytes and is not taken from them, which lets a test offer the
// same bytes under a version that does not exist.
LoadedTPMS LoadTPMS(ZelGeoFactory& iFactory, const std::vector<uint8_t>& iBytes, short iVersion) {
  return body_ops::Load<ZelCreateTPMSTopOper>(iFactory, iBytes, iVersion, ZelLoadZelCreateTPMS);
}

const ZelCreateTPMSTopExt& ExtOf(ZelCreateTPMSTopOper& iOp) {
  return *static_cast<ZelCreateTPMSTopExt*>(iOp.GetImplicitExtension());
}

// The expression a run sets on the operator's volume, empty when the run fails.
std::string RunExpression(ZelCreateTPMSTopOper& iOp) {
  // The expression is looked up on the operator's own volume, so the helper works equally for a
  // replayed operator whose volume belongs to another factory.
  RunOutcome run = RunCaptured(iOp);
  return run.result ? ExpressionOn(*run.result, ExtOf(iOp).GetVolume()) : std::string();
}

ZelMathTransformation AMove() {
  ZelMathTransformation move;
  // Three rows of four, the last number of each row being the shift: no rotation, and a move by
  // (0.5, 1, -2).
  const double coefficients[12] = {1, 0, 0, 0.5, 0, 1, 0, 1.0, 0, 0, 1, -2.0};
  move.SetCoefficients(coefficients, 12);
  return move;
}

}  // namespace

TEST_F(TPMSOperatorTest, TheRecordIsVersion4AndReplaysToTheSameExpression) {
  MakeOperator();
  op->SetArg(1, 1.5);
  op->SetArg(2, 0.0);
  op->SetArg(3, 2.0);
  // Mode 2 differs from the default 1, so finding 2 after the load proves that the value came from
  // the record.
  op->SetLimitsMode(2);
  short level = 0, version = 0;
  ZelExtNoxReplay* replay = Ext().IsRecordableExt(level, version);
  ASSERT_TRUE(replay);
  // The query hands its caller a reference to the replay object, which has to be given back.
  replay->Release();
  EXPECT_EQ(1, level);
  EXPECT_EQ(4, version);
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  ASSERT_FALSE(bytes.empty());

  // The record is loaded into an empty factory, so the replay cannot lean on the bodies of the
  // original one.
  ZelGeoFactory fresh;
  LoadedTPMS loaded = LoadTPMS(fresh, bytes, 4);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  const ZelCreateTPMSTopExt& ext = ExtOf(*loaded.op);
  EXPECT_EQ(ZelTPMSTypeGyroid, ext.GetTPMSType());
  // The comparison is exact: a double must come back from the record with the same value, without
  // rounding.
  EXPECT_EQ(PeriodicityOf(kCell), ext.GetPeriodicity());
  EXPECT_EQ(kWall, ext.GetThickness());
  EXPECT_EQ(2, ext.GetLimitsMode());  // kept across the replay
  EXPECT_EQ((std::vector<double>{1.5, 0.0, 2.0}), ext.GetArgs().Items());
  ASSERT_TRUE(ext.GetVolume());
  EXPECT_NEAR(kSide * kSide * kSide, ext.GetVolume()->ComputeVolume(), 1e-9);

  // Both operators go back to mode 1 before they run, so the two expressions are made under equal
  // settings.
  op->SetLimitsMode(1);
  loaded.op->SetLimitsMode(1);
  const std::string original = RunExpression(*op);
  ASSERT_FALSE(original.empty());
  EXPECT_EQ(original, RunExpression(*loaded.op));
}

// The fixture takes the record version as its parameter, so one test body serves the versions 1, 2
// and 3.
class TPMSLegacyRecords : public TPMSOperatorTest, public testing::WithParamInterface<short> {};

TEST_P(TPMSLegacyRecords, LoadWithTheDefaultsOfTheFieldsTheyLack) {
  const short version = GetParam();
  MakeOperator();
  // Only the newest fields of a version reach the operator; the run of each record
  // keeps one transformation so that it can succeed.
  if (version == 2) {
    op->SetCylindricalTransformation(1);
    op->SetCylindricalTransformationAxisOrigin({10, 10, 0});
    op->SetCylindricalTransformationAxisOrientation({0, 0, 1});
    // 0.3 stays under half of the pattern's periodicity, 0.5 * 1.257 = 0.628, above which a run
    // refuses the cylindrical value.
    op->SetCylindricalTransformationPeriodicity(0.3);
  }
  if (version == 3) {
    op->SetAffineTransformation(1);
    op->SetAffineTransformationMatrix(AMove());
  }
  // Mode 2 is set while the record is written, though the old layouts have no place for it. The
  // loaded operator must then show the default 1 and not this value.
  op->SetLimitsMode(2);
  const std::vector<uint8_t> bytes = LegacyRecord(factory, *op, version);
  // The reference run uses mode 1, the mode the loaded operator will have; otherwise the two runs
  // would start from different settings.
  op->SetLimitsMode(1);
  const std::string original = RunExpression(*op);
  ASSERT_FALSE(original.empty());

  ZelGeoFactory fresh;
  LoadedTPMS loaded = LoadTPMS(fresh, bytes, version);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  const ZelCreateTPMSTopExt& ext = ExtOf(*loaded.op);
  EXPECT_EQ(1, ext.GetLimitsMode());  // not in these records
  EXPECT_EQ(version == 2, ext.GetCylindricalTransformation() != 0);
  // Version 3 does contain the cylindrical fields, but this test leaves them at their defaults
  // there, so 0.3 is expected for version 2 alone.
  EXPECT_EQ(version == 2 ? 0.3 : 0.0, ext.GetCylindricalPeriodicity());
  EXPECT_EQ(version == 2 ? ZelMathPoint(10, 10, 0) : ZelMathPoint(), ext.GetCylindricalAxisOrigin());
  EXPECT_EQ(version == 2 ? ZelMathVector(0, 0, 1) : ZelMathVector(), ext.GetCylindricalAxisOrientation());
  EXPECT_EQ(version == 3, ext.GetAffineTransformation() != 0);
  // Versions 1 and 2 lack the matrix and must end with the identity; version 3 brings the shift of
  // AMove.
  EXPECT_EQ(version != 3, ext.GetAffineTransformationMatrix().IsIdentity());
  EXPECT_EQ(original, RunExpression(*loaded.op));
}

INSTANTIATE_TEST_SUITE_P(Versions, TPMSLegacyRecords, testing::Values<short>(1, 2, 3));

TEST_F(TPMSOperatorTest, AHeatExchangerRecordGivesBackBothFaceListsInOrder) {
  MakeOperator();
  // The first list names the high side before the low one, so a loader that sorted the faces or
  // walked the volume in its own order would be noticed.
  ZelListPtrZelFace one = Faces({Side(0, true), Side(0, false)}), two = Faces({Side(1, false), Side(2, true)});
  op->SetSubDomain1OpenFaces(one);
  op->SetSubDomain2OpenFaces(two);
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  ZelGeoFactory fresh;
  LoadedTPMS loaded = LoadTPMS(fresh, bytes, 4);
  ASSERT_TRUE(loaded.op);
  const ZelCreateTPMSTopExt& ext = ExtOf(*loaded.op);
  // The replayed faces are other objects in another factory, so pointers cannot be compared. Each
  // side of the box has a bounding box of its own, which is enough to identify it.
  auto boxes = [](const ZelListPtrZelFace& iFaces) {
    std::vector<std::array<double, 6>> out;
    for (ZelFace* f : iFaces) {
      const ZelMathBox b = f->GetBoundingBox();
      out.push_back({b.Low().x, b.Low().y, b.Low().z, b.High().x, b.High().y, b.High().z});
    }
    return out;
  };
  EXPECT_EQ(boxes(one), boxes(ext.GetSubDomain1OpenFaces()));
  EXPECT_EQ(boxes(two), boxes(ext.GetSubDomain2OpenFaces()));
  // The replayed heat exchanger runs and walls both sub-domains.
  RunOutcome run = RunCaptured(*loaded.op);
  ASSERT_EQ(0, run.code);
  // One dependency for each sub-domain body shows that the replayed lists are usable and not
  // merely equal.
  EXPECT_EQ(2, SurfaceOn(*run.result, ext.GetVolume())->GetDependencyCount());
}

TEST_F(TPMSOperatorTest, AnUnknownRecordVersionIsRefusedAndLeavesNothing) {
  MakeOperator();
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  // The two values just outside the known versions 1 to 4.
  for (short version : {0, 5}) {
    ZelGeoFactory fresh;
    zeltest::StdoutCapture capture;
    LoadedTPMS loaded = LoadTPMS(fresh, bytes, version);
    const std::string out = capture.Text();
    EXPECT_FALSE(loaded.op);
    EXPECT_NE(std::string::npos, out.find("Error in ZelLoadZelCreateTPMS at ZelCreateTPMSTopExt:")) << out;
    // A refused load must also take back whatever it had already put into the factory.
    EXPECT_TRUE(fresh.GetBodies().empty());
  }
}

TEST_F(TPMSOperatorTest, ATruncatedRecordIsRefusedAndLeavesNothing) {
  MakeOperator();
  std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  // The size is unsigned, so this check also keeps the subtraction below from wrapping on a short
  // record.
  ASSERT_GT(bytes.size(), 200u);
  // Cutting the tail leaves the start of the record intact, so the loader gets some way in before
  // the data runs out and has something to undo.
  bytes.resize(bytes.size() - 120);
  ZelGeoFactory fresh;
  zeltest::StdoutCapture capture;
  LoadedTPMS loaded = LoadTPMS(fresh, bytes, 4);
  capture.Text();
  EXPECT_FALSE(loaded.op);
  EXPECT_TRUE(fresh.GetBodies().empty());
}

TEST_F(TPMSOperatorTest, TheReplayFactoryListsTheOperator) {
  ZelImplicitTopOpFactory factoryOfStreams;
  ZelListValZelString ids;
  factoryOfStreams.ListOperatorIds(ids);
  // Locate gives a position, and 0 is read here as not found.
  EXPECT_NE(0, ids.Locate(*ZelCreateTPMSTopOperImpl::GetDefaultOperatorId()));
}

// Open-face counts whose sum wraps in 32 bits onto the size of the input list must not
// reach the face lists: the record loads with the faces it really declares.
TEST_F(TPMSOperatorTest, OpenFaceCountsThatWrapIn32BitsSelectNoFaces) {
  MakeOperator();
  std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  auto patch = [&](const std::string& iLabel, uint64_t iValue) {
    // The label is searched for in the raw bytes, so the patch does not depend on a fixed offset
    // of the field.
    const auto at = std::search(bytes.begin(), bytes.end(), iLabel.begin(), iLabel.end());
    // A failed ASSERT leaves the lambda at this point, before the write below could go through the
    // end iterator.
    ASSERT_NE(at, bytes.end()) << iLabel;
    // The value starts 4 bytes after the end of the label and is overwritten as 8 bytes.
    std::memcpy(&*(at + static_cast<long>(iLabel.size()) + 4), &iValue, sizeof iValue);
  };
  // 0xFFFFFFFF + 1 is 0x100000000, which is 0 when kept in 32 bits. That equals the size of this
  // record's empty face list, so a check on a 32-bit sum would let the counts through.
  patch("SubDomain1OpenFacesCount", 0xFFFFFFFFu);
  patch("SubDomain2OpenFacesCount", 1u);
  ZelGeoFactory fresh;
  zeltest::StdoutCapture capture;
  LoadedTPMS loaded = LoadTPMS(fresh, bytes, 4);
  capture.Text();
  // The load itself succeeds; what matters is that neither false count turns into entries of a
  // face list.
  ASSERT_TRUE(loaded.op);
  EXPECT_EQ(0, ExtOf(*loaded.op).GetSubDomain1OpenFaces().Size());
  EXPECT_EQ(0, ExtOf(*loaded.op).GetSubDomain2OpenFaces().Size());
}
