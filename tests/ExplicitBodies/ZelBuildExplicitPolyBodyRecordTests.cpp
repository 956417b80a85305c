// Replay records of the explicit-poly-body operator: the current layout, the layouts of
// older versions, cavities, the output record and the records a loader refuses.
#include "ZelBuildExplicitPolyBodyTestSupport.h"
#include "ZelNoxStream.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelTestCapture.h"

using namespace explicitpb;

namespace {

using LoadedOp = body_ops::Loaded<ZelBuildExplicitPolyBodyTopOper>;
// The version is passed separately from the bytes, so a test can offer a record under a version it
// was not written in, as the refusal test does with 0, 5 and -1.
LoadedOp LoadOp(ZelGeoFactory& iFactory, const std::vector<uint8_t>& iBytes, short iVersion) {
  return body_ops::Load<ZelBuildExplicitPolyBodyTopOper>(iFactory, iBytes, iVersion, ZelLoadZelBuildExplicitPolyBody);
}

// The parameters a record carries, as the extension shows them.
struct Parameters {
  int smoothingMode, accuracyLevel, components, ghost, cleanCut, contactBlend, limits;
  double amplitude, tolerance;
  bool genus;
  // The comparison is exact for the doubles too, so an amplitude of 0.75 or a tolerance of 0.01
  // has to survive the record without rounding.
  bool operator==(const Parameters&) const = default;
};
// The accuracy level is read from the operator, the other values from its extension. The returned
// list fills the struct by position, so its order must follow the declarations in Parameters;
// neighbouring ints that change places would still compile.
Parameters ParametersOf(ZelBuildExplicitPolyBodyTopOper& iOp) {
  ZelBuildExplicitPolyBodyTopExt& ext = ExtOf(iOp);
  return {static_cast<int>(ext.GetSmoothingMode()),
          static_cast<int>(iOp.GetDiscretizationAccuracyStatus()),
          ext.GetNbConnectedComponents(),
          ext.GetGhostFacesMode(),
          ext.GetCleanCutMode(),
          ext.GetContactBlendMode(),
          ext.GetLimitsMode(),
          ext.GetSmoothingAmplitude(),
          ext.GetDecimationTolerance(),
          ext.IsGenusComputationEnabled()};
}

// Each value differs from the default that DefaultsAndSettersStoreTheirArgumentsUnchanged checks,
// for example 3 components against 1 and contact blend 2 against 1. A field that is dropped in the
// record therefore shows up as its default instead of passing unnoticed.
void SetNonDefaults(ZelBuildExplicitPolyBodyTopOper& ioOp) {
  ioOp.SetSmoothingMode(ZelVRepType::GAUSSIAN);
  ioOp.SetSmoothingAmplitude(0.75);
  ioOp.SetDiscretizationAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel3);
  ioOp.SetDecimationTolerance(0.01);
  ioOp.EnableGenusComputation(true);
  ioOp.SetNbConnectedComponents(3);
  ioOp.SetGhostFacesMode(1);
  ioOp.SetCleanCutMode(1);
  ioOp.SetContactBlendMode(2);
  ioOp.SetLimitsMode(2);
}
// This mirrors SetNonDefaults in the field order of Parameters; the first 3 is the numeric value
// of GAUSSIAN. Change both together.
constexpr Parameters kNonDefaults{3, 3, 3, 1, 1, 2, 2, 0.75, 0.01, true};

