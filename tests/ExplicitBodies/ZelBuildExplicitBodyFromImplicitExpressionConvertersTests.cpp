// The converter on both kinds of grid, as one typed suite: semi-sparse voxel grids with
// face-group grids (Grid) and dense grids with bounding-volume trees (VRep). Both: the
// grid of a gyroid volume, the graph with its cavity and face-group sources, rendering
// and meshing, failures, and a whole conversion; then what each kind does alone (the
// volume-partition toolkit and the partition grids, the partition trees, the render dump).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "../TPMSOperator/TPMSOperatorTestSupport.h"
#include "LatticeHelpers.h"
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "SFDagFromExpression.h"
#include "SFDagNode.h"
#include "SFSemiSparseGridSource.h"
#include "ScalarGridFloatVec.h"
#include "ScalarGridSSVG.h"
#include "SemiSparseVoxelGrid.h"
#include "ZelBVHTree.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionGrid.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionVRep.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxProgressBar.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelProbeOperator.h"
#include "ZelQxBarGraph.h"
#include "SFDagEvaluator.h"
#include "LatticeNBModel.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTestCapture.h"
#include "ZelTopData.h"

namespace {

ZelMathBox Box(double x0, double x1, double y0, double y1, double z0, double z1) {
  return ZelMathBox(x0, x1, y0, y1, z0, z1);
}

double Gyroid(const ZelMathPoint& p, double w) {
  return std::sin(w * p.x) * std::cos(w * p.y) + std::sin(w * p.y) * std::cos(w * p.z) +
         std::sin(w * p.z) * std::cos(w * p.x);
}

// Gyroid text with the angular frequency w.
std::string GyroidText(double w) {
  const std::string f = std::string("f").append(std::to_string(w));
  auto sc = [&](const char* a, const char* b) {
    return std::string("* s * ") + f + " " + a + " c * " + f + " " + b + " ";
  };
  return "+ + " + sc("X", "Y") + sc("Y", "Z") + sc("Z", "X");
}

// The two converters. kTrees: the partition gives trees (and a dense grid) rather than
// face-group grids (and a semi-sparse grid); kCavityOnlyBlend: the contact blend mode of
// the cavity-only path.
struct GridKind {
  using Base = ZelBuildExplicitBodyFromImplicitExpressionGrid;
  static constexpr const char* kName = "ZelBuildExplicitBodyFromImplicitExpressionGrid";
  static constexpr bool kTrees = false;
  static constexpr int kCavityOnlyBlend = ZelImplicitBuildOperatorsSettings::ContactBlendOn;
  // The grid of a face group; oMade: whether one was made.
  template <class C>
  static long FromFaceList(C& ioConverter, ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData,
                           const ZelListPtrZelFace& iFaces, bool& oMade) {
    std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid> grid;
    const long rc = ioConverter.CreateSSVGFromFaceList(iConfig, iTopData, iFaces, grid, "OpenFaces");
    oMade = grid != nullptr;
    return rc;
  }
};

struct TreeKind {
  using Base = ZelBuildExplicitBodyFromImplicitExpressionVRep;
  static constexpr const char* kName = "ZelBuildExplicitBodyFromImplicitExpressionVRep";
  static constexpr bool kTrees = true;
  static constexpr int kCavityOnlyBlend = ZelImplicitBuildOperatorsSettings::ContactBlendAlternative;
  // The tree of a face group; oMade: whether one was made.
  template <class C>
  static long FromFaceList(C& ioConverter, ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData,
                           const ZelListPtrZelFace& iFaces, bool& oMade) {
    std::unique_ptr<ZelBVHTree> tree;
    const long rc = ioConverter.CreatePolyBodyBVHFromFaceList(iConfig, iTopData, iFaces, tree, "OpenFaces");
    oMade = tree != nullptr;
    return rc;
  }
};

template <class Kind>
class Converter : public Kind::Base {
 public:
  using Kind::Base::Base;
  using Kind::Base::_discretizationStep;
  using Kind::Base::_modelContext;
  using Kind::Base::_pendingError;
  using Kind::Base::_referenceGrid;
  using Kind::Base::_scalarGrid;
  using Kind::Base::_settings;
};

using GridConverter = Converter<GridKind>;
using VRepConverter = Converter<TreeKind>;

// A factory with a body of boxes (touching boxes share their common face), and an
// implicit surface on one of its volumes.
template <class Kind>
struct Scene {
  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(8711);
  std::unique_ptr<ZelTopData> topData;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  nox::SharedPtr<ZelGeoImplicitSurface> surface;

