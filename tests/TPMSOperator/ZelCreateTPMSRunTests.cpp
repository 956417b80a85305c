// The run of the TPMS operator: the one-domain sheet, its transforms, the heat
// exchanger and the refused requests.
#include <regex>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include "SFTypes.h"
#include "ZelNoxLevels.h"
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "TPMSOperatorTestSupport.h"
#include "../PlatformScalarFields/SFTestSupport.h"
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "ZelImplicitResolver.h"
#include "ZelTestCapture.h"

using namespace tpmstest;

namespace {

// The expressions name a body by its persistent tag, so the tests build the expected name from the
// same number.
std::string Tag(const ZelINoxObject* iObject) { return std::to_string(iObject->GetPersistentTag()); }

// Rotation of p by iAngle about the axis through (c, c, *) along z.
ZelMathPoint RotateAboutZ(const ZelMathPoint& p, double c, double iAngle) {
  // The point is moved so that the axis passes through the origin, turned counter-clockwise, and
  // moved back. With a quarter turn, (c + 1, c, z) goes to (c, c + 1, z).
  const double x = p.x - c, y = p.y - c;
  return {c + x * std::cos(iAngle) - y * std::sin(iAngle), c + x * std::sin(iAngle) + y * std::cos(iAngle), p.z};
}

}  // namespace

TEST_F(TPMSOperatorTest, AGyroidInfillIsTheSheetOfTheWallThickness) {
  MakeOperator();
  // Counted after the fixture has built its box, so the difference after the run is what the
  // operator itself left in the factory.
  const size_t bodiesBefore = factory.GetBodies().size();
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(0, run.code);
  ASSERT_TRUE(run.result);
  // The run adds the result and nothing else: a one-domain sheet needs no sub-domain bodies.
  EXPECT_EQ(bodiesBefore + 1, factory.GetBodies().size());
  EXPECT_EQ(1, GroupCount(*run.result));
  const std::string text = ExpressionOn(*run.result, volume);
  ASSERT_FALSE(text.empty());
  // The report is compared as a whole, so an extra line or a second expression would fail here as
  // well.
  EXPECT_EQ("TPMSTopOper Expression : " + text + "\n", run.qrt);
  EXPECT_NE(std::string::npos, text.find("periodicityParam")) << text;

  auto field = Compile(text);
  ASSERT_TRUE(field);
  // The gyroid passes through the origin: the sheet is half a wall deep there.
  EXPECT_NEAR(-0.5 * kWall, field->Evaluate({0, 0, 0}), 1e-6);
  // A sheet about an odd field is even.
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  for (int k = 0; k < 50; ++k) {
    const ZelMathPoint p(coordinate(rng), coordinate(rng), coordinate(rng));
    // The mirrored points lie outside the box. The expression describes the endless pattern and is
    // not clipped to the volume, so it can be evaluated there.
    EXPECT_NEAR(field->Evaluate(p), field->Evaluate({-p.x, -p.y, -p.z}), 1e-6);
  }
  const double expected = SheetFraction(kCell, kWall);
  // For a cell of 5 and a wall of 0.5 the formula gives (3.0919 * 25 * 0.5 - 0.5236) / 125 =
  // 38.125 / 125 = 0.305. This guards the reference value before the field is measured against it.
  EXPECT_NEAR(0.305, expected, 0.0005);
  // One whole cell is sampled at 96 points a side, a step of about 0.052, so the wall is nearly
  // ten samples thick. The allowed error is one per cent of the fraction.
  EXPECT_NEAR(expected, VolumeFraction(*field, {0, 0, 0}, kCell, 96), 0.01 * expected);
}

TEST_F(TPMSOperatorTest, AnUnspecifiedTypeIsAGyroidWithANotice) {
  MakeOperator();
  RunOutcome gyroid = RunCaptured(*op);
  ASSERT_EQ(0, gyroid.code);
  // The text is kept as a string, so the comparison at the end does not need the first result any
  // more.
  const std::string expected = ExpressionOn(*gyroid.result, volume);
  op->SetTPMSType(ZelTPMSTypeGyroidDefault);
  zeltest::StdoutCapture capture;
  RunOutcome unspecified = RunCaptured(*op);
  const std::string out = capture.Text();
  ASSERT_EQ(0, unspecified.code);
  EXPECT_NE(std::string::npos, out.find("Info from RunOperator at ZelCreateTPMSTopExt:")) << out;
  EXPECT_NE(std::string::npos, out.find("TPMS Type has not been specified.")) << out;
  // The notice is the sole difference: the unspecified type must give the same expression,
  // character for character.
  EXPECT_EQ(expected, ExpressionOn(*unspecified.result, volume));
}