// A record in the layout of an older version: the frame, the base record, then the
// fields up to that version.
std::vector<uint8_t> LegacyRecord(ZelGeoFactory& iFactory, ZelBuildExplicitPolyBodyTopOper& iOp, short iVersion) {
  ZelBuildExplicitPolyBodyTopExt& ext = ExtOf(iOp);
  return body_ops::LegacyRecord(iFactory, iOp, "ZelBuildExplicitPolyBody", iVersion, [&](ZelNoxStream& s) {
    // The order and width of these writes are the old layout itself. They must stay as they are
    // even when the operator's current record changes, or the legacy tests no longer cover old
    // data.
    s.WriteUShort("SmoothingMode", static_cast<unsigned short>(ext.GetSmoothingMode()));
    s.WriteDouble("SmoothingAmplitude", ext.GetSmoothingAmplitude());
    s.WriteUShort("DiscretizationAccuracyLevel", static_cast<unsigned short>(iOp.GetDiscretizationAccuracyStatus()));
    // Each later version only appends: a version 1 record ends after the accuracy level, version 2
    // adds the tolerance and the genus switch, and version 3 adds the component count.
    if (iVersion >= 2) {
      s.WriteDouble("DecimationTolerance", ext.GetDecimationTolerance());
      s.WriteBoolean("EnableGenusComputation", ext.IsGenusComputationEnabled());
    }
    // Ghost faces, clean cut, contact blend and limits are not written for versions 1 to 3, which
    // is why the legacy test expects their defaults after loading.
    if (iVersion >= 3) s.WriteLong("NBConnectedComponents", ext.GetNbConnectedComponents());
  });
}

TEST_F(ExplicitPolyBodyTest, TheRecordIsVersion4AndReplaysEveryParameter) {
  ZelBody* box = ImplicitBox(2.0);
  MakeOperator(box);
  SetNonDefaults(*op);
  short level = 0, version = 0;
  ZelExtNoxReplay* replay = Ext().IsRecordableExt(level, version);
  ASSERT_TRUE(replay);
  // The query hands out a replay object that the caller has to release; only its existence, level
  // and version matter here.
  replay->Release();
  EXPECT_EQ(1, level);
  EXPECT_EQ(4, version);
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  ASSERT_FALSE(bytes.empty());

  // Loading into a second factory shows that the body is rebuilt from the bytes. If the loader
  // reused the recorded body, the factory check below would fail.
  ZelGeoFactory fresh;
  LoadedOp loaded = LoadOp(fresh, bytes, 4);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  EXPECT_EQ(kNonDefaults, ParametersOf(*loaded.op));
  ZelBody* replayed = ExtOf(*loaded.op).GetBodyToLattice();
  ASSERT_TRUE(replayed);
  EXPECT_EQ(replayed->GetFactory(), &fresh);
  // The box has side 2, so its volume is 2 x 2 x 2 = 8.
  EXPECT_NEAR(8.0, FirstVolume(*replayed)->ComputeVolume(), 1e-9);
  EXPECT_EQ(0, ExtOf(*loaded.op).GetCavities().Size());
}

// This adds the record version as test parameter to the shared fixture, so factory, op and the
// clean-up in TearDown apply to each version.
class ExplicitPolyBodyLegacyRecords : public ExplicitPolyBodyTest, public testing::WithParamInterface<short> {};

TEST_P(ExplicitPolyBodyLegacyRecords, LoadWithTheDefaultsOfTheFieldsTheyLack) {
  const short version = GetParam();
  MakeOperator(ImplicitBox(2.0));
  SetNonDefaults(*op);
  // The operator holds non-default values for every parameter, but the record carries only those
  // its version knows. What the loader returns for the others must therefore come from its
  // defaults.
  const std::vector<uint8_t> bytes = LegacyRecord(factory, *op, version);
  ZelGeoFactory fresh;
  LoadedOp loaded = LoadOp(fresh, bytes, version);
  ASSERT_TRUE(loaded.op);
  EXPECT_TRUE(loaded.closed);
  // The expectation starts from the full set and takes back what the version lacks. Version 2
  // keeps tolerance 0.01 and the genus switch but gets 1 component; version 1 also falls back to
  // tolerance 0 and no genus.
  Parameters expected = kNonDefaults;
  expected.ghost = 0, expected.cleanCut = 0, expected.contactBlend = 1, expected.limits = 1;
  if (version < 3) expected.components = 1;
  if (version < 2) expected.tolerance = 0.0, expected.genus = false;
  EXPECT_EQ(expected, ParametersOf(*loaded.op));
}

