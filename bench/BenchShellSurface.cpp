// The explicit shell surface of a gyroid shell (period 5, thickness 0.5, the TPMS
// shell-surface operator's one-sided offset) in a 20 mm cube, at the voxel the limits
// give. Our stages (the whole operator run; rendering, meshing and the split of the
// shell by its box as the builder runs them) beside bare peers in the same run: OpenVDB
// volumeToMesh of the same rendered grid and a CGAL Polygon_mesh_processing::clip of the
// same mesh by the same box. Each is timed best of five; the ratios close the output.
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/clip.h>
#include <CGAL/Surface_mesh.h>
#include <openvdb/openvdb.h>
#include <openvdb/tools/Dense.h>
#include <openvdb/tools/VolumeToMesh.h>

#include <benchmark/benchmark.h>
#include "BenchBestOf.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/BodyOperators/BodyOperatorsSupport.h"
#include "PolyBodyHelpers.h"
#include "SFDagEvaluator.h"
#include "SFDagFromExpression.h"
#include "SFModelContext.h"
#include "ScalarGridFloatVec.h"
#include "ZelBuildExplicitShellSurfaceTopOper.h"
#include "ZelBuildExplicitShellSurfaceTopOperImpl.h"
#include "ZelCreateTPMSShellSurfaceTopOper.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPQxCreateTopRelimitBody.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using SurfaceMesh = CGAL::Surface_mesh<Kernel::Point_3>;
namespace PMP = CGAL::Polygon_mesh_processing;

constexpr double kSide = 20.0;

// The scene, made once: the body with its shell field, the render grid and its mesh.
struct Scene {
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
  std::shared_ptr<SF::SFDagNode> field;
  double step = 0.0;
  SF::ScalarGridFloatVec grid;
  nox::SharedPtr<ZelPolyMeshImpl> mesh;

  Scene() {
    ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, kSide, 0, kSide, 0, kSide));
    ZelTopData topData;
    std::unique_ptr<ZelCreateTPMSShellSurfaceTopOper> tpms(ZelCreateCreateTPMSShellSurfaceTopOper(&factory, &topData, box));
    tpms->SetVolume(body_ops::VolumeOf(*box, 1));
    tpms->SetTPMSType(ZelTPMSTypeGyroid);
    tpms->SetPatternLength(5.0);
    tpms->SetThickness(0.5);
    if (tpms->Run() != 0) return;
    body = tpms->GetResult();
    const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(*body);
    const std::string text = data->GetVolumeGroupByIndex(0)->GetImplicitSurface()->GetExpression().str();
    field = SF::SFDagFromExpression::BuildFromExpression(text + "  $", nullptr);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

using bench_best::Timed;

void Operator(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.body) {
    state.SkipWithError("no shell field");
    return;
  }
  Timed(state, "operator", [&] {
    ZelNoxJournalList journal(nullptr, nullptr);
    ZelTopData topData(nullptr, &journal);
    std::unique_ptr<ZelBuildExplicitShellSurfaceTopOper> op(
        ZelCreateBuildExplicitShellSurfaceTopOper(&s.factory, &topData, s.body));
    if (op->Run() != 0) return;
    s.step = op->GetDiscretizationStep();
    s.factory.Remove(op->GetResult(), 1);
  });
}

void Render(benchmark::State& state) {
  Scene& s = TheScene();
  if (!(s.step > 0.0) || !s.field) {
    state.SkipWithError("the operator did not run");
    return;
  }
  ZelMathBox box(0, kSide, 0, kSide, 0, kSide);
  box.Inflate(s.step);
  SF::PolyBodyHelpers::GridFromBox(box, s.step, 0.5 * kSide, s.grid);
  SF::PolyBodyHelpers::ResizeGridScalarField(s.grid);
  Timed(state, "render", [&] {
    SF::SFDagEvaluator evaluator{SF::SFSWContext()};
    const SF::SFModelContext context(box, s.step, ZelTolerance(), SF::ZelQxSFDiscretizationAccuracyLevel2);
    evaluator.PrepareDAGForRendering(context, s.grid, s.field, ZelTolerance());
    evaluator.Render(s.grid, s.field, ZelTolerance(), SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr);
  });
}

void Mesh(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.grid.HasValues()) {
    state.SkipWithError("no grid");
    return;
  }
  Timed(state, "mesh", [&] {
    s.mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
    SF::PolyBodyHelpers::MeshFromScalarGrid(nullptr, ZelTolerance(), 0.0, s.grid, *s.mesh, 0.0);
    SF::PolyBodyHelpers::OpenAtGridBorder(s.grid, *s.mesh);
  });
  state.counters["triangles"] = static_cast<double>(s.mesh->GetTriangleCount());
}

