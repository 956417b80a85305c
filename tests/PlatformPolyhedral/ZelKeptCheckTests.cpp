// A mesh keeps the report of a check only while it stays as it was checked: every change
// drops it, and the importer, the mass properties and the host's mesh, which take a
// kept report instead of checking again, see a changed mesh checked afresh.
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelPQxCreateCloseOperator.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPQxCreatePolyBodyImporterTestMeshes.h"
#include "ZelPQxPolyTopology.h"
#include "ZelPolyBars.h"
#include "ZelPolyMeshChecker.h"
#include "ZelPolyMeshMeasures.h"
#include "ZelTopData.h"

using namespace zel_poly_test;

namespace {

// The sphere with its first triangle left out: one hole.
Mesh Holed(Mesh iMesh) {
  iMesh.triangles.erase(iMesh.triangles.begin());
  return iMesh;
}

// The mesh with its first triangle turned: as many triangles, three bars misoriented.
Mesh OneTurned(Mesh iMesh) {
  std::swap(iMesh.triangles[0][1], iMesh.triangles[0][2]);
  return iMesh;
}

// Two boxes that touch at one corner only (the point (1, 1, 1) used by both): every bar
// between two triangles of opposite directions, two fans around that point.
Mesh CornerToCorner() {
  Mesh a = Box({0, 0, 0}, {1, 1, 1}), b = Box({1, 1, 1}, {2, 2, 2});
  Mesh both = Joined({a, b});
  // b's corner 0 is (1, 1, 1): a's point 7.
  for (auto& t : both.triangles)
    for (int& v : t)
      if (v == 8) v = 7;
  return both;
}

int VolumeCount(ZelBody* iBody) {
  ZelListPtrZelVolume volumes;
  if (iBody) iBody->GetVolumes(volumes);
  return volumes.Size();
}

}  // namespace