// Version 4 is left out because it is the current layout, which LegacyRecord does not write in
// full.
INSTANTIATE_TEST_SUITE_P(Versions, ExplicitPolyBodyLegacyRecords, testing::Values<short>(1, 2, 3));

TEST_F(ExplicitPolyBodyTest, SmoothingModeAndAccuracyLevelTravelAs16BitUnsignedValues) {
  MakeOperator(ImplicitBox(1.0));
  // As an unsigned 16-bit value -1 becomes 65535, and the loader does not turn it back into a
  // negative number.
  op->SetSmoothingMode(static_cast<ZelVRepType::SmoothingMode>(-1));
  // Only the low 16 bits travel: 65536 + 4 comes back as 4.
  op->SetDiscretizationAccuracyLevel(static_cast<SF::ZelQxSFDiscretizationAccuracyLevel>(65536 + 4));
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  ZelGeoFactory fresh;
  LoadedOp loaded = LoadOp(fresh, bytes, 4);
  ASSERT_TRUE(loaded.op);
  EXPECT_EQ(65535, static_cast<int>(ExtOf(*loaded.op).GetSmoothingMode()));
  EXPECT_EQ(4, static_cast<int>(loaded.op->GetDiscretizationAccuracyStatus()));
}

// Only declared cavities are counted, so that writer and loader stay in step however
// many null entries the list holds.
TEST_F(ExplicitPolyBodyTest, CavitiesWithNullEntriesKeepTheRecordInStep) {
  ZelBody* box = ImplicitBox(1.0);
  ZelBody* other = Box(3.0);
  struct Case {
    std::vector<ZelVolume*> cavities;
    int restored;
  };
  // The cases are a list with nulls only, one volume between two nulls, and one volume alone. They
  // should restore 0, 1 and 1 cavities.
  const Case cases[] = {{{nullptr, nullptr}, 0}, {{nullptr, FirstVolume(*other), nullptr}, 1}, {{FirstVolume(*other)}, 1}};
  for (const Case& c : cases) {
    MakeOperator(box);
    SetNonDefaults(*op);
    ZelListPtrZelVolume cavities;
    for (ZelVolume* v : c.cavities) cavities.Append(v);
    op->SetCavities(cavities);
    const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
    ZelGeoFactory fresh;
    LoadedOp loaded = LoadOp(fresh, bytes, 4);
    ASSERT_TRUE(loaded.op);
    EXPECT_TRUE(loaded.closed);
    // If the written count included the nulls, the loader would read on at the wrong place. The
    // parameters and the closed flag are checked as well as the list to catch that.
    EXPECT_EQ(kNonDefaults, ParametersOf(*loaded.op));
    const ZelListPtrZelVolume& restored = ExtOf(*loaded.op).GetCavities();
    ASSERT_EQ(c.restored, restored.Size());
    if (c.restored) {
      // The list is indexed from 1, so this is its first entry: the box of side 3, with volume 27.
      EXPECT_NEAR(27.0, restored[1]->ComputeVolume(), 1e-9);
    }
  }
}

TEST_F(ExplicitPolyBodyTest, AnUnknownRecordVersionIsRefusedAndLeavesNothing) {
  MakeOperator(ImplicitBox(1.0));
  const std::vector<uint8_t> bytes = body_ops::Record(factory, *op);
  // The bytes are a valid version 4 record, so the version number alone is the reason for the
  // refusal. The values lie just below and above the range 1 to 4, plus a negative one.
  for (short version : {0, 5, -1}) {
    ZelGeoFactory fresh;
    zeltest::StdoutCapture capture;
    LoadedOp loaded = LoadOp(fresh, bytes, version);
    const std::string out = capture.Text();
    EXPECT_FALSE(loaded.op);
    EXPECT_NE(std::string::npos, out.find("Error in ZelLoadZelBuildExplicitPolyBody at ZelBuildExplicitPolyBodyTopExt:"))
        << out;
    EXPECT_TRUE(fresh.GetBodies().empty());
  }
}

