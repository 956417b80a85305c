// Typed node queries.
#include <cstdint>
#include "ExprTestSupport.h"
#include "GetRefFromResourceToSF.h"
#include "SFNodes.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelSFAffineTransformQuery.h"
#include "ZelSFAsymmetricOffsetWithDomainsQuery.h"
#include "ZelSFBlendQuery.h"
#include "ZelSFCylindricalTransformQuery.h"
#include "ZelSFDagNodeQuery.h"
#include "ZelSFDiscreteTransformQuery.h"
#include "ZelSFFollowSurfaceQuery.h"
#include "ZelSFGCGuidedTransformQuery.h"
#include "ZelSFOffsetQuery.h"
#include "ZelSFOffsetWithDomainsQuery.h"
#include "ZelSFVariableQuery.h"
#include "ZelSFVaryingOffsetQuery.h"
#include "ZelSFVaryingParameterQuery.h"
#include "ZelSFXYZPatternQuery.h"
#include "NoxSharedPtr.h"
#include "ZelTopTools.h"

using exprtest::CaptureLines;
using exprtest::Contains;
using exprtest::MapResolver;
using exprtest::SourceWithRef;

namespace {

std::shared_ptr<SF::SFDagNode> Parse(const std::string& iText, SF::SFResourceResolver* iResolver = nullptr) {
  std::shared_ptr<SF::SFDagNode> root = SF::SFDagFromExpression::BuildFromExpression(iText, iResolver);
  EXPECT_TRUE(root) << iText;
  return root;
}

template <class TQuery>
std::shared_ptr<TQuery> QueryOf(const std::shared_ptr<SF::SFDagNode>& iNode) {
  std::shared_ptr<ZelSFDagNodeQuery> query = GetSFDgNodeQuery(iNode);
  std::shared_ptr<TQuery> typed = std::dynamic_pointer_cast<TQuery>(query);
  EXPECT_TRUE(typed) << "kind " << (iNode ? iNode->GetTypeTag() : 0);
  return typed;
}

// A box body whose faces stand behind face resources.
struct FaceWorld {
  FaceWorld() {
    ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
    ZelListPtrZelVolume volumes;
    box->GetVolumes(volumes);
    volumes[1]->GetFaces(faces);
    for (int i = 1; i <= faces.Size(); ++i)
      resolver.Register("#FACE." + std::to_string(i), SourceWithRef<SF::FaceToSF>(static_cast<ZelINoxObject*>(faces[i])));
    resolver.Register("#FACE.placeholder", std::make_shared<SF::FaceToSF>());
  }
  ZelGeoFactory factory;
  ZelListPtrZelFace faces;
  MapResolver resolver;
};

}  // namespace

TEST(GetSFDgNodeQuery, PicksTheImplementationOfTheKind) {
  EXPECT_EQ(nullptr, GetSFDgNodeQuery(nullptr));
  // Constants, coordinates, pairs (47) and every kind without parameters: variable queries.
  auto constant = std::make_shared<SF::SFConstant>(2.5);
  EXPECT_EQ(2.5, QueryOf<ZelSFVariableQuery>(constant)->GetParameterValue());
  EXPECT_EQ(-1.0, QueryOf<ZelSFVariableQuery>(std::make_shared<SF::SFOp>(SF::XCOORD))->GetParameterValue());
  EXPECT_EQ(-1.0, QueryOf<ZelSFVariableQuery>(std::make_shared<SF::SFCompose>(SF::TWONODES))->GetParameterValue());
  QueryOf<ZelSFVariableQuery>(std::make_shared<SF::SFCompose>(SF::PLUS));
  QueryOf<ZelSFVariableQuery>(std::make_shared<SF::ResourceToSF>());
  EXPECT_EQ(0.5, QueryOf<ZelSFVariableQuery>(Parse("v thicknessParam 0.5 "))->GetParameterValue());
  // Kinds with no getters beyond the base's.
  QueryOf<ZelSFDiscreteTransformQuery>(std::make_shared<SF::SFDiscreteTransformNode>(nullptr, nullptr));
  QueryOf<ZelSFVaryingOffsetQuery>(std::make_shared<SF::SFCompose>(SF::VARYINGOFFSET));
  // The query shares the node and answers the base slots.
  std::shared_ptr<ZelSFDagNodeQuery> query = GetSFDgNodeQuery(constant);
  EXPECT_EQ(constant.get(), query->GetNodeImpl());
  EXPECT_EQ(constant, query->GetNode());
  EXPECT_EQ(static_cast<void*>(dynamic_cast<ZelSFVariableQueryImpl*>(query.get())), query->GetImpl());
  EXPECT_EQ(constant, GetImplNodePtr(query));
  EXPECT_EQ(2, constant.use_count());  // the test and the query
}