  Scene(const std::vector<ZelMathBox>& iBoxes, const std::string& iExpression, int iVolume = 1) {
    topData = std::make_unique<ZelTopData>(config, nullptr);
    body = body_ops::MakeBoxesBody(factory, iBoxes);
    volume = body_ops::VolumeOf(*body, iVolume);
    surface = nox::MakeShared<ZelGeoImplicitSurface>(factory, volume, ZelUnicodeString(iExpression), 0.0);
  }
  ~Scene() {
    topData.reset();
    if (config) config->Release();
  }
  // For iBody (the scene's by default). Level 0 keeps the dense grids of these small
  // boxes coarse enough for quick tests.
  std::unique_ptr<Converter<Kind>> MakeConverter(ZelBody* iBody = nullptr) {
    auto converter = std::make_unique<Converter<Kind>>(&factory, iBody ? iBody : body, volume, surface.get(),
                                                       topData.get(), SF::SFSWContext());
    if constexpr (Kind::kTrees) converter->SetRequestedAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
    return converter;
  }
};

using GridScene = Scene<GridKind>;
using TreeScene = Scene<TreeKind>;

// Partition bodies of one call, removed from the factory at the end.
struct PartitionBodies {
  ZelBody* cavity = nullptr;
  ZelBody* neighbors = nullptr;
  ZelBody* disconnected = nullptr;
  ~PartitionBodies() {
    clear(&cavity);
    clear(&neighbors);
    clear(&disconnected);
  }
};

int VolumeCount(const ZelBody* iBody) {
  if (!iBody) return 0;
  ZelListPtrZelVolume volumes;
  iBody->GetVolumes(volumes);
  return volumes.Size();
}

// Distance grid value at a world point (nearest lattice point).
float ValueAt(const qeo::geometry::SemiSparseVoxelGrid& iGrid, const ZelMathPoint& p) {
  const double h = iGrid.GetStep();
  const ZelMathPoint& o = iGrid.GetOrigin();
  return iGrid.GetValue(static_cast<int>(std::lround((p.x - o.x) / h)), static_cast<int>(std::lround((p.y - o.y) / h)),
                        static_cast<int>(std::lround((p.z - o.z) / h)));
}

// Runs iCall, expecting it to throw a ZelError* that the converter also holds; returns
// its id and flushes it.
template <class C, class F>
std::string ThrownId(C& ioConverter, F&& iCall) {
  try {
    iCall();
  } catch (ZelError* error) {
    EXPECT_EQ(error, ioConverter.GetPendingError());
    const std::string id = error->GetId();
    ioConverter.TakePendingError();
    error->Flush();
    return id;
  }
  return "";
}

// A converter after partition, box and grid, and graph of iFullExpression.
template <class Kind>
struct Prepared {
  std::unique_ptr<Converter<Kind>> converter;
  PartitionBodies bodies;
  ZelMathBox box;
  std::shared_ptr<SF::SFDagNode> dag;
  bool hadFaceStructures = false;
};

template <class Kind>
void Prepare(Scene<Kind>& ioScene, const std::string& iFullExpression, Prepared<Kind>& oOut,
             int iContactBlend = ZelImplicitBuildOperatorsSettings::ContactBlendOn, ZelNoxProgressBar* iBar = nullptr) {
  oOut.converter = ioScene.MakeConverter();
  oOut.converter->_settings.SetContactBlendMode(iContactBlend);
  long partition = -1;
  zeltest::Captured([&] {
    partition = oOut.converter->BuildVolumePartitionGeometryStructures(oOut.bodies.cavity, oOut.bodies.neighbors,
                                                                       oOut.bodies.disconnected);
  });
  ASSERT_EQ(0, partition);
  oOut.hadFaceStructures = oOut.converter->HasFaceListStructures();
  double L = 0.0;
  std::shared_ptr<SF::SFDagNode> surfaceDag;
  ASSERT_EQ(0, oOut.converter->InitBoxAndGrid(oOut.box, L, surfaceDag));
  ASSERT_GE(oOut.converter->BuildDAGWithReferences(iBar, iFullExpression, surfaceDag, oOut.box, oOut.dag), 0);
  ASSERT_TRUE(oOut.dag);
  oOut.converter->ReleaseGeometryStructures();
}

template <class Kind>
class BothConverters : public ::testing::Test {};

struct KindNames {
  template <class Kind>
  static std::string GetName(int) {
    return Kind::kTrees ? "VRep" : "Grid";
  }
};

using Kinds = ::testing::Types<GridKind, TreeKind>;
TYPED_TEST_SUITE(BothConverters, Kinds, KindNames);

}  // namespace

// ---------------------------------------------------------------------------------------
// Box, grid and graph

TYPED_TEST(BothConverters, VoxelStepAndGridOfAGyroidVolume) {
  Scene<TypeParam> scene({Box(0, 4, 0, 5, 0, 6)}, GyroidText(2.0 * ZelPI / 2.0));
  for (bool cleanCut : {false, true}) {
    auto converter = scene.MakeConverter();
    if (cleanCut) converter->_settings.SetCleanCutMode(ZelImplicitBuildOperatorsSettings::CleanCutOn);
    ZelMathBox box;
    double L = 0.0;
    std::shared_ptr<SF::SFDagNode> surfaceDag;
    ASSERT_EQ(0, converter->InitBoxAndGrid(box, L, surfaceDag));
    EXPECT_DOUBLE_EQ(4.0, L);
    EXPECT_TRUE(surfaceDag);
    const double h = converter->GetDiscretizationStep();
    ASSERT_GT(h, 0.0);
    EXPECT_LE(h, 0.5);
    const double margin = cleanCut ? 10.0 * h : h;
    EXPECT_NEAR(-margin, box.Low().x, 1e-12);
    EXPECT_NEAR(6.0 + margin, box.High().z, 1e-12);
    const SF::ScalarGrid* grid = converter->GetScalarGrid().get();
    if constexpr (TypeParam::kTrees) {
      // A dense grid, every value far until rendered.
      auto* dense = dynamic_cast<const SF::ScalarGridFloatVec*>(grid);
      ASSERT_TRUE(dense);
      ASSERT_TRUE(dense->HasValues());
      EXPECT_EQ(dense->GetPointCount(), dense->Values().size());
      EXPECT_EQ(SF::ScalarGrid::kFarValue, dense->Values().front());
    } else {
      auto* sparse = dynamic_cast<const SF::ScalarGridSSVG*>(grid);
      ASSERT_TRUE(sparse);
      EXPECT_TRUE(sparse->HasValues());
    }
    EXPECT_DOUBLE_EQ(h, grid->GetStep());
    const ZelMathBox covered = SF::PolyBodyHelpers::BoxFromGrid(*grid);
    EXPECT_LE(covered.Low().x, box.Low().x + 1e-9);
    EXPECT_GE(covered.High().y, box.High().y - 1e-9);
  }
}

