// Printer and parser: the fixed texts, every node kind with its parameters, numbers,
// the converters' full expressions, resolvers and malformed texts.
#include <cmath>
#include <numbers>
#include "SFExpressionTokens.h"
#include "SFNodes.h"
#include "SFTestSupport.h"

using namespace SF;
using sftest::CaptureLines;
using sftest::Parse;
using sftest::Print;

namespace {

const std::string kCylinder = "- r + q X q Y f1.1 ";
const std::string kGyroid =
    "+ a + + * c * f0.42 Y s * f0.42 X * c * f0.42 Z s * f0.42 Y * c * f0.42 X s * f0.42 Z f-0.1 ";

TEST(SFExpressionText, FixedTextsParseEvaluateAndPrintBack) {
  ASSERT_EQ(19u, kCylinder.size());
  ASSERT_EQ(92u, kGyroid.size());
  for (const std::string& text : {kCylinder, kGyroid}) {
    auto root = Parse(text);
    ASSERT_TRUE(root) << text;
    EXPECT_EQ(text, Print(root));
  }
  EXPECT_NEAR(0.0, sftest::Eval(kCylinder, {1.1, 0, 0}), 1e-15);
  EXPECT_NEAR(5.0 - 1.1, sftest::Eval(kCylinder, {3, 4, 7}), 1e-14);
  const ZelMathPoint p(0.3, -1.7, 2.9);
  const double g = std::cos(0.42 * p.y) * std::sin(0.42 * p.x) + std::cos(0.42 * p.z) * std::sin(0.42 * p.y) +
                   std::cos(0.42 * p.x) * std::sin(0.42 * p.z);
  EXPECT_NEAR(std::fabs(g) - 0.1, sftest::Eval(kGyroid, p), 1e-14);
  EXPECT_NEAR(-0.1, sftest::Eval(kGyroid, {0, 0, 0}), 1e-15);
}

// One text per node kind, in the printer's own form, with every parameter.
struct KindCase {
  SFNodeType code;
  const char* text;
};

const KindCase kKinds[] = {
    {XCOORD, "X "},
    {YCOORD, "Y "},
    {ZCOORD, "Z "},
    {SCALAR, "f-0.1 "},
    {PLUS, "+ X Y "},
    {SQUARE, "q X "},
    {MINUS, "- X Y "},
    {MULT, "* X Y "},
    {MINIMUM, "U X Y "},
    {MAXIMUM, "I X Y "},
    {NOT, "! X "},
    {COS, "c X "},
    {SIN, "s X "},
    {SQRT, "r X "},
    {DIV, "/ X Y "},
    {ABS, "a X "},
    {EXP, "e X "},
    {LN, "l X "},
    {POW, "^ X Y "},
    {WITHOUT, "\\ X Y "},
    {ACOS, "C X "},
    {ASIN, "S X "},
    {TAN, "t X "},
    {ATAN, "T X "},
    {UNRESOLVEDREF, "#BPH.Cavity "},
    {UNRESOLVEDREF, "& 1234 "},
    {VAR, "v periodicityParam 0.6283185307179586 "},
    {AFFINETRANSFORM, "A 0 -1 0 0.5 1 0 0 0 0 0 1 -2.25 X "},
    {BLEND, "B 0.25 X Y "},
    {DISCRETETRANSFORM, "D #TM.src #TM.dst X "},
    {CYLINDRICALTRANSFORM, "W 1 2 3 0 0 2 0.25 X "},
    {GCGUIDEDTRANSFORM, "G 3 2 #WIRE.1 #WIRE.2 0 1 #WIRE.3 X "},
    {OFFSET, "O 0.05 X "},
    {VARYINGOFFSET, "V X * f0.5 #SG.Thickness "},
    {VARYINGPARAMETER, "P thicknessParam 3 1 2 3 0 0 1 1 0 0 0 1 0 #SG.Thickness "},
    {XYZPATTERN, "L 1 2 0 0.5 0 -0.5 X "},
    {OFFSETWITHDOMAINS, "H 1 #BPH.12 2 #BPH.13 #BPH.14 X v thicknessParam 0.5 "},
    {FOLLOWSURFACE, "F 1 1 2 0 0 0 #FACE.7 X "},
    {TWONODES, "N X Y "},
    {ASYMMETRICOFFSETWITHDOMAINS, "K 0 1 #BPH.2 X N f0.1 f0.2 "},
};

TEST(SFExpressionText, EveryKindRoundTripsWithItsParameters) {
  size_t count = 0;
  const SFTokenEntry* table = SFTokenTable(count);
  for (size_t i = 0; i < count; ++i) {
    const bool covered = std::any_of(std::begin(kKinds), std::end(kKinds), [&](const KindCase& k) { return k.code == table[i].code; });
    EXPECT_TRUE(covered) << "no case for kind " << table[i].code;
  }
  for (const KindCase& k : kKinds) {
    auto root = Parse(k.text);
    ASSERT_TRUE(root) << k.text;
    EXPECT_EQ(k.code, root->GetTypeTag()) << k.text;
    const std::string printed = Print(root);
    EXPECT_EQ(k.text, printed);
    auto again = Parse(printed);
    ASSERT_TRUE(again);
    EXPECT_TRUE(*root == *again) << k.text;
    EXPECT_EQ(printed, Print(again));
  }
}

TEST(SFExpressionText, ParsedParametersAreThoseOfTheText) {
  auto affine = std::dynamic_pointer_cast<SFAffineTransform>(Parse("A 0 -1 0 0.5 1 0 0 0 0 0 1 -2.25 X "));
  ASSERT_TRUE(affine);
  double c[16];
  affine->GetCoef(c, 16);
  const double expected[16] = {0, -1, 0, 0.5, 1, 0, 0, 0, 0, 0, 1, -2.25, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], c[i]) << i;

