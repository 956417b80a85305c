// The polyhedral body of one volume of a body whose volumes share faces.
#include <gtest/gtest.h>

#include <vector>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "NoxSharedPtr.h"
#include "SFDistanceSources.h"
#include "ZelGeoFactory.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelTopData.h"

// A face shared by two boxes faces out of the first; the polyhedral body of either box
// alone still points out of that box: closed, consistently oriented, positive volume.
TEST(PolyBodyAdapter, EachVolumeOfTouchingBoxesPointsOutward) {
  ZelGeoFactory factory;
  ZelBody* boxes = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 1, 0, 1, 0, 1), ZelMathBox(1, 3, 0, 1, 0, 1)});
  ASSERT_TRUE(boxes);
  ZelListPtrZelVolume volumes;
  boxes->GetVolumes(volumes);
  ASSERT_EQ(volumes.Size(), 2);
  const double expected[2] = {1.0, 2.0};
  for (int v = 1; v <= 2; ++v) {
    ZelListPtrZelCell cells;
    cells.Append(volumes[v]);
    ZelIPQxExtractCellsOpe* extract = ZelPQxCreateExtractCellsOpe(&factory, ZelTopData(), boxes, cells);
    ASSERT_TRUE(extract);
    ASSERT_EQ(extract->Run(), 0);
    ZelBody* alone = extract->GetResult();
    extract->Release();
    ASSERT_TRUE(alone);
    ZelIPQxPolyBodyAdapter* adapter = ZelPQxCreatePolyBodyAdapter(alone, nullptr);
    ASSERT_TRUE(adapter);
    ZelPolyBody* poly = nullptr;
    ASSERT_EQ(adapter->GetPolyBody(poly), S_OK);
    delete adapter;
    auto held = nox::SharedPtr<ZelPolyBody>::Adopt(poly);
    std::vector<ZelMathPoint> points;
    std::vector<ZelIPolyMesh::Triangle> triangles;
    held->GetMergedGeometry(points, triangles);
    SF::SFWeldPoints(points, triangles, 1e-9);
    ZelPolyMeshCheckReport report;
    ASSERT_EQ(ZelPolyMeshChecker::Run(triangles, static_cast<int>(points.size()), report), S_OK);
    EXPECT_TRUE(report.IsClosed()) << v;
    auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
    mesh->SetGeometry(points, triangles);
    ZelPolyMeshMassProperties mass;
    ASSERT_EQ(ZelPolyMeshMeasures::Compute(*mesh, mass), S_OK);
    EXPECT_NEAR(mass.volume, expected[v - 1], 1e-12) << v;
  }
}