TEST(GetImplNodePtr, RefusesANullQuery) {
  std::vector<std::string> lines = CaptureLines([] { EXPECT_EQ(nullptr, GetImplNodePtr(nullptr)); });
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(Contains(lines[0], "Error in GetImplNodePtr at ZelSFDagNodeQuery:"));
  EXPECT_TRUE(Contains(lines[0], " iNodeQuery.get() is nullptr"));
}

TEST(ZelSFDagNodeQueryImpl, CopiesAndAssignsTheNodePointer) {
  auto a = std::make_shared<SF::SFConstant>(1.0);
  auto b = std::make_shared<SF::SFConstant>(2.0);
  ZelSFVariableQueryImpl qa(a), qb(b);
  ZelSFVariableQueryImpl copy(qa);
  EXPECT_EQ(a.get(), copy.GetNodeImpl());
  copy = qb;
  EXPECT_EQ(b.get(), copy.GetNodeImpl());
  EXPECT_EQ(2.0, copy.GetParameterValue());
  EXPECT_NE(copy.GetImpl(), qb.GetImpl());
}

TEST(TypedQueries, ReadBackEveryParameterOfAParsedText) {
  double coefficients[16];
  ASSERT_EQ(S_OK, QueryOf<ZelSFAffineTransformQuery>(Parse("A 1 0 0 2 0 1 0 3 0 0 1 4.5 X "))->GetCoefficients(coefficients));
  const double expected[16] = {1, 0, 0, 2, 0, 1, 0, 3, 0, 0, 1, 4.5, 0, 0, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(expected[i], coefficients[i]) << i;

  EXPECT_EQ(0.75, QueryOf<ZelSFBlendQuery>(Parse("B 0.75 X Y "))->GetBlendValue());
  EXPECT_EQ(0.25, QueryOf<ZelSFOffsetQuery>(Parse("O 0.25 X "))->GetOffsetValue());

  auto cylinder = QueryOf<ZelSFCylindricalTransformQuery>(Parse("W 1 2 3 0 0 1 0.5 X "));
  ZelMathPoint origin;
  ZelMathVector axis;
  EXPECT_EQ(S_OK, cylinder->GetOrigin(origin));
  EXPECT_EQ(S_OK, cylinder->GetAxis(axis));
  EXPECT_EQ(ZelMathPoint(1, 2, 3), origin);
  EXPECT_EQ(ZelMathVector(0, 0, 1), axis);
  EXPECT_EQ(0.5, cylinder->GetReferencePeriodicity());

  auto pattern = QueryOf<ZelSFXYZPatternQuery>(Parse("L 1 2 3 0.1 0.2 0.3 X "));
  ZelMathVector strides;
  ZelMathPoint reference;
  EXPECT_EQ(S_OK, pattern->GetStrides(strides));
  EXPECT_EQ(S_OK, pattern->GetReference(reference));
  EXPECT_EQ(ZelMathVector(1, 2, 3), strides);
  EXPECT_EQ(ZelMathPoint(0.1, 0.2, 0.3), reference);

  auto varying = QueryOf<ZelSFVaryingParameterQuery>(Parse("P thickness 1 1 2 3 4 5 6 7 8 9 10 11 12 #SG.Thickness "));
  ZelMathVector direction, left, up;
  SF::InterpolationMode mode = SF::InterpolationNotSet;
  EXPECT_EQ(S_OK, varying->GetReference(reference));
  EXPECT_EQ(S_OK, varying->GetDirection(direction));
  EXPECT_EQ(S_OK, varying->GetLeft(left));
  EXPECT_EQ(S_OK, varying->GetUp(up));
  EXPECT_EQ(S_OK, varying->GetInterpolationMode(mode));
  EXPECT_EQ(ZelMathPoint(1, 2, 3), reference);
  EXPECT_EQ(ZelMathVector(4, 5, 6), direction);
  EXPECT_EQ(ZelMathVector(7, 8, 9), left);
  EXPECT_EQ(ZelMathVector(10, 11, 12), up);
  EXPECT_EQ(SF::InterpolationLinear, mode);
  // Unresolved, the grid holds no values.
  int count = 7;
  std::vector<std::string> lines = CaptureLines([&] { EXPECT_EQ(E_FAIL, varying->GetControlPointsCount(count)); });
  EXPECT_EQ(-1, count);
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(Contains(lines[0], "Error in GetControlPointsCount at ZelSFVaryingParameterQuery:"));
  EXPECT_TRUE(Contains(lines[0], " scalarGrid is nullptr"));

  auto guided = QueryOf<ZelSFGCGuidedTransformQuery>(Parse("G 2 1 #WIRE.1 2 #WIRE.2 #WIRE.3 X "));
  EXPECT_EQ(2, guided->GetCrossSectionCount());
  std::vector<std::string> ids{"before"};
  EXPECT_EQ(S_OK, guided->GetCrossSectionWiresExpressionIds(1, ids));
  EXPECT_EQ((std::vector<std::string>{"before", "#WIRE.2", "#WIRE.3"}), ids);

  double thickness = 0.0;
  EXPECT_EQ(S_OK, QueryOf<ZelSFOffsetWithDomainsQuery>(Parse("H 0 0 X v thicknessParam 0.5 "))->GetOffsetValue(thickness));
  EXPECT_EQ(0.5, thickness);

  auto asymmetric = QueryOf<ZelSFAsymmetricOffsetWithDomainsQuery>(Parse("K 0 0 X N f0.1 v t2 0.2 "));
  double d1 = 0.0, d2 = 0.0;
  EXPECT_EQ(S_OK, asymmetric->GetSubDomain1OffsetValue(d1));
  EXPECT_EQ(S_OK, asymmetric->GetSubDomain2OffsetValue(d2));
  EXPECT_EQ(0.1, d1);
  EXPECT_EQ(0.2, d2);

  auto follow = QueryOf<ZelSFFollowSurfaceQuery>(Parse("F 1 2 3 4 5 6 #FACE.1 X "));
  EXPECT_EQ(S_OK, follow->GetStrides(strides));
  EXPECT_EQ(S_OK, follow->GetReference(reference));
  EXPECT_EQ(ZelMathVector(1, 2, 3), strides);
  EXPECT_EQ(ZelMathPoint(4, 5, 6), reference);
}

TEST(TypedQueries, OffsetGettersReportAFailedStatus) {
  double thickness = 9.0;
  auto wall = QueryOf<ZelSFOffsetWithDomainsQuery>(Parse("H 0 0 X Y "));
  std::vector<std::string> lines = CaptureLines([&] { EXPECT_EQ(E_FAIL, wall->GetOffsetValue(thickness)); });
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(Contains(lines[0], "Error in GetOffsetValue at ZelSFOffsetWithDomainsQuery:"));
  EXPECT_TRUE(Contains(lines[0], "  failed with hr: -2147467259"));
  auto asymmetric = QueryOf<ZelSFAsymmetricOffsetWithDomainsQuery>(Parse("K 0 0 X N f0.1 Y "));
  lines = CaptureLines([&] { EXPECT_EQ(E_FAIL, asymmetric->GetSubDomain2OffsetValue(thickness)); });
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(Contains(lines[0], "Error in GetSubDomain2OffsetValue at ZelSFAsymmetricOffsetWithDomainsQuery:"));
  EXPECT_EQ(9.0, thickness);
}

TEST(TypedQueries, OpenFacesResolveToTheFacesBehindTheResources) {
  FaceWorld world;
  ASSERT_GE(world.faces.Size(), 3);
  auto wall = QueryOf<ZelSFOffsetWithDomainsQuery>(Parse("H 2 #FACE.1 #FACE.2 1 #FACE.3 X f0.5 ", &world.resolver));
  ZelListPtrZelFace faces;
  faces.Append(world.faces[6]);
  EXPECT_EQ(S_OK, wall->GetSubDomain1OpenFaces(faces));
  EXPECT_EQ(S_OK, wall->GetSubDomain2OpenFaces(faces));
  ASSERT_EQ(4, faces.Size());
  EXPECT_EQ(world.faces[6], faces[1]);  // appended to, never cleared
  EXPECT_EQ(world.faces[1], faces[2]);
  EXPECT_EQ(world.faces[2], faces[3]);
  EXPECT_EQ(world.faces[3], faces[4]);

  // No open faces in sub-domain 2: 0, the list as it was.
  auto oneSided = QueryOf<ZelSFAsymmetricOffsetWithDomainsQuery>(Parse("K 1 #FACE.4 0 X N f0.1 f0.2 ", &world.resolver));
  ZelListPtrZelFace none;
  EXPECT_EQ(S_OK, oneSided->GetSubDomain2OpenFaces(none));
  EXPECT_EQ(0, none.Size());
  EXPECT_EQ(S_OK, oneSided->GetSubDomain1OpenFaces(none));
  ASSERT_EQ(1, none.Size());
  EXPECT_EQ(world.faces[4], none[1]);

  auto follow = QueryOf<ZelSFFollowSurfaceQuery>(Parse("F 1 1 1 0 0 0 #FACE.5 X ", &world.resolver));
  EXPECT_EQ(S_OK, follow->GetFaces(none));
  ASSERT_EQ(2, none.Size());
  EXPECT_EQ(world.faces[5], none[2]);

  // A placeholder source has no live reference: the resolver header's line, then "face".
  auto placeholder = QueryOf<ZelSFOffsetWithDomainsQuery>(
      Parse("H 2 #FACE.1 #FACE.placeholder 0 X f0.5 ", &world.resolver));
  ZelListPtrZelFace partial;
  std::vector<std::string> lines = CaptureLines([&] { EXPECT_EQ(E_FAIL, placeholder->GetSubDomain1OpenFaces(partial)); });
  EXPECT_EQ(1, partial.Size());  // faces appended before the failure stay
  ASSERT_EQ(2u, lines.size());
  EXPECT_TRUE(Contains(lines[0], "Error in GetRefFromResourceToSF at ZelImplicitResolver:"));
  EXPECT_TRUE(Contains(lines[0], " resourceToSFExecutionInfo is nullptr"));
  EXPECT_TRUE(Contains(lines[1], "Error in GetSubDomainOpenFaces at ZelSFOffsetWithDomainsQuery:"));
  EXPECT_TRUE(Contains(lines[1], " face is nullptr"));
}

TEST(GetRefFromResourceToSF, GivesTheObjectOrReportsAPlaceholder) {
  int object = 0;
  EXPECT_EQ(&object, GetRefFromResourceToSF(SourceWithRef<SF::BarGraphToSF>(&object)));
  std::vector<std::string> lines =
      CaptureLines([] { EXPECT_EQ(nullptr, GetRefFromResourceToSF(SourceWithRef<SF::BarGraphToSF>(nullptr))); });
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(Contains(lines[0], " resourceSourceLivePtr is nullptr"));
}

TEST(TypedQueries, CrossSectionWiresAndTheirIndexes) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelListPtrZelCell edges;
  box->GetCells(edges, 1);
  ASSERT_GE(edges.Size(), 2);
  auto wire1 = nox::SharedPtr<ZelWire>::Adopt(new ZelWire(factory, {static_cast<ZelEdge*>(edges[1])}));
  auto wire2 = nox::SharedPtr<ZelWire>::Adopt(new ZelWire(factory, {static_cast<ZelEdge*>(edges[2])}));
  // The resolver's reference of a geometric source is its ZelINoxObject.
  MapResolver resolver;
  resolver.Register("#WIRE.1", SourceWithRef<SF::WireToSF>(static_cast<ZelINoxObject*>(wire1.get())));
  resolver.Register("#WIRE.2", SourceWithRef<SF::WireToSF>(static_cast<ZelINoxObject*>(wire2.get())));
  auto guided = QueryOf<ZelSFGCGuidedTransformQuery>(Parse("G 2 1 #WIRE.1 1 #WIRE.2 X ", &resolver));
  ZelListPtrZelWire wires;
  EXPECT_EQ(S_OK, guided->GetCrossSectionWires(0, wires));
  EXPECT_EQ(S_OK, guided->GetCrossSectionWires(1, wires));
  ASSERT_EQ(2, wires.Size());
  EXPECT_EQ(wire1.get(), wires[1]);
  EXPECT_EQ(wire2.get(), wires[2]);
  for (int bad : {-1, 2}) {
    std::vector<std::string> ids;
    std::vector<std::string> lines = CaptureLines([&] {
      EXPECT_EQ(E_FAIL, guided->GetCrossSectionWires(bad, wires));
      EXPECT_EQ(E_FAIL, guided->GetCrossSectionWiresExpressionIds(bad, ids));
    });
    ASSERT_EQ(2u, lines.size());
    EXPECT_TRUE(Contains(lines[0], "Error in GetCrossSectionWires at ZelSFGCGuidedTransformQuery:"));
    EXPECT_TRUE(Contains(lines[0], " iCrossSectionIndex < gcGuidedTransform->GetCrossSectionCount() not satisfied."));
    EXPECT_TRUE(Contains(lines[1], "Error in GetCrossSectionWiresExpressionIds at"));
  }
  EXPECT_EQ(2, wires.Size());
}