TYPED_TEST(BothConverters, TheGraphBindsTheCavitySource) {
  const double w = 2.0 * ZelPI / 2.0;
  Scene<TypeParam> scene({Box(0, 4, 0, 4, 0, 4)}, GyroidText(w));
  ZelNoxProgressBar bar;
  Prepared<TypeParam> p;
  // The gyroid bounded by the volume itself, on the cavity-only path (no face grids or
  // trees). The graph stage counts no face-group node: its progress must stay a finite
  // position of the bar.
  Prepare(scene, "I #BPH.Cavity " + GyroidText(w) + " $", p, TypeParam::kCavityOnlyBlend, &bar);
  if (this->HasFatalFailure()) return;
  ASSERT_FALSE(bar.GetRootPositions().empty());
  for (double position : bar.GetRootPositions()) {
    EXPECT_TRUE(std::isfinite(position));
    EXPECT_LE(position, 100.0);
  }
  if constexpr (TypeParam::kTrees) {
    EXPECT_FALSE(p.hadFaceStructures);
    // Nothing divides the progress unit: the stage reports its end, not a lost value.
    EXPECT_EQ(std::vector<double>{100.0}, bar.GetRootPositions());
    // Outside the progressive mode the model context is the render box and step.
    EXPECT_DOUBLE_EQ(p.converter->GetDiscretizationStep(), p.converter->_modelContext.GetStep());
    EXPECT_EQ(p.box, p.converter->_modelContext.GetBox());
  } else {
    EXPECT_FALSE(p.converter->GetSSVGToNode().empty());
  }
  ASSERT_GE(p.converter->RenderGrid(p.dag, p.converter->HasFaceListStructures()), 0);
  const SF::ScalarGrid& grid = *p.converter->GetScalarGrid();
  const double h = grid.GetStep();
  int inside = 0, outside = 0, exact = 0;
  for (int k = 0; k < grid.GetNz(); ++k)
    for (int j = 0; j < grid.GetNy(); ++j)
      for (int i = 0; i < grid.GetNx(); ++i) {
        const ZelMathPoint q = grid.GetPoint(i, j, k);
        const float v = grid.GetValue(i, j, k);
        const double toBox = std::max({-q.x, q.x - 4.0, -q.y, q.y - 4.0, -q.z, q.z - 4.0});
        if (toBox > 0.5 * h) {
          // Outside the volume: positive.
          ++outside;
          EXPECT_GT(v, 0.0f) << q.x << " " << q.y << " " << q.z;
        } else if (toBox < -0.5) {
          // Deep inside: the field's sign, and its value where it was evaluated (a dense
          // grid evaluates everywhere).
          ++inside;
          const double g = Gyroid(q, w);
          if (std::fabs(g) > 1e-3) {
            EXPECT_EQ(g < 0, v < 0) << q.x << " " << q.y << " " << q.z;
          }
          if ((TypeParam::kTrees || std::fabs(v) < 1.0e5f) && g > toBox + 0.1) {
            ++exact;
            EXPECT_NEAR(g, v, 1e-4);
          }
        }
      }
  EXPECT_GT(inside, 0);
  EXPECT_GT(outside, 0);
  EXPECT_GT(exact, 0);
}

TYPED_TEST(BothConverters, FaceGroupSourcesAreBoundAndTheRenderedGridMeshesClosed) {
  // Two boxes: a sphere in the first, bounded by the cavity grown by 0.1, kept off a slab
  // around the open faces and under a far bound from the stitching face: all three
  // sources take part.
  const std::string sphere = "- r + + q - X f1 q - Y f1 q - Z f1 f0.8 ";
  Scene<TypeParam> scene({Box(0, 2, 0, 2, 0, 2), Box(2, 4, 0, 2, 0, 2)}, sphere);
  Prepared<TypeParam> p;
  ZelNoxProgressBar bar;
  Prepare(scene, "I I I + f-0.1 #BPH.Cavity " + sphere + " - f0.05 #BPH.OpenFaces - #BPH.StitchingFaces f10 $", p,
          ZelImplicitBuildOperatorsSettings::ContactBlendOn, &bar);
  if (this->HasFatalFailure()) return;
  if constexpr (TypeParam::kTrees) {
    EXPECT_TRUE(p.hadFaceStructures);
    // Three references, no lattice: a third of the stage per source.
    ASSERT_EQ(4u, bar.GetRootPositions().size());
    EXPECT_NEAR(100.0 / 3.0, bar.GetRootPositions()[0], 1e-9);
    EXPECT_NEAR(200.0 / 3.0, bar.GetRootPositions()[1], 1e-9);
    EXPECT_NEAR(100.0, bar.GetRootPositions()[2], 1e-9);
  }
  ASSERT_GE(p.converter->RenderGrid(p.dag, true), 0);
  nox::SharedPtr<ZelIPolyMesh> mesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New());
  ASSERT_GE(p.converter->MeshFromScalarGrid(scene.config, scene.factory.GetTolerance(), 0.0,
                                            *p.converter->GetScalarGrid(), *mesh, 0.0),
            0);
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(0, ZelPolyMeshChecker::Run(*mesh, report));
  EXPECT_TRUE(report.IsClosed());
  EXPECT_EQ(2, report.GetEulerCharacteristic());
  ZelPolyMeshMassProperties mass;
  ASSERT_EQ(0, ZelPolyMeshMeasures::Compute(*mesh, mass));
  EXPECT_NEAR(4.0 / 3.0 * ZelPI * 0.8 * 0.8 * 0.8, mass.volume, 0.03 * mass.volume);
  EXPECT_NEAR(1.0, mass.centre.x, 0.02);

  // The open-face source cuts: a sphere reaching past the open faces loses its caps.
  const std::string big = "- r + + q - X f1 q - Y f1 q - Z f1 f1.2 ";
  Prepared<TypeParam> q;
  Prepare(scene, "I I + f-0.1 #BPH.Cavity " + big + " - f0.05 #BPH.OpenFaces $", q);
  if (this->HasFatalFailure()) return;
  ASSERT_GE(q.converter->RenderGrid(q.dag, true), 0);
  const SF::ScalarGrid& grid = *q.converter->GetScalarGrid();
  const double h = grid.GetStep();
  // Along the vertical line through the centre the solid is where |z - 1| < 0.95.
  for (int k = 0; k < grid.GetNz(); ++k) {
    const ZelMathPoint at = grid.GetPoint(0, 0, k);
    const double z = at.z;
    const int i = static_cast<int>(std::lround((1.0 - grid.GetOrigin().x) / h));
    const int j = static_cast<int>(std::lround((1.0 - grid.GetOrigin().y) / h));
    const ZelMathPoint c = grid.GetPoint(i, j, k);
    const double expected = std::max({std::sqrt((c.x - 1) * (c.x - 1) + (c.y - 1) * (c.y - 1) + (z - 1) * (z - 1)) - 1.2,
                                      0.05 - std::min(z, 2.0 - z), std::max(-z, z - 2.0) - 0.1});
    if (std::fabs(expected) > h) {
      EXPECT_EQ(expected < 0, grid.GetValue(i, j, k) < 0) << z;
    }
  }
}

