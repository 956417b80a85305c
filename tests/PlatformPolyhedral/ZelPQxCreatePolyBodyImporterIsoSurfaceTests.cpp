// The polyhedral operators on iso-surfaces of the platform mesher: decimate, import,
// heal when the import refuses, close.
#include <gtest/gtest.h>
#include "../PlatformGrids/GridTestFields.h"
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPQxCreateCloseOperator.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPolyBarCollapseOper.h"
#include "ZelPolyBodyHealingWithOverlay.h"
#include "ZelPolyDecimateOper.h"
#include "ZelPolyMeshMeasures.h"

using namespace gridtest;

namespace {

// One surface to run through the chain. The field is held as a function that builds it, so each
// test makes and owns its own. The step is the mesher's grid step, and the test's tolerances are
// derived from it.
struct IsoCase {
  const char* name;
  std::function<std::unique_ptr<PointField>()> field;
  ZelMathBox box;
  double step;
};

const IsoCase kCases[] = {
    {"Sphere", [] { return std::make_unique<SphereField>(1.0); }, CubeBox(1.3), 0.05},
    {"GyroidSheetInBox", [] { return std::make_unique<GyroidSheetInBoxField>(5.0, 0.5, 2.5); }, CubeBox(2.6), 0.1},
};

// The parameter is an index into kCases.
class IsoSurfaceChain : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(IsoSurfaceChain, DecimatedSurfaceImportsAndClosesWithItsVolume) {
  const IsoCase& c = kCases[GetParam()];
  auto field = c.field();
  nox::SharedPtr<ZelIPolyMesh> mesh = MeshOf(Kind::Dense, c.box, c.step, *field);
  ASSERT_TRUE(mesh);
  const int rawTriangles = mesh->GetTriangleCount();
  // The decimation below changes this mesh in place, so the triangle count, volume and area needed
  // for comparison are taken first.
  ZelPolyMeshMassProperties raw;
  ASSERT_EQ(ZelPolyMeshMeasures::Compute(*mesh, raw), S_OK);

  // A tenth of the grid step: 0.005 for the sphere and 0.01 for the gyroid. It limits the
  // decimation, and multiplied by the raw area it bounds the volume change at the end, about 0.063
  // for the sphere.
  const double tolerance = 0.1 * c.step;
  ZelPolyBarCollapseOper collapse(mesh.get());
  collapse.SetCheckSelfIntersections(true, 2.0 * c.step);
  ZelPolyDecimateOper decimate(mesh.get(), &collapse);
  decimate.SetDecimationType(0);
  decimate.SetStoppingCriterion(2);
  decimate.SetChordalDeviation(tolerance);
  ASSERT_GE(decimate.Run(), 0);
  EXPECT_LT(mesh->GetTriangleCount(), rawTriangles);

  auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  polyBody->MakeFace(mesh.get());
  ZelGeoFactory factory;
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, polyBody.get()));
  ZelBody* imported = nullptr;
  // A refused import is allowed once. The body is then healed and imported again, and that second
  // import must succeed.
  if (importer->Run(imported) != 0) {
    ZelPolyBodyHealingWithOverlayOptions options;
    // The options hold a pointer to the factory's own tolerance, so the factory has to live as
    // long as the healing uses it.
    options.tolerance = &factory.GetTolerance();
    ZelPolyBodyHealingWithOverlay healing(&options);
    ASSERT_EQ(healing.Run(polyBody.get(), nullptr), S_OK);
    importer.reset(ZelPQxCreatePolyBodyImporter(&factory, nullptr, healing.GetResult()));
    ASSERT_EQ(importer->Run(imported), 0);
  }
  ASSERT_NE(imported, nullptr);
  std::unique_ptr<ZelIPQxCloseOperator> close(ZelPQxCreateCloseOperator(&factory, ZelTopData(), imported));
  close->SetCloseTolerance(factory.GetTolerance().GetResolution());
  ASSERT_EQ(close->Run(), 0);
  ZelBody* closed = close->GetResult();
  // The import gives surfaces, so a dimension of 3 shows that closing has turned them into a
  // solid.
  int dim = 0;
  unsigned char homogeneous = 1, manifold = 1;
  closed->GetBodyDimension(dim, homogeneous, manifold, nullptr);
  EXPECT_EQ(dim, 3);
  EXPECT_TRUE(manifold);
  ZelListPtrZelVolume volumes;
  closed->GetVolumes(volumes);
  // Checked before the list is read, since entry 1, the first one, must exist.
  ASSERT_EQ(volumes.Size(), 1);
  // Decimation moves the surface by at most the tolerance.
  EXPECT_NEAR(volumes[1]->ComputeVolume(), raw.volume, tolerance * raw.area);
}

// Makes one test for each entry of kCases, so a new entry needs no change here. The entry's name
// becomes part of the test name and has to be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(Shapes, IsoSurfaceChain, ::testing::Range(0, static_cast<int>(std::size(kCases))),
                         [](const auto& info) { return std::string(kCases[info.param].name); });