TEST_F(TPMSOperatorTest, TheAffineMapMovesTheSheet) {
  MakeOperator();
  RunOutcome plain = RunCaptured(*op);
  ASSERT_EQ(0, plain.code);
  // The untransformed sheet is compiled first, from the same operator, so the affine map is the
  // one setting that differs between the two fields.
  auto reference = Compile(ExpressionOn(*plain.result, volume));
  ZelMathTransformation move;
  const double coefficients[12] = {0, -1, 0, 1.25, 1, 0, 0, -0.5, 0, 0, 1, 2.0};  // a quarter turn about z, moved
  // Traced through these rows, (x, y, z) goes to (1.25 - y, x - 0.5, z + 2), so (1, 0, 0) lands on
  // (1.25, 0.5, 2). The turn and the uneven shift make a swapped sign or a map applied the wrong
  // way round visible.
  ASSERT_TRUE(move.SetCoefficients(coefficients, 12));
  op->SetAffineTransformation(1);
  op->SetAffineTransformationMatrix(move);
  RunOutcome moved = RunCaptured(*op);
  ASSERT_EQ(0, moved.code);
  auto field = Compile(ExpressionOn(*moved.result, volume));
  ASSERT_TRUE(reference && field);
  std::mt19937 rng(11);
  std::uniform_real_distribution<double> coordinate(0.0, kSide);
  for (int k = 0; k < 50; ++k) {
    const ZelMathPoint p(coordinate(rng), coordinate(rng), coordinate(rng));
    // The moved field at T p is the original field at p.
    EXPECT_NEAR(reference->Evaluate(p), field->Evaluate(move * p), 1e-6);
  }
}

TEST_F(TPMSOperatorTest, TheCylindricalWrapRepeatsThePatternAboutTheAxis) {
  MakeOperator();
  // The axis runs through the middle of the box at 10, and 0.3 is below the limit of 0.628 that
  // this cell size allows.
  const double c = 0.5 * kSide, cylindrical = 0.3;
  op->SetCylindricalTransformation(1);
  op->SetCylindricalTransformationAxisOrigin({c, c, 0});
  op->SetCylindricalTransformationAxisOrientation({0, 0, 1});
  op->SetCylindricalTransformationPeriodicity(cylindrical);
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(0, run.code);
  auto field = Compile(ExpressionOn(*run.result, volume));
  ASSERT_TRUE(field);
  // One cell about the axis spans the angle L c; a rotation is an isometry, so the
  // sheet's distance field repeats with it.
  const double angle = kCell * cylindrical;
  std::mt19937 rng(5);
  // The turn is 5 * 0.3 = 1.5, so theta ends at pi - 1.6 and the turned point at pi - 0.1. Neither
  // point crosses the cut of the angle at pi, and the radius starts at 1 to keep clear of the
  // axis.
  std::uniform_real_distribution<double> radius(1.0, 4.0), theta(-ZelPI + 0.1, ZelPI - angle - 0.1), height(0, kSide);
  int differ = 0;
  for (int k = 0; k < 50; ++k) {
    const double r = radius(rng), t = theta(rng);
    const ZelMathPoint p(c + r * std::cos(t), c + r * std::sin(t), height(rng));
    EXPECT_NEAR(field->Evaluate(p), field->Evaluate(RotateAboutZ(p, c, angle)), 1e-6);
    // Half a repeat must usually change the value. Without this count, a field that is the same at
    // every angle would pass the check above.
    if (std::abs(field->Evaluate(p) - field->Evaluate(RotateAboutZ(p, c, 0.5 * angle))) > 1e-3) ++differ;
  }
  EXPECT_GT(differ, 10);  // not a field that ignores the angle
}

TEST_F(TPMSOperatorTest, AHeatExchangerAtTheLimitsLevelWallsBothSubDomains) {
  MakeOperator();
  // Each sub-domain is open on two opposite sides, which leaves 6 - 2 = 4 faces to wall it.
  ZelListPtrZelFace one = Faces({Side(0, false), Side(0, true)}), two = Faces({Side(1, false), Side(1, true)});
  op->SetSubDomain1OpenFaces(one);
  op->SetSubDomain2OpenFaces(two);
  // The existing bodies are remembered by pointer, so the helper bodies made during the run can be
  // told apart from the box.
  const std::vector<ZelBody*> before = factory.GetBodies();
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(0, run.code) << (run.error ? run.error->Describe() : "");
  // The result and the two sub-domain bodies, each made of the four walling faces.
  std::vector<ZelBody*> made;
  // The new bodies are collected in the factory's order, and the checks at the end of the test
  // rely on it: the first one made must be the first dependency.
  for (ZelBody* b : factory.GetBodies())
    if (std::find(before.begin(), before.end(), b) == before.end() && b != run.result) made.push_back(b);
  ASSERT_EQ(2u, made.size());
  for (ZelBody* b : made) {
    // Cells of dimension 2 are asked for, and the type test then counts those that are faces.
    ZelListPtrZelCell faces;
    b->GetCells(faces, 2);
    int count = 0;
    for (ZelCell* f : faces) count += f->IsATypeOf(ZelFaceType) ? 1 : 0;
    EXPECT_EQ(4, count);
  }
  const std::string text = ExpressionOn(*run.result, volume);
  EXPECT_NE(std::string::npos, text.find("thicknessParam")) << text;
  const ZelGeoImplicitSurface* surface = SurfaceOn(*run.result, volume);
  ASSERT_TRUE(surface);
  ASSERT_EQ(2, surface->GetDependencyCount());
  for (int i = 0; i < 2; ++i) {
    const std::string id = surface->GetDependencyName(i).str();
    EXPECT_NE(std::string::npos, text.find(id)) << id << " in " << text;
    // A dependency is named by a prefix and the tag of its body, and the same name must occur in
    // the expression; that is how the text and the body are tied together.
    EXPECT_EQ("#BPH." + Tag(surface->GetDependencyObject(i)), id);
  }
  // The order carries meaning: the body of the first sub-domain has to be the first dependency and
  // that of the second sub-domain the second.
  EXPECT_EQ(made[0], surface->GetDependencyObject(0));
  EXPECT_EQ(made[1], surface->GetDependencyObject(1));
}