TYPED_TEST(BothConverters, GraphAndRenderFailuresRaiseTheirErrors) {
  Scene<TypeParam> scene({Box(0, 2, 0, 2, 0, 2)}, GyroidText(2.0));
  // A text that does not parse.
  {
    auto converter = scene.MakeConverter();
    ZelMathBox box;
    double L = 0.0;
    std::shared_ptr<SF::SFDagNode> surfaceDag, dag;
    ASSERT_EQ(0, converter->InitBoxAndGrid(box, L, surfaceDag));
    std::string id;
    zeltest::Captured([&] {
      id = ThrownId(*converter, [&] { converter->BuildDAGWithReferences(nullptr, "+ X", surfaceDag, box, dag); });
    });
    EXPECT_EQ("QxSFInBuildExplicitBody_ERR_9306", id);
  }
  // A face-group resource with no source: the graph cannot be made ready, so it is not
  // rendered.
  {
    Prepared<TypeParam> p;
    Prepare(scene, "I #BPH.Cavity #BPH.StitchingFaces $", p);
    if (this->HasFatalFailure()) return;
    std::string id;
    const std::string out =
        zeltest::Captured([&] { id = ThrownId(*p.converter, [&] { p.converter->RenderGrid(p.dag, false); }); });
    EXPECT_EQ("CONCAT_ERROR_ID(9309)", id);
    EXPECT_NE(std::string::npos, out.find(std::string("Error in RenderGrid at ") + TypeParam::kName + ":")) << out;
  }
  if constexpr (TypeParam::kTrees) {
    // The cavity source needs the cavity tree: without the partition it cannot be built.
    auto converter = scene.MakeConverter();
    ZelMathBox box;
    double L = 0.0;
    std::shared_ptr<SF::SFDagNode> surfaceDag, dag;
    ASSERT_EQ(0, converter->InitBoxAndGrid(box, L, surfaceDag));
    std::string id;
    zeltest::Captured([&] {
      id = ThrownId(*converter,
                    [&] { converter->BuildDAGWithReferences(nullptr, "I #BPH.Cavity X $", surfaceDag, box, dag); });
    });
    EXPECT_EQ("CONCAT_ERROR_ID(9308)", id);
  }
  // No software configuration: a plain failure.
  {
    ZelTopData empty;
    Converter<TypeParam> converter(&scene.factory, scene.body, scene.volume, scene.surface.get(), &empty,
                                   SF::SFSWContext());
    std::shared_ptr<SF::SFDagNode> dag;
    EXPECT_EQ(E_FAIL, converter.BuildDAGWithReferences(nullptr, "X $", nullptr, ZelMathBox(), dag));
  }
}

TYPED_TEST(BothConverters, FaceGroupWithoutExtractionFailsTheStage) {
  Scene<TypeParam> scene({Box(0, 2, 0, 2, 0, 2)}, GyroidText(2.0));
  ZelListPtrZelFace faces;
  scene.volume->GetFaces(faces);
  // Without an input body no extraction operator can be made: the group must not be
  // dropped silently.
  Converter<TypeParam> converter(&scene.factory, nullptr, scene.volume, scene.surface.get(), scene.topData.get(),
                                 SF::SFSWContext());
  bool made = true;
  const std::string out = zeltest::Captured([&] {
    EXPECT_EQ(E_OUTOFMEMORY, TypeParam::FromFaceList(converter, scene.config, scene.topData.get(), faces, made));
  });
  EXPECT_NE(std::string::npos, out.find("extractFacesOper is nullptr")) << out;
  EXPECT_FALSE(made);
  // An empty list: 1 and nothing made.
  auto ok = scene.MakeConverter();
  made = true;
  EXPECT_EQ(1, TypeParam::FromFaceList(*ok, scene.config, scene.topData.get(), ZelListPtrZelFace(), made));
  EXPECT_FALSE(made);
}

// ---------------------------------------------------------------------------------------
// Whole conversion

TYPED_TEST(BothConverters, AGyroidInfillOfABoxConvertsIntoAClosedBody) {
  using namespace tpmstest;
  ZelGeoFactory factory;
  constexpr double kBoxSide = 10.0;
  ZelBody* body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, kBoxSide, 0, kBoxSide, 0, kBoxSide));
  ASSERT_TRUE(body);
  ZelVolume* volume = body_ops::VolumeOf(*body, 1);
  ZelTopData tpmsTopData;
  std::unique_ptr<ZelCreateTPMSTopOper> op(ZelCreateCreateTPMSTopOper(&factory, &tpmsTopData, body));
  ASSERT_TRUE(op);
  op->SetVolume(volume);
  op->SetTPMSType(ZelTPMSTypeGyroid);
  op->SetPeriodicity(PeriodicityOf(kCell));
  op->SetThickness(kWall);
  RunOutcome run;
  zeltest::Captured([&] { run = RunCaptured(*op); });
  ASSERT_EQ(0, run.code);
  ASSERT_TRUE(run.result);
  const ZelGeoImplicitSurface* surface = SurfaceOn(*run.result, volume);
  ASSERT_TRUE(surface);

  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(8711);
  ZelNoxJournalList* journal = new ZelNoxJournalList(config, nullptr);
  bool skipped = false;
  do {
    ZelTopData topData(config, journal);
    Converter<TypeParam> converter(&factory, run.result, volume, const_cast<ZelGeoImplicitSurface*>(surface), &topData,
                                   SF::SFSWContext());
    long rc = -1;
    const std::string out = zeltest::Captured([&] {
      try {
        rc = converter.Run(nullptr);
      } catch (ZelError* error) {
        ADD_FAILURE() << "thrown " << error->GetId();
        error->Flush();
      }
    });
    if (rc != 0 && out.find("is not available in this platform build") != std::string::npos) {
      skipped = true;
      break;
    }
    EXPECT_EQ(0, rc) << out;
    ZelBody* result = converter.GetResult();
    if (rc != 0 || !result) break;
    if constexpr (TypeParam::kTrees) {
      // The trees are gone once the run is over; the result stands on its own.
      EXPECT_FALSE(converter.GetCavityBVHTree());
      EXPECT_FALSE(converter.HasFaceListStructures());
    }
    ZelListPtrZelVolume volumes;
    result->GetVolumes(volumes);
    EXPECT_GE(volumes.Size(), 1);
    double total = 0.0;
    for (ZelVolume* v : volumes) {
      EXPECT_TRUE(v->IsClosed());
      total += v->ComputeVolume();
    }
    // The open-face term keeps the sheet 0.06 L off the box's faces; inside, the sheet
    // fills 3.09 t / L of the space (0.309 for L = 5, t = 0.5).
    const ZelMathBox kept = result->GetBoundingBox();
    const double h = converter.GetDiscretizationStep();
    EXPECT_NEAR(0.06 * kBoxSide, kept.Low().x, h);
    EXPECT_NEAR(kBoxSide - 0.06 * kBoxSide, kept.High().z, h);
    const double side = kBoxSide - 2.0 * 0.06 * kBoxSide;
    const double fraction = total / (side * side * side);
    EXPECT_NEAR(3.09 * kWall / kCell, fraction, 0.03 * fraction);
  } while (false);
  journal->Release();
  config->Release();
  if (skipped) GTEST_SKIP() << "the polyhedral operators are not in this build yet";
}

// ---------------------------------------------------------------------------------------
// Volume partition toolkit (the grid converter's partition)