  auto cyl = std::dynamic_pointer_cast<SFCylindricalTransform>(Parse("W 1 2 3 0 0 2 0.25 X "));
  ASSERT_TRUE(cyl);
  EXPECT_EQ(ZelMathPoint(1, 2, 3), cyl->GetOrigin());
  EXPECT_EQ(ZelMathVector(0, 0, 2), cyl->GetAxis());
  EXPECT_EQ(0.25, cyl->GetReferencePeriodicity());

  auto gc = std::dynamic_pointer_cast<SFGCGuidedTransform>(Parse("G 3 2 #WIRE.1 #WIRE.2 0 1 #WIRE.3 X "));
  ASSERT_TRUE(gc);
  ASSERT_EQ(3, gc->GetCrossSectionCount());
  EXPECT_EQ(2, gc->GetCrossSectionWireCount(0));
  EXPECT_EQ(0, gc->GetCrossSectionWireCount(1));
  EXPECT_EQ("#WIRE.3", gc->GetWire(2, 0)->GetExpressionId());

  auto vp = std::dynamic_pointer_cast<SFVaryingParameterNode>(Parse("P thicknessParam 2 1 2 3 0 0 1 1 0 0 0 1 0 #SG.Thickness "));
  ASSERT_TRUE(vp);
  EXPECT_EQ("thicknessParam", vp->GetName());
  EXPECT_EQ(InterpolationCubic, vp->_interpolationMode);
  EXPECT_EQ(ZelMathPoint(1, 2, 3), vp->_reference);
  EXPECT_EQ(ZelMathVector(0, 0, 1), vp->_direction);
  EXPECT_EQ(ZelMathVector(1, 0, 0), vp->_left);
  EXPECT_EQ(ZelMathVector(0, 1, 0), vp->_up);
  EXPECT_EQ("#SG.Thickness", vp->GetScalarGrid()->GetExpressionId());
  EXPECT_EQ(-1, vp->GetHeight());

  auto wall = std::dynamic_pointer_cast<SFOffsetWithDomainsNode>(Parse("H 1 #BPH.12 2 #BPH.13 #BPH.14 X v thicknessParam 0.5 "));
  ASSERT_TRUE(wall);
  EXPECT_EQ(1, wall->GetOpenFacesCount(1));
  EXPECT_EQ(2, wall->GetOpenFacesCount(2));
  EXPECT_EQ("#BPH.14", wall->GetFace(2, 1)->GetExpressionId());
  double t = 0.0;
  EXPECT_EQ(S_OK, wall->GetOffset(t));
  EXPECT_EQ(0.5, t);

  auto asym = std::dynamic_pointer_cast<SFAsymmetricOffsetWithDomainsNode>(Parse("K 0 1 #BPH.2 X N f0.1 f0.2 "));
  ASSERT_TRUE(asym);
  double d1 = 0, d2 = 0;
  EXPECT_EQ(S_OK, asym->GetOffsets(d1, d2));
  EXPECT_EQ(0.1, d1);
  EXPECT_EQ(0.2, d2);
}