// The heat exchanger's field (its sub-domain bodies resolved through the surface) is the
// one-domain sheet's away from the faces that wall a sub-domain; on such a face the side
// of the sub-domain it walls is matter, the other side is not.
TEST_F(TPMSOperatorTest, AHeatExchangerFieldIsTheSheetAwayFromTheWallingFaces) {
  ZelCreateTPMSTopOper& sheetOp = MakeOperator();
  ASSERT_EQ(0, RunCaptured(sheetOp).code);
  // The sheet has to be compiled now. The next MakeOperator call destroys the operator that
  // sheetOp refers to, while the compiled field lives on by itself.
  const auto sheet = Compile(ExpressionOn(*sheetOp.GetResult(), volume));
  ASSERT_TRUE(sheet);
  MakeOperator();
  ZelListPtrZelFace one = Faces({Side(0, false), Side(0, true)}), two = Faces({Side(1, false), Side(1, true)});
  op->SetSubDomain1OpenFaces(one);
  op->SetSubDomain2OpenFaces(two);
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(0, run.code);
  // The resolver takes a surface that is not const, whereas the lookup returns a const one.
  auto* surface = const_cast<ZelGeoImplicitSurface*>(SurfaceOn(*run.result, volume));
  ASSERT_TRUE(surface);
  // The expression names its sub-domain bodies, and the resolver finds them through the surface's
  // dependencies. Other fields in this test are compiled from text without such names and need no
  // resolver.
  ZelImplicitResolver resolver(nullptr, surface, nullptr);
  const auto root = SF::SFDagFromExpression::BuildFromExpression(surface->GetExpression().str(), &resolver);
  ASSERT_TRUE(root);
  const auto wall = SF::SFEvaluator::Compile(root);
  ASSERT_TRUE(wall);
  // The same wall without sub-domain faces: "H 0 0" in place of the two face lists.
  std::string text = surface->GetExpression().str();
  // The inner search finds the first body name, the outer one the second, and the last one the
  // space after it. From that space on, the text holds the rest of the parameters.
  const size_t field = text.find(' ', text.find("#BPH.", text.find("#BPH.") + 1));
  ASSERT_NE(std::string::npos, field);
  // The remainder begins with its own space, so it can be joined directly to the new head.
  const auto unwalled = Compile("H 0 0" + text.substr(field));
  ASSERT_TRUE(unwalled) << text;
  std::mt19937 random(7);
  // The inner points keep 2 away from each side of the box, four times the wall, so the walled
  // faces have no influence there. The second range covers a whole side.
  std::uniform_real_distribution<double> inner(2.0, kSide - 2.0), along(0.0, kSide);
  for (int i = 0; i < 200; ++i) {
    const ZelMathPoint p(inner(random), inner(random), inner(random));
    EXPECT_NEAR(wall->Evaluate(p), unwalled->Evaluate(p), 1e-9);
    // The one-domain operator writes the sheet as another offset node: both are the
    // distance to the surface, each to 1e-4 of the offset.
    EXPECT_NEAR(wall->Evaluate(p), sheet->Evaluate(p), 1e-4 * kWall);
  }
  // On the face z = 0 (it walls both sub-domains) everything is matter; on x = 0 (open
  // for the first sub-domain) only the second's side and the sheet are.
  const auto gyroid = Compile(sftest::GyroidText(PeriodicityOf(kCell)));
  // The plain gyroid without a wall is needed for its sign alone, which tells on which side of the
  // surface a point lies.
  ASSERT_TRUE(gyroid);
  // Points clear of the sheet (true distances) are about a sixth of the face's.
  int walled = 0, open = 0;
  for (int i = 0; i < 400; ++i) {
    // 0.1 is less than half a wall, 0.25, from the face, so the point is inside the closing wall
    // wherever it falls on that face.
    const ZelMathPoint bottom(along(random), along(random), 0.1);
    EXPECT_LT(wall->Evaluate(bottom), 0.0);
    const ZelMathPoint side(0.1, along(random), along(random));
    // Inside the sheet the distance goes down to about -0.25 at most, so this skips the matter of
    // the sheet as well as the points close to it. What remains is clearly on one side or the
    // other.
    if (std::abs(sheet->Evaluate(side)) < 0.5) continue;
    // A negative gyroid marks the first sub-domain. On x = 0.1 that side is open and the other is
    // closed.
    const bool firstSide = gyroid->Evaluate(side) < 0.0;
    EXPECT_EQ(wall->Evaluate(side) < 0.0, !firstSide);
    ++(firstSide ? open : walled);
  }
  // A sixth of 400 samples is about 67, or some 33 for each side. Asking for more than 20 of each
  // makes sure that both cases were really met.
  EXPECT_GT(walled, 20);
  EXPECT_GT(open, 20);
}