TEST(TypedQueries, ControlPointsOfAVaryingParameter) {
  auto makeNode = [](size_t iValues) {
    auto grid = std::make_shared<SF::ScalarGridToSF::Grid>();
    for (size_t i = 0; i < iValues; ++i) grid->_values.push_back(static_cast<double>(i));
    auto node = std::make_shared<SF::SFVaryingParameterNode>();
    node->SetScalarGrid(std::make_shared<SF::ScalarGridToSF>(grid));
    return node;
  };
  auto odd = QueryOf<ZelSFVaryingParameterQuery>(makeNode(5));
  int count = 42;
  std::vector<std::string> lines = CaptureLines([&] { EXPECT_EQ(E_FAIL, odd->GetControlPointsCount(count)); });
  EXPECT_EQ(42, count);
  ASSERT_EQ(1u, lines.size());
  EXPECT_TRUE(Contains(lines[0], " scalarGrid->size() % 2 == 0 not satisfied."));

  auto six = QueryOf<ZelSFVaryingParameterQuery>(makeNode(6));
  EXPECT_EQ(S_OK, six->GetControlPointsCount(count));
  EXPECT_EQ(3, count);
  double first = -1.0, second = -1.0;
  EXPECT_EQ(S_OK, six->GetControlPoint(2, first, second));
  EXPECT_EQ(4.0, first);
  EXPECT_EQ(5.0, second);
  for (int bad : {3, -1, INT32_MIN}) {
    lines = CaptureLines([&] { EXPECT_EQ(E_FAIL, six->GetControlPoint(bad, first, second)); });
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(Contains(lines[0], " 2*iAt+1 < scalarGrid->size() not satisfied."));
  }
  EXPECT_EQ(4.0, first);
  EXPECT_EQ(5.0, second);
}

