#pragma once
// A dense-grid converter for the tests of the abstract converter: the pure stages on a
// dense grid of a hand-given expression, no partition structures. Every stage it sees
// is recorded by name; stages can be told to fail, store an error or throw.
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "SFDagFromExpression.h"
#include "SFEvaluator.h"
#include "ScalarGridFloatVec.h"
#include "ZelBuildExplicitBodyFromImplicitExpression.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxProgressBar.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTopOpIntError.h"

namespace explicit_test {


// Spans the cube between two opposite corners, each with equal coordinates: Box(-3, 3) has side 6
// and is centred on the origin.
inline ZelMathBox Box(double lo, double hi) {
  ZelMathBox b;
  b.Add(ZelMathPoint(lo, lo, lo));
  b.Add(ZelMathPoint(hi, hi, hi));
  return b;
}

// What a stage of the test converter does besides its work.
enum class Fault { None, StoreErrorReturnOk, StoreErrorReturnFail, ThrowError, ReturnFail };

// Overrides log their name first, so a stage that fails or throws still appears in calls. Nested
// stages follow their caller: a plain InitBoxAndGrid run logs "InitBoxAndGrid" and then
// "ComputeAppropriateVoxelSize".
class DenseTestConverter : public ZelBuildExplicitBodyFromImplicitExpression {
 public:
  using Base = ZelBuildExplicitBodyFromImplicitExpression;
  DenseTestConverter(ZelGeoFactory* iFactory, ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iSurface,
                     ZelTopData* iTopData, const SF::SFSWContext& iContext = SF::SFSWContext())
      : Base(iFactory, iBody, iVolume, iSurface, iTopData, iContext) {}

  std::vector<std::string> calls;
  // Keyed by the stage's method name. An entry acts just in the stages that call Apply; for
  // others, such as CutByCavity, RenderGrid or MeshFromScalarGrid, it has no effect. Entries are
  // not used up, so a fault fires again each time its stage runs.
  std::map<std::string, Fault> faults;
  // When set, the iso-surface stage answers a box body of the volume's box instead of
  // meshing (keeps the run tests free of the polyhedral operators).
  bool fakeClosedBody = false;
  // When set, CutByCavity / BuildResultInsideLump pass the body through unchanged.
  bool fakeCut = false;
  // Partition outputs: make a cavity body (a box body of the volume's box).
  bool makeCavity = true;
  // Off by default, so the neighbour and disconnected outputs keep whatever value the caller
  // passed in.
  bool makeNeighbours = false;
  bool makeDisconnected = false;
  // Optional step forced after the voxel-size rule (0: keep the rule's).
  double forcedStep = 0.0;
  // When set, the mesher's output loses one triangle (an open surface the import refuses).
  bool openMesh = false;
  // The expression as BuildDAGWithReferences received it, with its cavity references still in
  // place. It is stored before the fault check, so it is available even when that stage fails.
  std::string fullExpressionSeen;

  // Access for the tests.
  using Base::_decimationTolerance;
  using Base::_deletedFaces;
  using Base::_discretizationStep;
  using Base::_localJournal;
  using Base::_localTopDataWithJournal;
  using Base::_openFaces;
  using Base::_pendingError;
  using Base::_scalarGrid;
  using Base::_settings;
  using Base::_stitchingFaces;