TEST_F(TPMSOperatorTest, AHeatExchangerAtAnOlderLevelIsTheCavityComposition) {
  // One level below the parameter limits selects the older composition. The level is set before
  // the operator is made, and TearDown puts it back.
  SetKilnNoxLevelForTest(static_cast<short>(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits - 1));
  MakeOperator();
  ZelListPtrZelFace one = Faces({Side(2, false)}), two = Faces({Side(2, true)});
  op->SetSubDomain1OpenFaces(one);
  op->SetSubDomain2OpenFaces(two);
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(0, run.code) << (run.error ? run.error->Describe() : "");
  const std::string text = ExpressionOn(*run.result, volume);
  EXPECT_NE(std::string::npos, text.find("#BPH.Cavity")) << text;
  // Its absence tells the two forms apart: at the limits level the heat exchanger's text does
  // contain this parameter.
  EXPECT_EQ(std::string::npos, text.find("thicknessParam")) << text;
  const ZelGeoImplicitSurface* surface = SurfaceOn(*run.result, volume);
  ASSERT_TRUE(surface);
  ASSERT_EQ(2, surface->GetDependencyCount());
  for (int i = 0; i < 2; ++i) EXPECT_NE(std::string::npos, text.find(surface->GetDependencyName(i).str())) << text;
  // The blend is 0.05 of the box's characteristic length.
  std::string blend;
  // The number is -0.05 * 20 = -1, written by the formatter of the scalar-field library, so the
  // search does not depend on a spelling chosen by hand.
  SF::ToSFString(-0.05 * kSide, blend);
  EXPECT_NE(std::string::npos, text.find(blend)) << text;
}

TEST_F(TPMSOperatorTest, TheSubDomainBodiesAreDumpedWhenTheFolderIsSet) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zel_tpms_dump_test";
  // Files left by an earlier run would satisfy the existence checks, so the folder is emptied
  // first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  ZelNoxSetDebugAvailableForTest(1);
  setenv("BuildExplicitBodyFromImplicitExpressionDumpPath", folder.c_str(), 1);
  // The switches are read while the variable is set. It can then be removed at once, because the
  // run works with the value already loaded, and the reload in TearDown finds it gone.
  ZelCreateTPMSTopExt::ReloadSwitchesForTest();
  unsetenv("BuildExplicitBodyFromImplicitExpressionDumpPath");
  MakeOperator();
  ZelListPtrZelFace one = Faces({Side(0, false)}), two = Faces({Side(0, true)});
  op->SetSubDomain1OpenFaces(one);
  op->SetSubDomain2OpenFaces(two);
  zeltest::StdoutCapture capture;
  RunOutcome run = RunCaptured(*op);
  const std::string out = capture.Text();
  ASSERT_EQ(0, run.code);
  EXPECT_TRUE(std::filesystem::exists(folder / "subDomain1Body.poly"));
  EXPECT_TRUE(std::filesystem::exists(folder / "subDomain2Body.poly"));
  // The whole notice line of each sub-domain, named by its file's stem.
  for (const char* name : {"subDomain1Body", "subDomain2Body"}) {
    // The source line number may change and is matched as a row of digits. The rest must be one
    // complete line, from the start of a line to its end.
    const std::regex line("(^|\n)RunOperator at ZelCreateTPMSTopExt Ln[0-9]+  dumping Body " + std::string(name) +
                          " as PolyBody to " + (folder / (std::string(name) + ".poly")).string() + "\n");
    EXPECT_TRUE(std::regex_search(out, line)) << out;
  }
  std::filesystem::remove_all(folder);
}

namespace {
// One row of the refusal table: a change that spoils a valid request, and the error and message
// that the run must then give.
struct Refusal {
  const char* name;
  // The fixture is passed along with the operator because some rows need faces of the box, which
  // exist only once the test has been set up.
  std::function<void(TPMSOperatorTest&, ZelCreateTPMSTopOper&)> set;
  const char* id;
  std::vector<std::string> diagnostic;  // checked when not empty
  const char* line;                     // a part of the console output
};
}  // namespace