TEST(TypedQueries, NullNodesGiveTheFailureValues) {
  ZelMathPoint point(7, 7, 7);
  ZelMathVector vector(7, 7, 7);
  double coefficients[16];
  for (double& c : coefficients) c = 7.0;
  std::vector<std::string> lines = CaptureLines([&] {
    EXPECT_EQ(-1.0, ZelSFVariableQueryImpl(nullptr).GetParameterValue());
    EXPECT_EQ(E_FAIL, ZelSFAffineTransformQueryImpl(nullptr).GetCoefficients(coefficients));
    EXPECT_EQ(-1.0, ZelSFBlendQueryImpl(nullptr).GetBlendValue());
    EXPECT_EQ(-1.0, ZelSFOffsetQueryImpl(nullptr).GetOffsetValue());
  });
  ASSERT_EQ(4u, lines.size());
  EXPECT_TRUE(Contains(lines[0], "Error in GetParameterValue at ZelSFVariableQuery:"));
  EXPECT_TRUE(Contains(lines[0], " var.get() is nullptr"));
  EXPECT_TRUE(Contains(lines[1], " affineTransform.get() is nullptr"));
  EXPECT_TRUE(Contains(lines[2], " blend.get() is nullptr"));
  EXPECT_TRUE(Contains(lines[3], "Error in GetOffsetValue at ZelSFOffsetQuery:"));
  EXPECT_TRUE(Contains(lines[3], " offset.get() is nullptr"));
  for (double c : coefficients) EXPECT_EQ(0.0, c);

  // Cylindrical getters leave their outputs unchanged.
  ZelSFCylindricalTransformQueryImpl cylinder(nullptr);
  lines = CaptureLines([&] {
    EXPECT_EQ(E_FAIL, cylinder.GetOrigin(point));
    EXPECT_EQ(E_FAIL, cylinder.GetAxis(vector));
    EXPECT_EQ(-1.0, cylinder.GetReferencePeriodicity());
  });
  EXPECT_EQ(3u, lines.size());
  EXPECT_TRUE(Contains(lines[0], " cylindricalTransform.get() is nullptr"));
  EXPECT_EQ(ZelMathPoint(7, 7, 7), point);
  EXPECT_EQ(ZelMathVector(7, 7, 7), vector);

  // Follow-surface, pattern and varying-parameter getters zero them.
  ZelSFFollowSurfaceQueryImpl follow(nullptr);
  ZelListPtrZelFace faces;
  lines = CaptureLines([&] {
    EXPECT_EQ(E_FAIL, follow.GetStrides(vector));
    EXPECT_EQ(E_FAIL, follow.GetFaces(faces));
  });
  EXPECT_EQ(2u, lines.size());
  EXPECT_TRUE(Contains(lines[0], " followSurface.get() is nullptr"));
  EXPECT_EQ(ZelMathVector(0, 0, 0), vector);
  point = ZelMathPoint(7, 7, 7);
  CaptureLines([&] { EXPECT_EQ(E_FAIL, ZelSFXYZPatternQueryImpl(nullptr).GetReference(point)); });
  EXPECT_EQ(ZelMathPoint(0, 0, 0), point);
  ZelSFVaryingParameterQueryImpl varying(nullptr);
  SF::InterpolationMode mode = SF::InterpolationCubic;
  int count = 5;
  lines = CaptureLines([&] {
    EXPECT_EQ(E_FAIL, varying.GetInterpolationMode(mode));
    EXPECT_EQ(E_FAIL, varying.GetControlPointsCount(count));
  });
  EXPECT_EQ(2u, lines.size());
  EXPECT_TRUE(Contains(lines[1], " varyingParameter.get() is nullptr"));
  EXPECT_EQ(SF::InterpolationNotSet, mode);
  EXPECT_EQ(-1, count);

  ZelSFGCGuidedTransformQueryImpl guided(nullptr);
  lines = CaptureLines([&] { EXPECT_EQ(-1, guided.GetCrossSectionCount()); });
  EXPECT_TRUE(Contains(lines.at(0), " gcGuidedTransform.get() is nullptr"));

  // The symmetric wall answers 0x80004005, the asymmetric offsets 0x80070057.
  double offset = 3.0;
  ZelSFOffsetWithDomainsQueryImpl wall(nullptr);
  ZelSFAsymmetricOffsetWithDomainsQueryImpl asymmetric(nullptr);
  lines = CaptureLines([&] {
    EXPECT_EQ(E_FAIL, wall.GetOffsetValue(offset));
    EXPECT_EQ(E_FAIL, wall.GetSubDomain1OpenFaces(faces));
    EXPECT_EQ(E_INVALIDARG, asymmetric.GetSubDomain1OffsetValue(offset));
    EXPECT_EQ(E_FAIL, asymmetric.GetSubDomain2OpenFaces(faces));
  });
  ASSERT_EQ(4u, lines.size());
  EXPECT_TRUE(Contains(lines[0], " offsetWithDomains.get() is nullptr"));
  EXPECT_TRUE(Contains(lines[1], "Error in GetSubDomainOpenFaces at ZelSFOffsetWithDomainsQuery:"));
  EXPECT_TRUE(Contains(lines[2], " asymmetricOffsetWithDomains.get() is nullptr"));
  EXPECT_TRUE(Contains(lines[3], "Error in GetSubDomainOpenFaces at ZelSFAsymmetricOffsetWithDomainsQuery:"));
  EXPECT_EQ(3.0, offset);
  EXPECT_EQ(0, faces.Size());
}