  long InitBoxAndGrid(ZelMathBox& oBox, double& oL, std::shared_ptr<SF::SFDagNode>& oSurfaceDag) override {
    calls.push_back("InitBoxAndGrid");
    // A nonzero result ends the stage before the box, the length or the grid is touched.
    if (long rc = Apply("InitBoxAndGrid"); rc) return rc;
    oBox = _volume->GetBoundingBox();
    SF::PolyBodyHelpers::GetCharacteristicLength(oBox, oL);
    // Set before the voxel-size rule runs and reused below as an argument to GridFromBox.
    _halfCharacteristicLength = oL / 2.0;
    long rc = ComputeAppropriateVoxelSize(oBox, oSurfaceDag);
    if (rc < 0) return rc;
    // Must come after the rule, which would otherwise overwrite it, and before the inflation and
    // the grid, which both depend on the step.
    if (forcedStep > 0.0) _discretizationStep = forcedStep;
    // The margin grows with the part and with the voxel, leaving room around the surface. With oL
    // = 10 and a step of 0.1 it is 0.6 + 0.2 = 0.8.
    oBox.Inflate(0.06 * oL + 2.0 * _discretizationStep);
    auto grid = std::make_shared<SF::ScalarGridFloatVec>();
    rc = SF::PolyBodyHelpers::GridFromBox(oBox, _discretizationStep, _halfCharacteristicLength, *grid);
    if (rc < 0) return rc;
    rc = SF::PolyBodyHelpers::ResizeGridScalarField(*grid);
    if (rc < 0) return rc;
    // Published after sizing has succeeded, so a failure above leaves the previous _scalarGrid in
    // place.
    _scalarGrid = grid;
    return 0;
  }
  long BuildVolumePartitionGeometryStructures(ZelBody*& oCavity, ZelBody*& oNeighbours,
                                              ZelBody*& oDisconnected) override {
    calls.push_back("BuildVolumePartitionGeometryStructures");
    const ZelMathBox b = _volume->GetBoundingBox();
    if (makeCavity) oCavity = body_ops::MakeBoxesBody(*_factory, {b});
    if (makeNeighbours) oNeighbours = body_ops::MakeBoxesBody(*_factory, {b});
    if (makeDisconnected) oDisconnected = body_ops::MakeBoxesBody(*_factory, {b});
    // The fault is applied last, so a failing or throwing stage has already filled the requested
    // outputs. This lets a test see how the caller handles bodies delivered together with an
    // error.
    return Apply("BuildVolumePartitionGeometryStructures");
  }
  bool HasFaceListStructures() override {
    calls.push_back("HasFaceListStructures");
    return false;
  }
  long BuildDAGWithReferences(ZelNoxProgressBar* iBar, const std::string& iFull, std::shared_ptr<SF::SFDagNode>,
                              const ZelMathBox&, std::shared_ptr<SF::SFDagNode>& oDag) override {
    calls.push_back("BuildDAGWithReferences");
    fullExpressionSeen = iFull;
    if (long rc = Apply("BuildDAGWithReferences"); rc) return rc;
    // The cavity source is the volume's box field.
    std::string text = iFull, boxText;
    SF::PolyBodyHelpers::ImplicitBoxFromZelMathBox(_volume->GetBoundingBox(), boxText);
    // Replaces each 11-character "#BPH.Cavity" with the box field. The search resumes after the
    // inserted text, so the replacement is never scanned again and the loop ends.
    for (size_t p = text.find("#BPH.Cavity"); p != std::string::npos; p = text.find("#BPH.Cavity", p + boxText.size()))
      text.replace(p, 11, boxText);
    oDag = SF::SFDagFromExpression::BuildFromExpression(text, nullptr);
    if (iBar) iBar->SetProgress(100.0, 100.0);
    // A null DAG from the parser becomes a failure code here, after the bar has already been set
    // to full.
    return oDag ? 0 : E_FAIL;
  }
  void ReleaseGeometryStructures() override { calls.push_back("ReleaseGeometryStructures"); }
  long RenderGrid(std::shared_ptr<SF::SFDagNode>& ioDag, bool) override {
    calls.push_back("RenderGrid");
    // The cast gives null when no grid has been set or when it is of another type, so
    // InitBoxAndGrid has to succeed first. The evaluator writes straight into the grid's own value
    // array.
    auto* grid = dynamic_cast<SF::ScalarGridFloatVec*>(_scalarGrid.get());
    if (!grid || !ioDag) return E_FAIL;
    auto evaluator = SF::SFEvaluator::Compile(ioDag);
    if (!evaluator) return E_FAIL;
    return evaluator->RenderGrid(grid->GetOrigin(), grid->GetStep(), grid->GetNx(), grid->GetNy(), grid->GetNz(),
                                 grid->Values().data());
  }
  long MeshFromScalarGrid(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIso,
                          SF::ScalarGrid& ioGrid, ZelIPolyMesh& oMesh, double iDecimation) override {
    calls.push_back("MeshFromScalarGrid");
    const long rc = SF::PolyBodyHelpers::MeshFromScalarGrid(iConfig, iTolerance, iIso, ioGrid, oMesh, iDecimation);
    // Runs just on a successful, non-empty mesh, which keeps pop_back valid. The lists are copied,
    // the last triangle is dropped and the geometry is set again; the points stay as they were, so
    // a mesh of 12 triangles becomes one of 11.
    if (rc >= 0 && openMesh && oMesh.GetTriangleCount() > 0) {
      std::vector<ZelMathPoint> points = oMesh.GetPoints();
      std::vector<ZelIPolyMesh::Triangle> triangles = oMesh.GetTriangles();
      triangles.pop_back();
      oMesh.SetGeometry(std::move(points), std::move(triangles));
    }
    return rc;
  }
  long BuildFullDAGExpression(std::string& oText, double iL) override {
    calls.push_back("BuildFullDAGExpression");
    if (long rc = Apply("BuildFullDAGExpression"); rc) return rc;
    return Base::BuildFullDAGExpression(oText, iL);
  }
  long BuildClosedLargestConnectedBodyFromGrid(ZelNoxProgressBar* iBar, std::shared_ptr<SF::SFDagNode>& ioDag,
                                               bool iFlag, ZelBody*& oBody) override {
    calls.push_back("BuildClosedLargestConnectedBodyFromGrid");
    if (fakeClosedBody) {
      oBody = body_ops::MakeBoxesBody(*_factory, {_volume->GetBoundingBox()});
      if (iBar) iBar->SetProgress(100.0, 100.0);
      if (long rc = Apply("BuildClosedLargestConnectedBodyFromGrid"); rc) return rc;
      return 0;
    }
    if (long rc = Apply("BuildClosedLargestConnectedBodyFromGrid"); rc) return rc;
    return Base::BuildClosedLargestConnectedBodyFromGrid(iBar, ioDag, iFlag, oBody);
  }
  long CutByCavity(ZelBody* iBody, ZelBody* iCutting, ZelBody*& oResult) override {
    calls.push_back("CutByCavity");
    if (fakeCut) {
      // The faked cut answers a new box body of the volume's box, so oResult is a different object
      // from iBody.
      oResult = body_ops::MakeBoxesBody(*_factory, {_volume->GetBoundingBox()});
      return 0;
    }
    return Base::CutByCavity(iBody, iCutting, oResult);
  }
  long BuildResultInsideLump(ZelBody* iNeighbours, ZelBody* iBody, ZelBody*& oResult) override {
    calls.push_back("BuildResultInsideLump");
    if (long rc = Apply("BuildResultInsideLump"); rc) return rc;
    if (fakeCut) {
      // Input and result are the same body here, so a caller must not treat them as two separate
      // objects.
      oResult = iBody;
      return 0;
    }
    return Base::BuildResultInsideLump(iNeighbours, iBody, oResult);
  }
  long ReassociateDisconnectedBody(ZelBody* iDisconnected, ZelBody* iBody, ZelBody*& oResult) override {
    calls.push_back("ReassociateDisconnectedBody");
    if (fakeCut) {
      oResult = iBody;
      return 0;
    }
    return Base::ReassociateDisconnectedBody(iDisconnected, iBody, oResult);
  }
  long ComputeAppropriateVoxelSize(const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDag) override {
    // Records the call and keeps the base rule, so tests exercise the real step computation.
    calls.push_back("ComputeAppropriateVoxelSize");
    return Base::ComputeAppropriateVoxelSize(iBox, oDag);
  }
  long GetThicknessValue(const ZelMathBox& iBox, const std::shared_ptr<SF::SFDagNode>& iDag, double& ioT) override {
    calls.push_back("GetThicknessValue");
    return Base::GetThicknessValue(iBox, iDag, ioT);
  }