// Joins the box fixture with the table. The table's lambdas are not members, so they need public
// access to the faces that the base fixture keeps protected.
class TPMSRefusals : public TPMSOperatorTest, public testing::WithParamInterface<Refusal> {
 public:
  // The box faces, for the table's setters.
  ZelFace* SideOf(int iAxis, bool iHigh) const { return Side(iAxis, iHigh); }
  // Three axes with a low and a high side give the six faces of the box. Used as open faces, they
  // leave nothing to wall a sub-domain.
  ZelListPtrZelFace AllFaces() const {
    ZelListPtrZelFace list;
    for (int a = 0; a < 3; ++a) {
      list.Append(Side(a, false));
      list.Append(Side(a, true));
    }
    return list;
  }
};

TEST_P(TPMSRefusals, StoresTheErrorAndLeavesNoBody) {
  const Refusal& refusal = GetParam();
  MakeOperator();
  // The change is applied to a request that would otherwise succeed, so the refusal can be traced
  // to that change.
  refusal.set(*this, *op);
  const size_t bodiesBefore = factory.GetBodies().size();
  zeltest::StdoutCapture capture;
  RunOutcome run = RunCaptured(*op);
  const std::string out = capture.Text();
  // Each row expects a stored error object. A request that fails without one cannot be a row here
  // and has its own test.
  ASSERT_TRUE(run.error) << out;
  EXPECT_EQ(refusal.id, run.error->GetId());
  EXPECT_EQ("QxScalarFieldsOperators", run.error->GetCatalogue());
  if (!refusal.diagnostic.empty()) {
    std::vector<std::string> params;
    for (const ZelUnicodeString& p : run.error->GetNLSDiagnosticParams()) params.push_back(p.str());
    EXPECT_EQ(refusal.diagnostic, params);
  }
  EXPECT_NE(std::string::npos, out.find(refusal.line)) << out;
  // A refusal must leave no result, no body in the factory and no report. The body count also
  // covers helper bodies made before the failure.
  EXPECT_EQ(nullptr, op->GetResult());
  EXPECT_EQ(bodiesBefore, factory.GetBodies().size());
  EXPECT_TRUE(run.qrt.empty()) << run.qrt;
}