// Every way of changing a mesh drops the report it keeps; reading it does not.
TEST(ZelKeptCheck, EveryChangeDropsTheKeptReport) {
  const Mesh sphere = Sphere(1.0, 1);
  const std::vector<std::pair<const char*, std::function<void(ZelIPolyMesh&)>>> changes = {
      {"SetGeometry", [&](ZelIPolyMesh& m) { m.SetGeometry(sphere.points, sphere.triangles); }},
      {"Clear", [](ZelIPolyMesh& m) { m.Clear(); }},
      {"EditPoints", [](ZelIPolyMesh& m) {
         static_cast<ZelPolyMeshImpl&>(m).EditPoints()[0].x += 0.5;  // a mesh of MakeMesh
         EXPECT_EQ(m.GetPoints()[0].x, Sphere(1.0, 1).points[0].x + 0.5);
       }},
      {"AddVertex", [](ZelIPolyMesh& m) { int v = 0; m.AddVertex({5, 5, 5}, v); }},
      {"AddTriangle", [](ZelIPolyMesh& m) { int t = 0; EXPECT_EQ(m.AddTriangle(0, 1, 2, t), 0); }},
      {"RemoveVertex", [](ZelIPolyMesh& m) {
         int v = 0;
         m.AddVertex({5, 5, 5}, v);
         ZelPolyMeshCheckReport r;
         ZelPolyMeshChecker::RunAndKeep(m, r);  // kept with the unused point
         ASSERT_NE(m.GetKeptCheck(), nullptr);
         EXPECT_EQ(m.RemoveVertex(v), 0);
       }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    auto mesh = MakeMesh(sphere);
    ZelPolyMeshCheckReport report;
    ASSERT_EQ(ZelPolyMeshChecker::RunAndKeep(*mesh, report), S_OK);
    ASSERT_NE(mesh->GetKeptCheck(), nullptr);
    mesh->IsVertexInUse(0);  // a query changes nothing
    EXPECT_NE(mesh->GetKeptCheck(), nullptr);
    change(*mesh);
    EXPECT_EQ(mesh->GetKeptCheck(), nullptr);
  }
}

// The kept report is the checker's with the fans counted: closed and manifold for a
// sphere, closed with one point of two fans for boxes joined at a corner, open for a
// holed sphere (fans not looked at).
TEST(ZelKeptCheck, RunAndKeepCountsTheFansOfClosedMeshes) {
  struct Case {
    const char* name;
    Mesh mesh;
    bool closed;
    int severalFans;
  };
  const Case cases[] = {{"sphere", Sphere(1.0, 2), true, 0},
                        {"corner to corner", CornerToCorner(), true, 1},
                        {"holed", Holed(Sphere(1.0, 2)), false, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = MakeMesh(c.mesh);
    ZelPolyMeshCheckReport kept, plain;
    ASSERT_EQ(ZelPolyMeshChecker::RunAndKeep(*mesh, kept), S_OK);
    ASSERT_EQ(ZelPolyMeshChecker::Run(*mesh, plain), S_OK);
    EXPECT_EQ(kept.IsClosed(), c.closed);
    EXPECT_EQ(kept.severalFanPointCount, c.severalFans);
    EXPECT_EQ(kept.IsClosedManifold(), c.closed && c.severalFans == 0);
    EXPECT_EQ(kept.edgeCount, plain.edgeCount);
    EXPECT_EQ(kept.boundaryEdgeCount, plain.boundaryEdgeCount);
    ASSERT_NE(mesh->GetKeptCheck(), nullptr);
    EXPECT_EQ(mesh->GetKeptCheck()->severalFanPointCount, c.severalFans);
  }
}

// A sphere checked closed, then changed (as many triangles, one turned): the importer
// must not take the old report, which would make a volume of it, and refuses it; a
// user's holed soup, never checked, is imported as an open face body, and a soup of two
// fans at a point is refused.
TEST(ZelKeptCheck, ImporterChecksAMeshChangedAfterItsCheck) {
  ZelGeoFactory factory;
  auto import = [&](const nox::SharedPtr<ZelPolyMeshImpl>& iMesh, int& oVolumes) {
    auto body = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New());
    body->MakeFace(iMesh.get());
    std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, body.get()));
    ZelBody* out = nullptr;
    const int rc = importer->Run(out);
    oVolumes = VolumeCount(out);
    return rc;
  };
  int volumes = -1;
  auto mesh = MakeMesh(Sphere(1.0, 2));
  ZelPolyMeshCheckReport report;
  ASSERT_EQ(ZelPolyMeshChecker::RunAndKeep(*mesh, report), S_OK);
  ASSERT_TRUE(report.IsClosedManifold());
  EXPECT_EQ(import(mesh, volumes), 0);
  EXPECT_EQ(volumes, 1);

  const Mesh turned = OneTurned(Sphere(1.0, 2));
  mesh->SetGeometry(turned.points, turned.triangles);
  EXPECT_NE(import(mesh, volumes), 0);
  EXPECT_EQ(volumes, 0);
  EXPECT_EQ(import(MakeMesh(Holed(Sphere(1.0, 2))), volumes), 0);
  EXPECT_EQ(volumes, 0);  // an open face body

  auto pinched = MakeMesh(CornerToCorner());
  ASSERT_EQ(ZelPolyMeshChecker::RunAndKeep(*pinched, report), S_OK);
  EXPECT_NE(import(pinched, volumes), 0);
  EXPECT_EQ(volumes, 0);
}