TEST(ZelSFDagNodeQueryFunctors, HashIsFnv1aOfThePointer) {
  EXPECT_EQ(0xa8c7f832281a39c5ull, ZelSFDagNodeQueryRawPtrHashFct()(nullptr));
  EXPECT_EQ(0x89cd31291d2aefa4ull, ZelSFDagNodeQueryRawPtrHashFct()(reinterpret_cast<ZelSFDagNodeQuery*>(1)));
  std::shared_ptr<ZelSFDagNodeQuery> query = GetSFDgNodeQuery(std::make_shared<SF::SFConstant>(1.0));
  EXPECT_EQ(ZelSFDagNodeQueryRawPtrHashFct()(query.get()), ZelSFDagNodeQueryPtrHashFct()(query));
  EXPECT_EQ(0xa8c7f832281a39c5ull, ZelSFDagNodeQueryPtrHashFct()(nullptr));
}

TEST(ZelSFDagNodeQueryFunctors, EqualityIsOneQueryObject) {
  auto node = std::make_shared<SF::SFConstant>(1.0);
  std::shared_ptr<ZelSFDagNodeQuery> a = GetSFDgNodeQuery(node);
  std::shared_ptr<ZelSFDagNodeQuery> b = GetSFDgNodeQuery(node);
  EXPECT_TRUE(ZelSFDagNodeQueryPtrEqualFct()(a, a));
  EXPECT_TRUE(ZelSFDagNodeQueryRawPtrEqualFct()(a.get(), a.get()));
  // Two query objects over the same node are two keys.
  EXPECT_FALSE(ZelSFDagNodeQueryPtrEqualFct()(a, b));
  EXPECT_FALSE(ZelSFDagNodeQueryRawPtrEqualFct()(a.get(), b.get()));
  std::vector<std::string> lines = CaptureLines([&] {
    EXPECT_FALSE(ZelSFDagNodeQueryPtrEqualFct()(nullptr, a));
    EXPECT_FALSE(ZelSFDagNodeQueryRawPtrEqualFct()(a.get(), nullptr));
    EXPECT_FALSE(ZelSFDagNodeQueryRawPtrEqualFct()(nullptr, nullptr));
  });
  ASSERT_EQ(3u, lines.size());
  EXPECT_TRUE(Contains(lines[0], "Error in operator () at ZelSFDagNodeQuery:"));
  EXPECT_TRUE(Contains(lines[0], " iDagQuery1 is nullptr"));
  EXPECT_TRUE(Contains(lines[1], " iDagQuery2 is nullptr"));
  EXPECT_TRUE(Contains(lines[2], " iDagQuery1 is nullptr"));
}