namespace {
// Numbers in the error parameters are compared as text, so the expected ones go through the same
// formatter.
std::string T(double v) {
  std::string s;
  SF::ToSFString(v, s);
  return s;
}
const double kNaN = std::nan("");

// Periodicity and cell size are inverse, cell = 2 pi / periodicity. That is why a periodicity of 0
// is reported as a cell that is too big, and a pattern length of 0 as one that is too small.
const Refusal kRefusals[] = {
    {"NoVolume", [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) { o.SetVolume(nullptr); },
     "QxSFInCavityVolumeNotDefined_ERR_9322", {}, "_volume is nullptr"},
    {"UnknownType", [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) { o.SetTPMSType(static_cast<ZelTPMSType>(42)); },
     "QxSFInTPMSPatternNotSupported_ERR_9320", {}, "TPMS Type has not been specified or is not available yet."},
    {"NewerTypeAtAnOlderVersion",
     [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) {
       // The level is lowered inside the setter, so it holds for this row's run; TearDown resets
       // it before the next row.
       ZelNoxVersionSetCurrentLevelForTest(1721);
       o.SetTPMSType(ZelTPMSTypeIWP);
     },
     "QxSFInTPMSPatternNotSupported_ERR_9320", {}, "is not available yet."},
    {"ZeroPeriodicity", [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) { o.SetPeriodicity(0.0); },
     "QxSFInParameterOutOfRange_ERR_9321", {}, "TPMS Cell Size value is too big for explicit geometry generation."},
    {"ZeroPatternLength", [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) { o.SetPatternLength(0.0); },
     "QxSFInParameterOutOfRange_ERR_9321", {}, "TPMS Cell Size value is too small"},
    {"ThickWall",
     [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) {
       // A cell of 30 admits the wall of 21 that the box of 20 does not.
       o.SetPeriodicity(PeriodicityOf(30.0));
       // With this wall the upper periodicity limit is sqrt(1 / 21) = 0.218 and the lower one
       // 0.181. The cell of 30 has 2 pi / 30 = 0.209, which passes both, so the thickness check is
       // the one that refuses.
       o.SetThickness(21.0);
     },
     "QxSFInParameterOutOfRange_ERR_9321", {}, "TPMS Thickness value is too big for explicit geometry generation."},
    {"ThinWall", [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) { o.SetThickness(1e-6); },
     "QxSFInParameterOutOfRange_ERR_9321", {}, "TPMS Thickness value is too small for explicit geometry generation."},
    {"NaNPeriodicity", [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) { o.SetPeriodicity(kNaN); },
     "QxSFInParameterOutOfRange_ERR_9321", {}, "TPMS Cell Size value is too"},
    {"BothTransformations",
     [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) {
       // Either flag alone is accepted; the pair is refused whatever the matrix and the axis hold.
       o.SetAffineTransformation(1);
       o.SetCylindricalTransformation(1);
     },
     "QxSFInIncompatibleTransformationOptions_ERR_9325", {},
     "Affine and Cylindrical trnasformation should not be activated at the same time."},
    {"CylindricalPeriodicityTooBig",
     [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) {
       o.SetCylindricalTransformation(1);
       o.SetCylindricalTransformationAxisOrientation({0, 0, 1});
       // The limit is half the pattern's periodicity, 0.5 * 2 pi / 5 = 0.628, and 1.0 exceeds it.
       // The row also checks that both numbers appear in the diagnostic.
       o.SetCylindricalTransformationPeriodicity(1.0);
     },
     "QxSFInParameterOutOfRange_ERR_9321",
     {"CylindricalPeriodicity", T(1.0), ">", "Max", T(0.5 * PeriodicityOf(kCell))},
     "TPMS CylindricalPeriodicity value is too big"},
    {"CylindricalPeriodicityNaN",
     [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) {
       o.SetCylindricalTransformation(1);
       o.SetCylindricalTransformationAxisOrientation({0, 0, 1});
       o.SetNbOfAngularRepetitions(0);  // infinite
       // This replaces the infinity stored by the line above. NaN compares false with every limit,
       // so the range check must be written in a way that still refuses it.
       o.SetCylindricalTransformationPeriodicity(kNaN);
     },
     "QxSFInParameterOutOfRange_ERR_9321", {}, "TPMS CylindricalPeriodicity value is too"},
    {"CylindricalPeriodicityInfinite",
     [](TPMSOperatorTest&, ZelCreateTPMSTopOper& o) {
       o.SetCylindricalTransformation(1);
       // Dividing by 0 repetitions stores infinity. No axis direction is given, yet the range
       // error is expected, so the range is checked before the axis.
       o.SetNbOfAngularRepetitions(0);
     },
     "QxSFInParameterOutOfRange_ERR_9321", {}, "TPMS CylindricalPeriodicity value is too big"},
    {"OneOpenFaceListEmpty",
     [](TPMSOperatorTest& t, ZelCreateTPMSTopOper& o) {
       ZelListPtrZelFace one;
       // The parameter has the base type, but the table is run by TPMSRefusals alone, so the
       // downcast holds.
       one.Append(static_cast<TPMSRefusals&>(t).SideOf(0, false));
       o.SetSubDomain1OpenFaces(one);
     },
     "QxSFInEmptySetOfOpenFaces_ERR_9323", {}, "One of the input lists containing open faces is empty."},
    {"SubDomain1OpenEverywhere",
     [](TPMSOperatorTest& t, ZelCreateTPMSTopOper& o) {
       // Every face is declared open, so no face remains for the body that walls the first
       // sub-domain. The second list is kept valid to pin the failure on the first.
       ZelListPtrZelFace all = static_cast<TPMSRefusals&>(t).AllFaces(), two;
       two.Append(static_cast<TPMSRefusals&>(t).SideOf(1, false));
       o.SetSubDomain1OpenFaces(all);
       o.SetSubDomain2OpenFaces(two);
     },
     "QxSFIntUnableToRecoverFacesFromVolume_ERR_9324", {"SubDomain_1"},
     "Unable to recover subdomain1's open faces from volume."},
    {"SubDomain2OpenEverywhere",
     [](TPMSOperatorTest& t, ZelCreateTPMSTopOper& o) {
       // The mirror image: the first sub-domain can be built and the second one fails, and the
       // diagnostic has to name the second.
       ZelListPtrZelFace all = static_cast<TPMSRefusals&>(t).AllFaces(), one;
       one.Append(static_cast<TPMSRefusals&>(t).SideOf(1, false));
       o.SetSubDomain1OpenFaces(one);
       o.SetSubDomain2OpenFaces(all);
     },
     "QxSFIntUnableToRecoverFacesFromVolume_ERR_9324", {"SubDomain_2"},
     "Unable to recover subdomain2's open faces from volume."},
};
}  // namespace