TEST(ZelPQxVolumePartitionBodyToolKit, NeighbourhoodOpenFacesAndBodiesOfCells) {
  ZelGeoFactory factory;
  // Three boxes in a row: 1 touches 2, 2 touches 3.
  ZelBody* body = body_ops::MakeBoxesBody(
      factory, {Box(0, 1, 0, 1, 0, 1), Box(1, 2, 0, 1, 0, 1), Box(2, 3, 0, 1, 0, 1)});
  ZelVolume* v1 = body_ops::VolumeOf(*body, 1);
  ZelVolume* v2 = body_ops::VolumeOf(*body, 2);
  ZelVolume* v3 = body_ops::VolumeOf(*body, 3);
  std::unique_ptr<ZelPQxVolumePartitionBodyToolKit> toolkit(ZelPQxCreateVolumePartitionBodyToolKit(body, nullptr));
  ASSERT_TRUE(toolkit);

  struct Case {
    ZelVolume* volume;
    int stitching, open;
    std::vector<ZelVolume*> neighbors;
  };
  const Case cases[] = {{v1, 1, 5, {v2}}, {v2, 2, 4, {v1, v3}}, {v3, 1, 5, {v2}}};
  for (const Case& c : cases) {
    ZelListPtrZelFace stitching, open;
    ZelListPtrZelCell neighbors;
    ZelRawCollint neighborOfFace, countOfNeighbor, shellIndex, faceIndex;
    ZelListPtrZelShell shells, openShells;
    ASSERT_EQ(0, toolkit->GetVolumeNeighborhood(c.volume, stitching, neighbors, neighborOfFace, countOfNeighbor, shells));
    ASSERT_EQ(0, toolkit->GetVolumeOpenFaces(c.volume, open, shellIndex, faceIndex, openShells));
    EXPECT_EQ(c.stitching, stitching.Size());
    EXPECT_EQ(c.open, open.Size());
    ASSERT_EQ(static_cast<int>(c.neighbors.size()), neighbors.Size());
    for (size_t i = 0; i < c.neighbors.size(); ++i) EXPECT_EQ(c.neighbors[i], neighbors[static_cast<int>(i) + 1]);
    EXPECT_EQ(stitching.Size(), neighborOfFace.Size());
    EXPECT_EQ(open.Size(), shellIndex.Size());
    // Stitching and open faces split the volume's faces, and a stitching face bounds its
    // neighbour.
    ZelListPtrZelFace all;
    c.volume->GetFaces(all);
    EXPECT_EQ(all.Size(), stitching.Size() + open.Size());
    for (int i = 1; i <= stitching.Size(); ++i) {
      ZelListPtrZelFace neighborFaces;
      static_cast<ZelVolume*>(neighbors[neighborOfFace[i]])->GetFaces(neighborFaces);
      EXPECT_TRUE(neighborFaces.Locate(stitching[i]));
      EXPECT_FALSE(open.Locate(stitching[i]));
    }
  }

  // The volume alone, the volumes left over, and nothing left.
  ZelListPtrZelCell first;
  first.Append(v1);
  ZelBody* alone = toolkit->CreateBodyFromCells(first, false, nullptr);
  ASSERT_TRUE(alone);
  EXPECT_EQ(1, VolumeCount(alone));
  EXPECT_TRUE(alone->ContainsCell(v1));
  ZelListPtrZelCell connected;
  connected.Append(v1);
  connected.Append(v2);
  ZelBody* rest = toolkit->CreateBodyFromCells(connected, true, nullptr);
  ASSERT_TRUE(rest);
  EXPECT_EQ(1, VolumeCount(rest));
  EXPECT_TRUE(rest->ContainsCell(v3));
  connected.Append(v3);
  EXPECT_EQ(nullptr, toolkit->CreateBodyFromCells(connected, true, nullptr));
  EXPECT_EQ(nullptr, toolkit->CreateBodyFromCells(ZelListPtrZelCell(), false, nullptr));

  // Cells of another body are refused, and so is a foreign volume.
  ZelBody* other = body_ops::MakeBoxesBody(factory, {Box(5, 6, 0, 1, 0, 1)});
  ZelListPtrZelCell foreign;
  foreign.Append(body_ops::VolumeOf(*other, 1));
  EXPECT_EQ(nullptr, toolkit->CreateBodyFromCells(foreign, false, nullptr));
  ZelListPtrZelFace faces;
  ZelListPtrZelCell cells;
  ZelRawCollint a, b;
  ZelListPtrZelShell s;
  EXPECT_EQ(E_INVALIDARG, toolkit->GetVolumeNeighborhood(body_ops::VolumeOf(*other, 1), faces, cells, a, b, s));
  EXPECT_EQ(E_INVALIDARG, toolkit->GetVolumeOpenFaces(nullptr, faces, a, b, s));
  EXPECT_EQ(nullptr, ZelPQxCreateVolumePartitionBodyToolKit(nullptr, nullptr));
}

// ---------------------------------------------------------------------------------------
// Partition grids of the grid converter