 private:
  // The fault of a stage: 0 to go on, else the code to return (or a throw).
  long Apply(const std::string& iStage) {
    auto it = faults.find(iStage);
    if (it == faults.end()) return 0;
    switch (it->second) {
      case Fault::None:
        return 0;
      case Fault::StoreErrorReturnOk:
        // The stage name goes into the message, for example "stored:InitBoxAndGrid", so a test can
        // tell which stage an error came from. Returning 0 makes the stage go on with its normal
        // work while the error waits in _pendingError.
        _pendingError = new ZelTopOpIntError(("stored:" + iStage).c_str(), "QxScalarFieldsOperators");
        return 0;
      case Fault::StoreErrorReturnFail:
        _pendingError = new ZelTopOpIntError(("stored:" + iStage).c_str(), "QxScalarFieldsOperators");
        return E_FAIL;
      case Fault::ThrowError:
        (new ZelTopOpIntError(("thrown:" + iStage).c_str(), "QxScalarFieldsOperators"))->Throw(__FILE__, __LINE__);
      case Fault::ReturnFail:
        return E_FAIL;
    }
    return 0;
  }
};

// A factory with one box body and one implicit volume on it.
struct Scene {
  // Declared first and so destroyed last, after the surface that was created with it.
  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(8711);
  ZelNoxJournalList* journal = nullptr;
  std::unique_ptr<ZelTopData> topData;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  nox::SharedPtr<ZelGeoImplicitSurface> surface;