// A closed body through the close operator and the adapter: the adapter's mesh keeps the
// report the checker gives of it, for one piece and for a box with a cavity; its mass
// properties without a report equal those after a fresh check, and once a triangle of
// the mesh is turned they are refused instead of read from the old report.
TEST(ZelKeptCheck, AdapterHandsOnTheCheckOfAClosedBody) {
  const Mesh cavity = Joined({GridBox({0, 0, 0}, {4, 4, 4}, 3, false), GridBox({1, 1, 1}, {2, 2, 2}, 2, false)});
  const struct {
    const char* name;
    Mesh mesh;
    double volume;
  } cases[] = {{"sphere", Sphere(1.0, 3), Volume(Sphere(1.0, 3))}, {"box with a cavity", cavity, 64.0 - 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZelGeoFactory factory;
    auto polyBody = MakePolyBody({c.mesh});
    std::unique_ptr<ZelPQxPolyBodyImporter> importer(ZelPQxCreatePolyBodyImporter(&factory, nullptr, polyBody.get()));
    ZelBody* imported = nullptr;
    ASSERT_EQ(importer->Run(imported), 0);
    std::unique_ptr<ZelIPQxCloseOperator> close(ZelPQxCreateCloseOperator(&factory, ZelTopData(), imported));
    ASSERT_EQ(close->Run(), 0);
    std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(close->GetResult(), nullptr));
    ZelPolyBody* raw = nullptr;
    ASSERT_EQ(adapter->GetPolyBody(raw, 0), S_OK);
    const auto adapted = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
    ASSERT_EQ(adapted->GetFaceCount(), 1);
    ZelIPolyMesh& mesh = *adapted->GetFace(0)->GetMesh();
    const ZelPolyMeshCheckReport* kept = mesh.GetKeptCheck();
    ASSERT_NE(kept, nullptr);
    ZelPolyMeshCheckReport fresh;
    ASSERT_EQ(ZelPolyMeshChecker::Run(mesh.GetTriangles(), mesh.GetVertexCount(), fresh), S_OK);
    EXPECT_EQ(kept->vertexCount, fresh.vertexCount);
    EXPECT_EQ(kept->unusedVertexCount, fresh.unusedVertexCount);
    EXPECT_EQ(kept->triangleCount, fresh.triangleCount);
    EXPECT_EQ(kept->edgeCount, fresh.edgeCount);
    EXPECT_TRUE(fresh.IsClosed());
    EXPECT_TRUE(kept->IsClosedManifold());

    ZelPolyMeshMassProperties withKept, withFresh;
    ASSERT_EQ(ZelPolyMeshMeasures::Compute(mesh, withKept), S_OK);
    ASSERT_EQ(ZelPolyMeshMeasures::Compute(mesh, fresh, withFresh), S_OK);
    EXPECT_EQ(withKept.volume, withFresh.volume);
    EXPECT_NEAR(withKept.volume, c.volume, 1e-9 * c.volume);

    const Mesh opened = OneTurned(Mesh{mesh.GetPoints(), mesh.GetTriangles()});
    mesh.SetGeometry(opened.points, opened.triangles);
    ZelPolyMeshMassProperties none;
    EXPECT_EQ(ZelPolyMeshMeasures::Compute(mesh, none), E_FAIL);
  }
}

// The importer's closed-manifold test against the checker's bars and the fans counted
// apart, on closed meshes and on each kind of fault.
TEST(ZelKeptCheck, ClosedManifoldTestAgreesWithTheBarsAndFans) {
  const Mesh sphere = Sphere(1.0, 2);
  Mesh doubled = Joined({sphere});
  for (auto t : sphere.triangles) doubled.triangles.push_back({t[0], t[2], t[1]});
  Mesh repeated = sphere;
  repeated.triangles.push_back(sphere.triangles[5]);
  Mesh degenerate = sphere;
  degenerate.triangles.push_back({0, 0, 1});
  // Two tetrahedra on one bar: four triangles along it.
  const Mesh twoTetrahedra{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, -1, 0}, {0, 0, -1}},
                           {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}, {0, 4, 1}, {0, 1, 5}, {0, 5, 4}, {1, 4, 5}}};
  const struct {
    const char* name;
    Mesh mesh;
  } cases[] = {{"sphere", sphere},
               {"box with a cavity", Joined({GridBox({0, 0, 0}, {4, 4, 4}, 3, false), GridBox({1, 1, 1}, {2, 2, 2}, 2, true)})},
               {"corner to corner", CornerToCorner()},
               {"holed", Holed(sphere)},
               {"one turned", OneTurned(sphere)},
               {"doubled", doubled},
               {"a triangle twice", repeated},
               {"degenerate", degenerate},
               {"two tetrahedra on a bar", twoTetrahedra}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int count = static_cast<int>(c.mesh.points.size());
    ZelPolyMeshCheckReport bars;
    ASSERT_EQ(ZelPolyMeshChecker::Run(c.mesh.triangles, count, bars), S_OK);
    const bool expected =
        bars.IsClosed() && ZelPolyBarsExtractor::PointsWithSeveralFans(c.mesh.triangles, count).empty();
    std::string why;
    const HRESULT hr = ZelPQxPolyTopology::CheckClosedManifold(c.mesh.triangles, count, why);
    EXPECT_EQ(hr == S_OK, expected);
    EXPECT_EQ(why.empty(), expected);
  }
  std::string why;
  EXPECT_EQ(ZelPQxPolyTopology::CheckClosedManifold({{0, 1, 7}}, 3, why), E_INVALIDARG);
}