TEST(ZelBuildExplicitBodyFromImplicitExpressionGrid, PartitionOfTwoBoxesSharingAFace) {
  GridScene scene({Box(0, 2, 0, 2, 0, 2), Box(2, 4, 0, 2, 0, 2)}, GyroidText(2.0));
  auto converter = scene.MakeConverter();
  PartitionBodies bodies;
  ASSERT_EQ(0, converter->BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors, bodies.disconnected));
  EXPECT_EQ(1, converter->GetStitchingFaces().Size());
  EXPECT_EQ(5, converter->GetOpenFaces().Size());
  EXPECT_EQ(1, VolumeCount(bodies.cavity));
  EXPECT_TRUE(bodies.cavity->ContainsCell(scene.volume));
  ASSERT_EQ(1, VolumeCount(bodies.neighbors));
  EXPECT_TRUE(bodies.neighbors->ContainsCell(body_ops::VolumeOf(*scene.body, 2)));
  // No volume apart from the two.
  EXPECT_EQ(nullptr, bodies.disconnected);
  EXPECT_TRUE(converter->HasFaceListStructures());
  ASSERT_TRUE(converter->GetStitchingFacesSSVG());
  ASSERT_TRUE(converter->GetOpenFacesSSVG());
  ASSERT_TRUE(converter->GetCavitySSVG());

  // The cavity grid is the signed distance of the volume: exact inside (as its source
  // reads it: beyond the band from the exact distance), exact within its exterior band
  // and positive beyond it.
  const auto& cavity = *converter->GetCavitySSVG();
  const SF::SFSemiSparseGridSource cavityRead(converter->GetCavitySSVG());
  EXPECT_NEAR(-1.0, cavityRead.Evaluate({1, 1, 1}), 0.02);
  EXPECT_NEAR(-0.5, cavityRead.Evaluate({1.5, 1, 1}), 0.02);
  EXPECT_NEAR(0.1, ValueAt(cavity, {2.1, 1, 1}), 0.02);
  EXPECT_GT(ValueAt(cavity, {3.0, 1, 1}), 0.1f);
  // The stitching grid is about the face x = 2 alone, the open-face grid about the others.
  const auto& stitching = *converter->GetStitchingFacesSSVG();
  const auto& open = *converter->GetOpenFacesSSVG();
  EXPECT_NEAR(0.0, std::fabs(ValueAt(stitching, {2, 1, 1})), 0.02);
  EXPECT_NEAR(0.1, std::fabs(ValueAt(stitching, {1.9, 1, 1})), 0.02);
  EXPECT_GT(std::fabs(ValueAt(open, {1.9, 1, 1})), 0.15f);
  EXPECT_NEAR(0.1, std::fabs(ValueAt(open, {1, 1, 1.9})), 0.02);
  EXPECT_GT(std::fabs(ValueAt(stitching, {1, 1, 1.9})), 0.15f);

  // A second call refills the lists and replaces the slots' bodies.
  const int bodiesBefore = scene.factory.GetBodyCount();
  ASSERT_EQ(0, converter->BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors, bodies.disconnected));
  EXPECT_EQ(1, converter->GetStitchingFaces().Size());
  EXPECT_EQ(5, converter->GetOpenFaces().Size());
  EXPECT_EQ(bodiesBefore, scene.factory.GetBodyCount());

  converter->ReleaseGeometryStructures();
  EXPECT_FALSE(converter->HasFaceListStructures());
  EXPECT_FALSE(converter->GetCavitySSVG());
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionGrid, PartitionCases) {
  // A lone volume: no neighbour body, no stitching grid, an open-face grid.
  {
    GridScene scene({Box(0, 2, 0, 2, 0, 2)}, GyroidText(2.0));
    auto converter = scene.MakeConverter();
    PartitionBodies bodies;
    long rc = -1;
    const std::string out = zeltest::Captured([&] {
      rc = converter->BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors, bodies.disconnected);
    });
    ASSERT_EQ(0, rc);
    EXPECT_NE(std::string::npos, out.find("Info from BuildVolumePartitionGeometryStructures at "
                                          "ZelBuildExplicitBodyFromImplicitExpressionGrid:"))
        << out;
    EXPECT_NE(std::string::npos, out.find("bodyFromNeighbors is null")) << out;
    EXPECT_EQ(nullptr, bodies.neighbors);
    EXPECT_EQ(nullptr, bodies.disconnected);
    EXPECT_FALSE(converter->GetStitchingFacesSSVG());
    EXPECT_TRUE(converter->GetOpenFacesSSVG());
    EXPECT_EQ(6, converter->GetOpenFaces().Size());
  }
  // A text naming "#BPH." resources: no face grid, whatever the lists hold.
  {
    GridScene scene({Box(0, 2, 0, 2, 0, 2), Box(2, 4, 0, 2, 0, 2)}, "I #BPH.Cavity X ");
    auto converter = scene.MakeConverter();
    PartitionBodies bodies;
    ASSERT_EQ(0, converter->BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors,
                                                                   bodies.disconnected));
    EXPECT_EQ(1, converter->GetStitchingFaces().Size());
    EXPECT_FALSE(converter->HasFaceListStructures());
    EXPECT_TRUE(converter->GetCavitySSVG());
  }
  // Three boxes: the last one is disconnected from the first.
  {
    GridScene scene({Box(0, 1, 0, 1, 0, 1), Box(1, 2, 0, 1, 0, 1), Box(2, 3, 0, 1, 0, 1)}, GyroidText(2.0));
    auto converter = scene.MakeConverter();
    PartitionBodies bodies;
    ASSERT_EQ(0, converter->BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors,
                                                                   bodies.disconnected));
    ASSERT_EQ(1, VolumeCount(bodies.disconnected));
    EXPECT_TRUE(bodies.disconnected->ContainsCell(body_ops::VolumeOf(*scene.body, 3)));
  }
  // No software configuration, or a volume that is not in the body.
  {
    GridScene scene({Box(0, 2, 0, 2, 0, 2)}, GyroidText(2.0));
    ZelTopData empty;
    GridConverter converter(&scene.factory, scene.body, scene.volume, scene.surface.get(), &empty, SF::SFSWContext());
    PartitionBodies bodies;
    EXPECT_EQ(E_FAIL, converter.BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors,
                                                                       bodies.disconnected));
    ZelBody* other = body_ops::MakeBoxesBody(scene.factory, {Box(5, 6, 5, 6, 5, 6)});
    auto foreign = scene.MakeConverter(other);
    const std::string out = zeltest::Captured([&] {
      EXPECT_LT(foreign->BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors, bodies.disconnected),
                0);
    });
    EXPECT_NE(std::string::npos, out.find("oBodyFromCavityVolume is nullptr")) << out;
  }
}

// ---------------------------------------------------------------------------------------
// Partition trees of the tree converter, its cavity-only path and its render dump