TEST(SFExpressionText, BuiltNodesPrintAndParseBackBitForBit) {
  const double awkward[] = {0.1 + 0.2, 1e-300, -0.0, 2 * std::numbers::pi / 10, 1.0 / 3.0, 123456789.125, -4.9e-324,
                            1.7976931348623157e308};
  for (double v : awkward) {
    auto plus = std::make_shared<SFCompose>(PLUS);
    plus->SetLhs(std::make_shared<SFConstant>(v));
    auto offset = std::make_shared<SFDagOffset>(v);
    offset->SetLhs(std::make_shared<SFVariable>("thicknessParam", v));
    plus->SetRhs(offset);
    const std::string text = Print(plus);
    auto parsed = Parse(text);
    ASSERT_TRUE(parsed) << text;
    EXPECT_TRUE(*plus == *parsed) << text;
    EXPECT_EQ(text, Print(parsed));
  }
  std::string one;
  ASSERT_TRUE(SFFormatNumber(2.0, one));
  EXPECT_EQ("2", one);
  auto f1 = Parse("f1.0 ");
  ASSERT_TRUE(f1);
  EXPECT_EQ("f1 ", Print(f1));
}

TEST(SFExpressionText, ConvertersFullExpressionsParse) {
  // Extra blanks, the end mark, "I", "\", "!" and operators against their operand.
  auto full = Parse("I  + f-0.5 #BPH.Cavity  - r + q X q Y f1.1   $");
  ASSERT_TRUE(full);
  EXPECT_EQ("I + f-0.5 #BPH.Cavity - r + q X q Y f1.1 ", Print(full));
  EXPECT_EQ(MAXIMUM, full->GetTypeTag());

  std::string tmpl = "+ + *c*f_periodicity Y s * f_periodicity X * c* f_periodicity Z s * f_periodicity Y * c* "
                     "f_periodicity X s* f_periodicity Z";
  for (size_t at; (at = tmpl.find("_periodicity")) != std::string::npos;) tmpl.replace(at, 12, "0.628319");
  auto gyroid = Parse(tmpl + " $");
  ASSERT_TRUE(gyroid);
  const ZelMathPoint p(1.3, -0.4, 2.2);
  auto ev = SFEvaluator::Compile(gyroid);
  ASSERT_TRUE(ev);
  EXPECT_NEAR(std::cos(0.628319 * p.y) * std::sin(0.628319 * p.x) +
                  std::cos(0.628319 * p.z) * std::sin(0.628319 * p.y) + std::cos(0.628319 * p.x) * std::sin(0.628319 * p.z),
              ev->Evaluate(p), 1e-14);

  auto blend = Parse(" I I + f-0.5 #BPH.Cavity  ! - + X Y r + q X q Y !#BPH.StitchingFaces $");
  ASSERT_TRUE(blend);
  EXPECT_EQ("I I + f-0.5 #BPH.Cavity ! - + X Y r + q X q Y ! #BPH.StitchingFaces ", Print(blend));
  auto without = Parse("+ f-0.524811 \\ + f-0.524811 ! #BPH.StitchingFaces #BPH.OpenFaces ");
  ASSERT_TRUE(without);
  EXPECT_EQ(WITHOUT, without->GetRhs()->GetTypeTag());
  EXPECT_EQ(sftest::Eval("\\ X Y ", {1, 2, 0}), 1.0);   // max(1, -2)
  EXPECT_EQ(sftest::Eval("\\ X Y ", {1, -2, 0}), 2.0);  // max(1, 2)
  EXPECT_EQ(sftest::Eval("! X ", {1.5, 0, 0}), -1.5);
  EXPECT_EQ(sftest::Eval("f--0.5 ", {0, 0, 0}), 0.5);
}