TEST_F(ExplicitPolyBodyTest, TruncatedRecordsAreRefusedAndLeaveNothing) {
  MakeOperator(ImplicitBox(1.0));
  const std::vector<uint8_t> full = body_ops::Record(factory, *op);
  // The largest cut below is 90 bytes, so this keeps the end iterator inside the vector.
  ASSERT_GT(full.size(), 100u);
  for (size_t cut : {8u, 40u, 90u}) {
    std::vector<uint8_t> bytes(full.begin(), full.end() - static_cast<std::ptrdiff_t>(cut));
    ZelGeoFactory fresh;
    zeltest::StdoutCapture capture;
    LoadedOp loaded = LoadOp(fresh, bytes, 4);
    capture.Text();
    // A cut record counts as refused in either of two ways: the loader gives no operator, or it
    // gives one whose record did not close. Only the first requires an empty factory, since an
    // operator that exists may hold its body.
    EXPECT_FALSE(loaded.op && loaded.closed) << cut;
    if (!loaded.op) {
      EXPECT_TRUE(fresh.GetBodies().empty()) << cut;
    }
  }
}

TEST_F(ExplicitPolyBodyTest, TheOutputRecordValidatesTheGenusFromLevel2) {
  MakeOperator(ImplicitBox(1.0));
  ZelNoxStream stored(&factory);
  // The operator has not run, so the genus it stores is its initial 0.
  Ext().WriteOutputExt(stored);
  struct Case {
    int level;
    bool valid;
  };
  // The operator's own output record: the stored genus is the current one at every level.
  for (const Case& c : {Case{0, true}, Case{1, true}, Case{2, true}, Case{3, true}}) {
    // Validation reads from the stream, so each level gets its own copy of the bytes and starts at
    // their beginning.
    ZelNoxStream copy(&factory, stored.GetBytes());
    ZelNoxOutputCapture report(ZelNoxOutput::GetOut());
    EXPECT_EQ(c.valid, Ext().ValidateOutputExt(copy, ZelNoxOutput::GetOut(), c.level)) << c.level;
    EXPECT_TRUE(report.Text().empty());
  }

  // A stored genus of 3 against the current 0.
  ZelNoxStream other(&factory);
  // The record is built by hand because the operator itself could only store its current genus.
  // The header with the result body comes first, then the operator's own block with the genus.
  other.OpenWriteHeader(1, "ZelExtGeoOperatorOutput");
  other.WriteObjectTag("ResultBody", 0u);
  other.CloseWriteHeader();
  // The same two variables go to the opening and the closing call of the block, so they have to
  // live across the write between them.
  size_t position = 0;
  short header = 0;
  other.OpenWriteStreamHeader(position, header, 1, "");
  other.WriteLong("IsoSurfaceGenus", 3);
  other.CloseWriteStreamHeader(position, header);
  // Level 1 accepts the differing genus without a message. Level 2 compares it and reports the
  // stored value first, then the current one: "3 => 0".
  for (const Case& c : {Case{1, true}, Case{2, false}}) {
    ZelNoxStream copy(&factory, other.GetBytes());
    ZelNoxOutputCapture report(ZelNoxOutput::GetOut());
    EXPECT_EQ(c.valid, Ext().ValidateOutputExt(copy, ZelNoxOutput::GetOut(), c.level)) << c.level;
    EXPECT_EQ(c.valid ? "" : "ZelBuildExplicitPolyBodyTopExt::ValidateOutputExt isosurface genus KO : 3 => 0\n",
              report.Text());
  }

  // An output record that is not one fails the base check.
  ZelNoxStream empty(&factory);
  ZelNoxOutputCapture report(ZelNoxOutput::GetOut());
  // Level 0 is the lowest level used here and it still refuses an empty stream, so the base check
  // does not depend on the genus comparison.
  EXPECT_FALSE(Ext().ValidateOutputExt(empty, ZelNoxOutput::GetOut(), 0));
}

}  // namespace