TEST(ZelBuildExplicitBodyFromImplicitExpressionVRep, PartitionTreesByContactBlendMode) {
  // Two boxes sharing the face x = 2: the first has one stitching face and five open ones.
  TreeScene scene({Box(0, 2, 0, 2, 0, 2), Box(2, 4, 0, 2, 0, 2)}, GyroidText(2.0));
  struct Case {
    int contactBlend;
    bool faceTrees;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}}) {
    SCOPED_TRACE(c.contactBlend);
    auto converter = scene.MakeConverter();
    converter->_settings.SetContactBlendMode(c.contactBlend);
    PartitionBodies bodies;
    long rc = -1;
    zeltest::Captured([&] {
      rc = converter->BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors, bodies.disconnected);
    });
    ASSERT_EQ(0, rc);
    EXPECT_EQ(1, converter->GetStitchingFaces().Size());
    EXPECT_EQ(5, converter->GetOpenFaces().Size());
    ASSERT_TRUE(converter->GetCavityBVHTree());
    // The cavity tree is the signed distance to the first box.
    EXPECT_TRUE(converter->GetCavityBVHTree()->IsSigned());
    EXPECT_NEAR(-1.0, converter->GetCavityBVHTree()->Distance({1, 1, 1}), 1e-9);
    EXPECT_NEAR(0.5, converter->GetCavityBVHTree()->Distance({2.5, 1, 1}), 1e-9);
    EXPECT_EQ(c.faceTrees, converter->HasFaceListStructures());
    EXPECT_EQ(c.faceTrees, converter->GetStitchingFacesBVHTree() != nullptr);
    EXPECT_EQ(c.faceTrees, converter->GetOpenFacesBVHTree() != nullptr);
    if (c.faceTrees) {
      // The stitching face alone: 0.5 from (2.5, 1, 1), and 1 from the box's centre.
      EXPECT_NEAR(0.5, converter->GetStitchingFacesBVHTree()->Distance({2.5, 1, 1}), 1e-9);
      EXPECT_NEAR(1.0, converter->GetStitchingFacesBVHTree()->Distance({1, 1, 1}), 1e-9);
      EXPECT_NEAR(1.0, converter->GetOpenFacesBVHTree()->Distance({1, 1, 1}), 1e-9);
      EXPECT_NEAR(1.0, converter->GetOpenFacesBVHTree()->Distance({1, 1, 3}), 1e-9);
    }
    converter->ReleaseGeometryStructures();
    EXPECT_FALSE(converter->HasFaceListStructures());
    EXPECT_FALSE(converter->GetCavityBVHTree());
  }
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionVRep, FaceListTrees) {
  TreeScene scene({Box(0, 2, 0, 2, 0, 2)}, GyroidText(2.0));
  ZelListPtrZelFace faces;
  scene.volume->GetFaces(faces);
  std::unique_ptr<ZelBVHTree> tree;
  auto converter = scene.MakeConverter();
  // The six faces of the box: the (closed) box itself.
  zeltest::Captured([&] {
    EXPECT_EQ(0, converter->CreatePolyBodyBVHFromFaceList(scene.config, scene.topData.get(), faces, tree, "OpenFaces"));
  });
  ASSERT_TRUE(tree);
  EXPECT_NEAR(1.0, std::fabs(tree->Distance({1, 1, 1})), 1e-9);
  EXPECT_NEAR(1.0, tree->Distance({1, 1, 3}), 1e-9);
}

TEST(ZelBuildExplicitBodyFromImplicitExpressionVRep, ContactBlendTwoTakesTheCavityOnlyPath) {
  // With face trees the stitching reference would be bound; without them (contact
  // blend 2) it stays unbound and the graph cannot be rendered.
  TreeScene scene({Box(0, 2, 0, 2, 0, 2), Box(2, 4, 0, 2, 0, 2)}, GyroidText(2.0));
  const std::string text = "I #BPH.Cavity - f0.1 #BPH.StitchingFaces $";
  {
    Prepared<TreeKind> p;
    Prepare(scene, text, p, 1);
    if (HasFatalFailure()) return;
    EXPECT_TRUE(p.hadFaceStructures);
    EXPECT_GE(p.converter->RenderGrid(p.dag, true), 0);
    // Next to the stitching face the solid stops 0.1 before it.
    const SF::ScalarGrid& grid = *p.converter->GetScalarGrid();
    const double h = grid.GetStep();
    const int j = static_cast<int>(std::lround((1.0 - grid.GetOrigin().y) / h));
    for (int i = 0; i < grid.GetNx(); ++i) {
      const ZelMathPoint c = grid.GetPoint(i, j, j);
      if (std::fabs(c.x - 1.9) > h && c.x > 1.0 && c.x < 2.0) {
        EXPECT_EQ(c.x < 1.9, grid.GetValue(i, j, j) < 0) << c.x;
      }
    }
  }
  {
    Prepared<TreeKind> p;
    Prepare(scene, text, p, 2);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(p.hadFaceStructures);
    std::string id;
    zeltest::Captured([&] { id = ThrownId(*p.converter, [&] { p.converter->RenderGrid(p.dag, false); }); });
    EXPECT_EQ("CONCAT_ERROR_ID(9309)", id);
  }
}

// The dump switch is read once per process: the render runs in a fresh child process.
TEST(ZelBuildExplicitBodyFromImplicitExpressionVRepDeathTest, TheRenderDumpHasOneLinePerGridPointXFastest) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One folder per run, named by the parent; the child, which runs this body again,
  // inherits it through the variable.
  constexpr const char* kSwitch = "BuildExplicitBodyFromImplicitExpressionDumpPath";
  const char* inherited = std::getenv(kSwitch);
  const std::filesystem::path folder =
      inherited ? std::filesystem::path(inherited)
                : std::filesystem::path(testing::TempDir()) / ("ZelVRepRenderDump_" + std::to_string(getpid()));
  const std::filesystem::path file = folder / "gridFloatVec.xyz";
  if (!inherited) {
    std::filesystem::create_directories(folder);
    std::filesystem::remove(file);
    setenv(kSwitch, folder.string().c_str(), 1);
  }
  EXPECT_EXIT(
      {
        ZelNoxSetDebugAvailableForTest(1);
        TreeScene scene({Box(0, 1, 0, 1, 0, 1)}, "X ");
        auto converter = scene.MakeConverter();
        auto grid = std::make_shared<SF::ScalarGridFloatVec>();
        grid->SetFrame({0.0, 0.0, 0.0}, 1.0, 2, 2, 2);
        if (SF::PolyBodyHelpers::ResizeGridScalarField(*grid) != 0) std::exit(2);
        converter->_scalarGrid = grid;
        std::shared_ptr<SF::SFDagNode> dag =
            SF::SFDagFromExpression::BuildFromExpression("+ + X * f10 Y * f100 Z $", nullptr, SF::ResolutionModeFull);
        if (!dag) std::exit(3);
        std::exit(converter->RenderGrid(dag, false) == 0 ? 0 : 4);
      },
      testing::ExitedWithCode(0), "");
  unsetenv(kSwitch);
  GTEST_FLAG_SET(death_test_style, style);
  std::vector<std::string> lines;
  {
    std::ifstream in(file);
    EXPECT_TRUE(in) << file;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const std::vector<std::string> expected = {"0, 0, 0, 0",     "1, 0, 0, 1",     "0, 1, 0, 10",   "1, 1, 0, 11",
                                             "0, 0, 1, 100",   "1, 0, 1, 101",   "0, 1, 1, 110",  "1, 1, 1, 111"};
  EXPECT_EQ(expected, lines);
  std::filesystem::remove_all(folder);
}