TEST(SFExpressionText, ResourcesWithAndWithoutResolver) {
  auto unresolved = Parse("+ #BG.1 #BPH.7 ");
  ASSERT_TRUE(unresolved);
  EXPECT_EQ(UNRESOLVEDREF, unresolved->GetLhs()->GetTypeTag());
  EXPECT_EQ("#BG.1", unresolved->GetLhs()->GetExpressionId());
  EXPECT_EQ(0, unresolved->GetLhs()->GetHeight());

  sftest::MapResolver resolver;
  resolver.Register("#BPH.Cavity", sftest::SphereResource({0, 0, 0}, 1.0));
  auto resolved = Parse("+ f-0.5 #BPH.Cavity ", &resolver);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(RESOLVEDREF, resolved->GetRhs()->GetTypeTag());
  EXPECT_EQ("+ f-0.5 #BPH.Cavity ", Print(resolved));
  EXPECT_NEAR(2.0 - 1.0 - 0.5, sftest::Eval("+ f-0.5 #BPH.Cavity ", {2, 0, 0}, &resolver), 1e-15);

  std::shared_ptr<SFDagNode> missing;
  const auto lines = CaptureLines([&] { missing = Parse("+ X #BPH.None ", &resolver); });
  EXPECT_FALSE(missing);
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ("Error in SFDagFromExpression::BuildFromExpression, could not create ResourceToSF for:#BPH.None", lines[0]);
}

TEST(SFExpressionText, MalformedTextsGiveNullAndOneLine) {
  const std::string deep = [] {
    std::string s;
    for (size_t i = 0; i < SFMaxExpressionDepth + 1; ++i) s += "- ";
    return s + "X ";
  }();
  std::string withNul = "+ X Y ";
  withNul[3] = '\0';
  const std::string cases[] = {
      "", "   ", "+ X ", "+ X", "Q X ", "f", "f ", "f1e999 ", "f-1e400 ", "fnan ", "finf ", "f1.0.0 ", "f0x10 ",
      "X Y ", "$", "X $ Y ", "v name ", "v name 1e999 ", "A 1 2 3 ", "W 0 0 0 0 0 1 X ",
      "P n 2 0 0 0 1 0 0 0 1 0 0 0 1 ", "G -1 X ", "G 2147483648 X ", "H 99999999 #A X Y ", "O X ",
      "#BPH.\x01 ", "& ", deep, withNul, "- X", "*c*", "\\ X", "v na\x02me 1 ",
      "P na\x02me 2 0 0 0 1 0 0 0 1 0 0 0 1 #SG.T ",
  };
  for (const std::string& text : cases) {
    std::shared_ptr<SFDagNode> root;
    const auto lines = CaptureLines([&] { root = Parse(text); });
    EXPECT_FALSE(root) << "'" << text.substr(0, 40) << "'";
    EXPECT_EQ(1u, lines.size()) << "'" << text.substr(0, 40) << "'";
  }
  // As deep as allowed still parses, prints and is released without recursion.
  std::string limit;
  for (size_t i = 0; i + 1 < SFMaxExpressionDepth; ++i) limit += "! ";
  limit += "X ";
  auto root = Parse(limit);
  ASSERT_TRUE(root);
  EXPECT_EQ(limit, Print(root));
  EXPECT_EQ(static_cast<int>(SFMaxExpressionDepth) - 1, root->GetHeight());
}

TEST(SFExpressionText, PrinterRefusesWhatCannotBeReadBack) {
  const auto refuse = [](const std::shared_ptr<SFDagNode>& node) {
    std::string text = "unchanged";
    const auto lines = CaptureLines([&] { EXPECT_LT(SFDagToExpression().Export(node, text), 0); });
    EXPECT_EQ("unchanged", text);
    EXPECT_EQ(1u, lines.size());
  };
  refuse(std::make_shared<SFConstant>(NAN));
  refuse(std::make_shared<SFConstant>(INFINITY));
  refuse(std::make_shared<SFVariable>("two words", 1.0));
  refuse(std::make_shared<SFCompose>(PLUS));  // no operands
  refuse(std::make_shared<SFOp>(REF));        // a kind without text
  refuse(std::make_shared<ResourceToSF>());   // no id
  auto offset = std::make_shared<SFDagOffset>(1.0);
  offset->SetLhs(std::make_shared<SFConstant>(1e308 * 10));
  refuse(offset);
}

TEST(SFExpressionText, HeightsFollowTheBuildersRule) {
  auto root = Parse("- r + q X q Y f1.1 ");
  ASSERT_TRUE(root);
  EXPECT_EQ(-1, root->GetRhs()->GetHeight());
  EXPECT_EQ(0, root->GetLhs()->GetLhs()->GetLhs()->GetLhs()->GetHeight());  // X
  EXPECT_EQ(3, root->GetLhs()->GetHeight());                                 // r
  EXPECT_EQ(4, root->GetHeight());
  EXPECT_EQ(0, Parse("+ f1 f2 ")->GetHeight());
}

}  // namespace