  explicit Scene(const std::string& iExpression, const ZelMathBox& iBox = Box(-3.0, 3.0), bool iWithJournal = true) {
    // Without a journal the pointer stays null, and the top data is built with that null.
    if (iWithJournal) journal = new ZelNoxJournalList(config, nullptr);
    topData = std::make_unique<ZelTopData>(config, journal);
    body = body_ops::MakeBoxesBody(factory, {iBox});
    volume = body_ops::VolumeOf(*body, 1);
    surface = nox::MakeShared<ZelGeoImplicitSurface>(factory, volume, ZelUnicodeString(iExpression), 0.0);
  }
  ~Scene() {
    // The top data was built on the journal and the configuration, so it goes first. Left to the
    // member destructors, it would be destroyed after both had been released.
    topData.reset();
    if (journal) journal->Release();
    if (config) config->Release();
  }
  std::unique_ptr<DenseTestConverter> Converter(const SF::SFSWContext& iContext = SF::SFSWContext()) {
    // The converter receives plain pointers to the scene's objects, so the Scene must outlive it.
    // Each call makes a new converter with empty calls and faults, on the same body and top data.
    return std::make_unique<DenseTestConverter>(&factory, body, volume, surface.get(), topData.get(), iContext);
  }
};

// Sets an environment switch for one test and reloads the converter's switches.
class ScopedSwitch {
 public:
  ScopedSwitch(const char* iName, const char* iValue) : _name(iName) {
    setenv(iName, iValue, 1);
    // Instances may nest: the first one turns debug availability on and the last one to go sets it
    // back to -1. The reload comes after both changes so that the converter picks them up.
    if (Active()++ == 0) ZelNoxSetDebugAvailableForTest(1);
    ZelBuildExplicitBodyFromImplicitExpression::ReloadSwitchesForTest();
  }
  ~ScopedSwitch() {
    // The variable is removed, so instances alive together need different names.
    unsetenv(_name.c_str());
    if (--Active() == 0) ZelNoxSetDebugAvailableForTest(-1);
    ZelBuildExplicitBodyFromImplicitExpression::ReloadSwitchesForTest();
  }

 private:
  // A function-local static in an inline member gives one counter for the whole program, even
  // though this header may be included in several sources.
  static int& Active() {
    static int count = 0;
    return count;
  }
  std::string _name;
};

}  // namespace explicit_test