// ---------------------------------------------------------------------------------------
// Lattices of the graph stage

// On a grid coarser than a lattice's thinnest beam (as where the limits cannot refine the
// step), the lattice's warning reaches the converter's extension in warning mode 701
// only; the face-group reference makes both converters take the face-group path.
TYPED_TEST(BothConverters, ALatticeWarningReachesTheExtension) {
  for (int mode : {0, 701}) {
    Scene<TypeParam> scene({Box(0, 4, 0, 2, 0, 2)}, "U #BG.1 f100 ");
    auto model = std::make_shared<LatticeNBModel>();
    model->AddNode(1, 1, 1, 0.4);
    model->AddNode(3, 1, 1, 0.4);
    model->AddBeam(0, 1, 0.4, 0.4);
    const auto barGraph = nox::MakeShared<ZelQxBarGraph>(model);
    ASSERT_EQ(scene.surface->AddResource(ZelUnicodeString("#BG.1"), barGraph.get()), 0);
    auto converter = scene.MakeConverter();
    ZelProbeTopExt extension(scene.factory, *scene.topData, scene.body);
    extension.SetWarningMode(mode);
    converter->SetOperatorExtension(&extension);
    PartitionBodies bodies;
    ZelMathBox box;
    double L = 0.0;
    std::shared_ptr<SF::SFDagNode> surfaceDag, dag;
    long rc = -1;
    zeltest::Captured([&] {
      rc = converter->BuildVolumePartitionGeometryStructures(bodies.cavity, bodies.neighbors, bodies.disconnected);
      if (rc >= 0) rc = converter->InitBoxAndGrid(box, L, surfaceDag);
      converter->_discretizationStep = 0.9;  // diameter 0.8
      if (rc >= 0)
        rc = converter->BuildDAGWithReferences(nullptr, "U U #BG.1 f100 + #BPH.OpenFaces f100 ", surfaceDag, box, dag);
    });
    ASSERT_GE(rc, 0);
    std::vector<std::string> ids;
    for (const auto& warning : extension.GetWarnings()) ids.push_back(warning->GetId());
    // The limits lowered no accuracy level here: the one warning is the lattice's.
    if (mode == 701)
      EXPECT_EQ(std::vector<std::string>{"QxSFBarGraphBeamsThinnerThanStep_WRN"}, ids);
    else
      EXPECT_TRUE(ids.empty());
    converter->SetOperatorExtension(nullptr);
  }
}

// The render's geometry option follows the face groups: 1 for a volume with face-group
// structures (a lone box: its faces are open), 3 for one without (a text that names its
// face groups makes none).
TYPED_TEST(BothConverters, TheRenderCarriesTheGeometryOptionOfTheFaceGroups) {
  const std::string sphere = "- r + + q - X f2 q - Y f2 q - Z f2 f1 ";
  struct Case {
    std::string text;
    bool faceGroups;
    int option;
  };
  for (const Case& c : {Case{sphere, true, 1}, Case{"I " + sphere + "#BPH.Cavity ", false, 3}}) {
    Scene<TypeParam> scene({Box(0, 4, 0, 4, 0, 4)}, c.text);
    Prepared<TypeParam> prepared;
    Prepare(scene, c.text, prepared);
    ASSERT_EQ(c.faceGroups, prepared.hadFaceStructures) << c.text;
    std::vector<int> heard;
    SF::SFDagEvaluator::ListenToRendersForTest(
        [&](const SF::SFSWContext& iContext) { heard.push_back(static_cast<int>(iContext.GetGeometryOptions())); });
    long rc = -1;
    zeltest::Captured([&] { rc = prepared.converter->RenderGrid(prepared.dag, prepared.hadFaceStructures); });
    SF::SFDagEvaluator::ListenToRendersForTest(nullptr);
    EXPECT_GE(rc, 0);
    EXPECT_EQ(std::vector<int>{c.option}, heard) << c.text;
  }
}

// Progressive mode (read once per process: the run is a fresh child process): the box is
// not inflated, the reference frame comes from the surface graph at the depth of
// "FIX_TREE_DEPTH_TO_" (a sphere of radius 1 in the box [0,4]^3 at depth 6: step 4 / 64,
// a box around the sphere), and the mesh made on it has the ball's volume.
TYPED_TEST(BothConverters, ProgressiveModeMeshesOnTheSurfacesReferenceFrame) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("Progressive_SF_CPT", "1", 1);
  setenv("FIX_TREE_DEPTH_TO_", "6", 1);
  EXPECT_EXIT(
      {
        ZelNoxSetDebugAvailableForTest(1);
        ZelBuildExplicitBodyFromImplicitExpression::ReloadSwitchesForTest();  // read at load without debugging
        Scene<TypeParam> scene({Box(0, 4, 0, 4, 0, 4)}, "- r + + q - X f2 q - Y f2 q - Z f2 f1 ");
        auto converter = scene.MakeConverter();
        long rc = -1;
        const std::string out = zeltest::Captured([&] {
          try {
            rc = converter->Run(nullptr);
          } catch (ZelError* error) {
            std::fprintf(stderr, "thrown %s\n", error->GetId().c_str());
            error->Flush();
          }
        });
        const ZelMathBox frame = SF::PolyBodyHelpers::BoxFromGrid(converter->_referenceGrid);
        const double step = converter->_referenceGrid.GetStep();
        double volume = 0.0;
        if (ZelBody* result = rc == 0 ? converter->GetResult() : nullptr) {
          ZelListPtrZelVolume volumes;
          result->GetVolumes(volumes);
          for (ZelVolume* v : volumes) volume += v->ComputeVolume();
        }
        bool framed = !frame.IsEmpty();
        for (int k = 0; framed && k < 3; ++k)
          framed = frame.Low()[k] <= 1.0 && frame.Low()[k] >= 0.5 && frame.High()[k] >= 3.0 && frame.High()[k] <= 3.5;
        const double ball = 4.0 / 3.0 * ZelPI;
        std::fprintf(stderr, "rc %ld step %g frame %g..%g volume %g\n%s", rc, step, frame.Low().x, frame.High().x, volume,
                     rc == 0 ? "" : out.c_str());
        std::exit(rc == 0 && step == 4.0 / 64.0 && framed && std::fabs(volume - ball) < 0.01 * ball ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  unsetenv("Progressive_SF_CPT");
  unsetenv("FIX_TREE_DEPTH_TO_");
  GTEST_FLAG_SET(death_test_style, style);
}