void VolumeToMesh(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.grid.HasValues()) {
    state.SkipWithError("no grid");
    return;
  }
  openvdb::initialize();
  const int nx = s.grid.GetNx(), ny = s.grid.GetNy(), nz = s.grid.GetNz();
  openvdb::tools::Dense<float, openvdb::tools::LayoutXYZ> dense(openvdb::CoordBBox(0, 0, 0, nx - 1, ny - 1, nz - 1));
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) dense.setValue(i, j, k, s.grid.Values()[s.grid.Index(i, j, k)]);
  auto vdb = openvdb::FloatGrid::create(1.0f);
  openvdb::tools::copyFromDense(dense, vdb->tree(), 0.0f);
  vdb->setTransform(openvdb::math::Transform::createLinearTransform(s.step));
  std::vector<openvdb::Vec3s> points;
  std::vector<openvdb::Vec3I> triangles;
  std::vector<openvdb::Vec4I> quads;
  Timed(state, "volumeToMesh", [&] {
    points.clear();
    triangles.clear();
    quads.clear();
    openvdb::tools::volumeToMesh(*vdb, points, triangles, quads, 0.0, 0.0);
  });
  state.counters["triangles"] = static_cast<double>(triangles.size() + 2 * quads.size());
}

void Clip(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  auto toSurface = [&](SurfaceMesh& oMesh) {
    oMesh.clear();
    std::vector<SurfaceMesh::Vertex_index> v;
    for (const ZelMathPoint& p : s.mesh->GetPoints()) v.push_back(oMesh.add_vertex({p.x, p.y, p.z}));
    for (const auto& t : s.mesh->GetTriangles())
      oMesh.add_face(v[static_cast<size_t>(t[0])], v[static_cast<size_t>(t[1])], v[static_cast<size_t>(t[2])]);
  };
  SurfaceMesh box;
  {
    std::vector<SurfaceMesh::Vertex_index> c;
    for (int i = 0; i < 8; ++i) c.push_back(box.add_vertex({i & 1 ? kSide : 0.0, i & 2 ? kSide : 0.0, i & 4 ? kSide : 0.0}));
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads) {
      box.add_face(c[q[0]], c[q[1]], c[q[2]]);
      box.add_face(c[q[0]], c[q[2]], c[q[3]]);
    }
  }
  SurfaceMesh surface;
  for (auto _ : state) {
    state.PauseTiming();
    toSurface(surface);
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    PMP::clip(surface, box, PMP::parameters::clip_volume(false), PMP::parameters::do_not_modify(true));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    bench_best::Keep("clip", seconds);
  }
}

void Split(benchmark::State& state) {
  Scene& s = TheScene();
  if (!s.mesh) {
    state.SkipWithError("no mesh");
    return;
  }
  auto poly = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
  poly->MakeFace(s.mesh.get());
  std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&s.factory, nullptr, poly.get()));
  ZelBody* shell = nullptr;
  if (importer->Run(shell) != 0) {
    state.SkipWithError("the mesh does not import");
    return;
  }
  ZelBody* cutting = ZelTopTools::CreateBoxBody(s.factory, ZelMathBox(0, kSide, 0, kSide, 0, kSide));
  Timed(state, "split", [&] {
    ZelNoxJournalList journal(nullptr, nullptr);
    std::unique_ptr<ZelIPQxTopRelimitBody> relimit(
        ZelPQxCreateTopRelimitBody(&s.factory, ZelTopData(nullptr, &journal), cutting, shell, 1));
    if (relimit->Run() == 0) s.factory.Remove(relimit->GetResult(), 1);
  });
}

// One more run of the operator with its step timer printing: the time of each stage.
void PrintStages() {
  Scene& s = TheScene();
  if (!s.body) return;
  ZelNoxSetDebugAvailableForTest(1);
  setenv("DebugChrono", "1", 1);
  {
    ZelNoxJournalList journal(nullptr, nullptr);
    ZelTopData topData(nullptr, &journal);
    std::unique_ptr<ZelBuildExplicitShellSurfaceTopOper> op(
        ZelCreateBuildExplicitShellSurfaceTopOper(&s.factory, &topData, s.body));
    if (op->Run() == 0) s.factory.Remove(op->GetResult(), 1);
  }
  unsetenv("DebugChrono");
  ZelNoxSetDebugAvailableForTest(-1);
}

BENCHMARK(Operator)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Render)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Mesh)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(VolumeToMesh)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Clip)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Split)->Iterations(1)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PrintStages();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  auto best = [](const char* iName) { return bench_best::Of(iName); };
  const double bare = best("render") + best("volumeToMesh") + best("clip");
  std::printf("shell surface, best of five: voxel %g, operator %.3f s, render %.3f s, mesh %.3f s, volumeToMesh %.3f s, "
              "clip %.3f s, split %.3f s\n",
              TheScene().step, best("operator"), best("render"), best("mesh"), best("volumeToMesh"), best("clip"),
              best("split"));
  std::printf("ratios: split / CGAL clip %.2f (target 1.5), operator / (render + volumeToMesh + clip) %.2f (target 1.3), "
              "mesh / volumeToMesh %.2f\n",
              best("split") / best("clip"), best("operator") / bare, best("mesh") / best("volumeToMesh"));
  return 0;
}