// The row names become test names, so each must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Table, TPMSRefusals, testing::ValuesIn(kRefusals),
                         [](const testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST_F(TPMSOperatorTest, AThickWallReportsItsParameters) {
  MakeOperator();
  double tMin = 0.0, tMax = 0.0;
  // The limit is read before the periodicity changes and is still expected in the diagnostic, so
  // this relies on the thickness limit not depending on the cell size.
  ASSERT_EQ(S_OK, op->GetThicknessLimits(tMin, tMax));
  // The larger cell lets the thick wall through the periodicity check, which would otherwise
  // refuse the request first and report another parameter.
  op->SetPeriodicity(PeriodicityOf(30.0));
  op->SetThickness(tMax + 1.0);
  zeltest::StdoutCapture capture;
  RunOutcome run = RunCaptured(*op);
  capture.Text();
  ASSERT_TRUE(run.error);
  std::vector<std::string> request, diagnostic, advice;
  for (const auto& p : run.error->GetNLSRequestParams()) request.push_back(p.str());
  for (const auto& p : run.error->GetNLSDiagnosticParams()) diagnostic.push_back(p.str());
  for (const auto& p : run.error->GetNLSAdviceParams()) advice.push_back(p.str());
  // The three parameter lists differ in content and order: the request starts with the value, the
  // diagnostic with the name, and the advice holds the name alone.
  EXPECT_EQ((std::vector<std::string>{T(tMax + 1.0), "Thickness"}), request);
  EXPECT_EQ((std::vector<std::string>{"Thickness", T(tMax + 1.0), ">", "Max", T(tMax)}), diagnostic);
  EXPECT_EQ((std::vector<std::string>{"Thickness"}), advice);
}

TEST_F(TPMSOperatorTest, ACellSizeAtTheLimitPasses) {
  MakeOperator();
  double pMin = 0.0, pMax = 0.0;
  ASSERT_EQ(S_OK, op->GetPeriodicityLimits(pMin, pMax));
  // The limit belongs to the allowed range: a periodicity of exactly sqrt(1 / 0.5), about 1.414,
  // or a cell of about 4.44, must still run.
  op->SetPeriodicity(pMax);
  RunOutcome run = RunCaptured(*op);
  EXPECT_EQ(0, run.code) << (run.error ? run.error->Describe() : "");
}

TEST_F(TPMSOperatorTest, AFailedExtractionIsAnInternalErrorOfItsSubDomain) {
  // A volume of another body: its faces are not the input's, so the extraction fails.
  ZelBody* other = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, kSide, 0, kSide, 0, kSide));
  // This box has the same size and place as the fixture's, so just the identity of its faces
  // differs from those of the input body.
  ZelVolume* foreign = dynamic_cast<ZelVolume*>(other->GetDomain(0));
  MakeOperator();
  op->SetVolume(foreign);
  std::vector<ZelCell*> cells;
  foreign->GetCells(cells, 2);
  ZelListPtrZelFace one, two;
  // The first face goes to the first list and the other five to the second. Neither list is empty,
  // so the request gets past the check for empty lists and reaches the extraction.
  for (ZelCell* c : cells)
    if (c->IsATypeOf(ZelFaceType)) (one.Size() == 0 ? one : two).Append(static_cast<ZelFace*>(c));
  op->SetSubDomain1OpenFaces(one);
  op->SetSubDomain2OpenFaces(two);
  // Counted after the second box was made, so that box does not count as something the run left
  // behind.
  const size_t bodiesBefore = factory.GetBodies().size();
  zeltest::StdoutCapture capture;
  RunOutcome run = RunCaptured(*op);
  const std::string out = capture.Text();
  ASSERT_TRUE(run.error) << out;
  EXPECT_EQ("QxSFIntUnableToRecoverFacesFromVolume_ERR_9324", run.error->GetId());
  // The kind separates an internal error from a refused parameter. The table checks the same
  // identifier but not the kind.
  EXPECT_STREQ("ZelTopOpIntError", run.error->GetKind());
  ASSERT_EQ(1u, run.error->GetNLSDiagnosticParams().size());
  EXPECT_EQ("SubDomain_1", run.error->GetNLSDiagnosticParams()[0].str());
  EXPECT_NE(std::string::npos, out.find("extractSharedFacesOper->Run() failed.")) << out;
  EXPECT_EQ(bodiesBefore, factory.GetBodies().size());
}

TEST_F(TPMSOperatorTest, ASecondSubDomainFailureRemovesTheFirstSubDomainBody) {
  MakeOperator();
  // One open face leaves five to wall the first sub-domain, so its body gets built; with all six
  // open, the second has none.
  ZelListPtrZelFace one = Faces({Side(0, false)}), all;
  for (int a = 0; a < 3; ++a) {
    all.Append(Side(a, false));
    all.Append(Side(a, true));
  }
  op->SetSubDomain1OpenFaces(one);
  op->SetSubDomain2OpenFaces(all);
  const size_t bodiesBefore = factory.GetBodies().size();
  zeltest::StdoutCapture capture;
  RunOutcome run = RunCaptured(*op);
  capture.Text();
  ASSERT_TRUE(run.error);
  // An equal count shows that the finished body of the first sub-domain was removed again when the
  // second one failed.
  EXPECT_EQ(bodiesBefore, factory.GetBodies().size());
}

TEST_F(TPMSOperatorTest, AWallThatIsNotANumberIsRefused) {
  // Below the limits level the periodicity limits do not ask for the thickness, so the
  // thickness check itself meets the value.
  SetKilnNoxLevelForTest(static_cast<short>(ZelNoxVersionLevel_ImplicitSurfacesParameterLimits - 1));
  MakeOperator();
  op->SetThickness(std::nan(""));
  const size_t bodiesBefore = factory.GetBodies().size();
  zeltest::StdoutCapture capture;
  RunOutcome run = RunCaptured(*op);
  const std::string out = capture.Text();
  ASSERT_TRUE(run.error) << out;
  EXPECT_EQ("QxSFInParameterOutOfRange_ERR_9321", run.error->GetId());
  // The advice names the thickness, which shows that the refusal came from the thickness check and
  // not from the periodicity one.
  EXPECT_EQ("Thickness", run.error->GetNLSAdviceParams().at(0).str());
  EXPECT_TRUE(run.qrt.empty());
  EXPECT_EQ(bodiesBefore, factory.GetBodies().size());

  // At the limits level the periodicity query itself refuses it: no body either.
  SetKilnNoxLevelForTest(0);
  // A new operator is made under the restored level, and the NaN has to be set again on it.
  MakeOperator();
  op->SetThickness(std::nan(""));
  zeltest::StdoutCapture capture2;
  RunOutcome newest = RunCaptured(*op);
  capture2.Text();
  // No error object is asked for here, just a failing code and an empty result, because the
  // failure comes from the limit query.
  EXPECT_NE(0, newest.code);
  EXPECT_EQ(nullptr, newest.result);
  // The count taken before the first run still serves, since neither a refused run nor a new
  // operator adds a body.
  EXPECT_EQ(bodiesBefore, factory.GetBodies().size());
}

TEST_F(TPMSOperatorTest, TheResultKeepsTheGroupsOfOtherVolumesAndReplacesTheTargetOne) {
  // Two boxes side by side that meet at x = 20, giving one body with two volumes.
  ZelBody* twoBoxes = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, kSide, 0, kSide, 0, kSide),
                                                         ZelMathBox(kSide, 2 * kSide, 0, kSide, 0, kSide)});
  ZelVolume* target = body_ops::VolumeOf(*twoBoxes, 1);
  ZelVolume* other = body_ops::VolumeOf(*twoBoxes, 2);
  // Attach returns a further body on which the volume carries the given expression. The second
  // call starts from this one, so the last body holds both groups.
  ZelBody* withFirst = body_ops::Attach(factory, twoBoxes, target, "X ");
  ASSERT_TRUE(withFirst);
  ZelBody* withBoth = body_ops::Attach(factory, withFirst, other, "Y ");
  ASSERT_TRUE(withBoth);
  ASSERT_EQ(2, GroupCount(*withBoth));

  ZelTopData topData;
  op.reset(ZelCreateCreateTPMSTopOper(&factory, &topData, withBoth));
  ASSERT_TRUE(op);
  // The same volume pointer is valid for the body with both groups, although it was taken from the
  // first body.
  op->SetVolume(target);
  op->SetTPMSType(ZelTPMSTypeGyroid);
  op->SetPeriodicity(PeriodicityOf(kCell));
  op->SetThickness(kWall);
  RunOutcome run = RunCaptured(*op);
  ASSERT_EQ(0, run.code) << (run.error ? run.error->Describe() : "");
  // Still two groups: the target's old one was replaced, not joined by a third.
  EXPECT_EQ(2, GroupCount(*run.result));
  EXPECT_EQ("Y ", ExpressionOn(*run.result, other));
  const std::string text = ExpressionOn(*run.result, target);
  EXPECT_NE(std::string::npos, text.find("periodicityParam")) << text;
  // The input keeps its own groups.
  EXPECT_EQ("X ", ExpressionOn(*withBoth, target));
}

TEST_F(TPMSOperatorTest, ACylindricalWrapWithoutAxisDirectionIsRefused) {
  MakeOperator();
  op->SetCylindricalTransformation(1);
  op->SetCylindricalTransformationPeriodicity(0.3);  // the axis stays (0, 0, 0)
  const size_t bodiesBefore = factory.GetBodies().size();
  zeltest::StdoutCapture capture;
  RunOutcome run = RunCaptured(*op);
  const std::string out = capture.Text();
  EXPECT_NE(0, run.code);
  // The run fails without storing an error object, which is why this case stands outside the
  // refusal table. The console line names the condition that was not met.
  EXPECT_FALSE(run.error);
  EXPECT_NE(std::string::npos, out.find("axisDefined not satisfied.")) << out;
  EXPECT_TRUE(run.qrt.empty());
  // The periodicity of 0.3 is within its limit, so the run gets as far as the axis check and must
  // still leave the factory unchanged.
  EXPECT_EQ(bodiesBefore, factory.GetBodies().size());
}
