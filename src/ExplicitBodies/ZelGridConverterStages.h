/*
 * Turns an owner's volume and implicit expression into a rendered semi-sparse scalar field by
 * binding the shared converter stages to distance grids. InitBoxAndGrid frames the owner's scalar
 * grid, and BuildVolumePartitionGeometryStructures makes the distance grids of the cavity and of
 * the two face lists. BuildDAGWithReferences needs both results: it parses the full expression and
 * puts grid-backed sources in place of the graph's reference nodes. RenderGrid then evaluates that
 * graph into the scalar grid, using the model context and the grid-to-node table that the graph
 * stage left in the owner. All state lives in the owner, so the stages must run in that order on
 * the same object.
 */
#pragma once
// The stages of the semi-sparse grid converter, written once for the converter and for
// its scalar-evaluator twin. Owner is the class whose members the stages use (it names
// ZelGridConverterStages a friend); GridStageOptions carries what differs between them.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "DebugChrono.h"
#include "LatticeExport.h"
#include "LatticeHelpers.h"
#include "PolyBodyHelpers.h"
#include "PolyBodyHelpersGrid.h"
#include "QxScalarFieldsContext.h"
#include "ResourceToSF.h"
#include "SFModelContext.h"
#include "SFDagEvaluatorGrid.h"
#include "SFDagFromExpression.h"
#include "SFDagQuery.h"
#include "SFDagUpdate.h"
#include "ScalarGridSSVG.h"
#include "ZelBody.h"
#include "ZelConverterStageSupport.h"
#include "ZelConverterStages.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitResolverGrid.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxToSFHelpers.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"
#include "ZelPQxTopTools.h"
#include "ZelPolyBody.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelTopData.h"
#include "ZelTopOpInError.h"

// The struct borrows its strings without copying them, so they must outlive each stage call that
// receives it; string literals do.
struct GridStageOptions {
  const char* stem;  // source stem of the owner: console lines, dumps, thrown errors
  // Line texts of the partition's body dumps.
  const char* cavityDumpLine;
  const char* neighborsDumpLine;
  const char* disconnectedDumpLine;
  // Bar-graph nodes alone select the face-group path of the graph stage.
  bool barGraphsSelectFaceGroups;
  // The graph and render stages dump the semi-sparse grids.
  bool dumpGrids;
};

template <class Owner>
struct ZelGridConverterStages {
  using Switches = ZelConverterStages::Switches<Owner>;

  static std::string DumpPath(const std::string& iName, const char* iExtension) {
    return ZelConverterStages::DumpPath(Switches::DumpFolder(), iName, iExtension);
  }

  // The initialisers are positional and must follow the field order of GraphMembers. Step, half
  // characteristic length and iso value are copied here, so call this only after InitBoxAndGrid
  // has set them. The reference grid, resolver, model context and pending error are references,
  // through which ParseFullExpression writes back into the owner.
  static ZelConverterStages::GraphMembers GraphMembersOf(Owner& self) {
    return {self._discretizationStep, self._halfCharacteristicLength, self._isoValue,        self._referenceGrid,
            self._resourceResolver,   self._modelContext,             self._implicitSurface, self._pendingError,
            self.GetContext()};
  }

  static long InitBoxAndGrid(Owner& self, const GridStageOptions& iOptions, ZelMathBox& oBox,
                             double& oCharacteristicLength, std::shared_ptr<SF::SFDagNode>& oSurfaceDag) {
    // BoxMembers refers to the step and the accuracy levels instead of copying them. The
    // voxel-size callback below changes the owner while the shared stage runs, and the stage must
    // see the new values: with a step of 0.5 set by the callback, clean-cut mode inflates the box
    // by 10 * 0.5 = 5. Copies taken here would still hold the values from before the callback.
    const ZelConverterStages::BoxMembers members = {self._volume,
                                                    self._halfCharacteristicLength,
                                                    self._discretizationStep,
                                                    self._requestedAccuracyLevel,
                                                    self._effectiveAccuracyLevel,
                                                    self._settings,
                                                    self._scalarGrid};
    // A ScalarGridSSVG is made only when the owner has no scalar grid yet; an existing one is
    // framed again and keeps its type, which is why RenderGrid tests the type before dumping
    // voxels.
    return ZelConverterStages::InitBoxAndGrid<Owner, SF::ScalarGridSSVG>(
        members, iOptions.stem,
        [&](const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDag) {
          return self.ComputeAppropriateVoxelSize(iBox, oDag);
        },
        [&](const char* iId) { self.AppendWarning(iId); },
        [&](SF::ScalarGrid& ioGrid) {
          return SF::PolyBodyHelpersGrid::ResizeGridScalarField(ioGrid, self._threadPool);
        },
        oBox, oCharacteristicLength, oSurfaceDag);
  }

  // The face lists and the pending error go in as references, so that PartitionVolume fills the
  // owner's own lists and a stored error replaces the owner's. The other members are plain pointer
  // copies.
  static ZelConverterStages::StageMembers Members(Owner& self) {
    return {self._factory, self._inputBody,      self._volume,    self._implicitSurface,
            self._topData, self._stitchingFaces, self._openFaces, self._pendingError};
  }

  static long BuildVolumePartitionGeometryStructures(Owner& self, const GridStageOptions& iOptions,
                                                     ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors,
                                                     ZelBody*& oDisconnectedBody) {
    const char* const kStem = iOptions.stem;
    auto makeFaceGrids = [&](ZelSoftwareConfiguration* iConfig, ZelTopData* iLocalTopData) {
      // An empty face list gives 1, which is not a failure, so the open faces are still processed
      // when there are no stitching faces. A real failure on the stitching faces skips the open
      // faces and stops the partition.
      HRESULT hr = static_cast<HRESULT>(self.CreateSSVGFromFaceList(iConfig, iLocalTopData, self._stitchingFaces,
                                                                    self._pStitchingFacesSSVG, "StitchingFaces"));
      if (ZelSucceeded(hr))
        hr = static_cast<HRESULT>(
            self.CreateSSVGFromFaceList(iConfig, iLocalTopData, self._openFaces, self._pOpenFacesSSVG, "OpenFaces"));
      return hr;
    };
    // PartitionVolume calls this last, after any face grids have been made, because those grids
    // are offered to the import for reuse. Running it earlier would offer null or outdated grids.
    auto makeCavityGrid = [&](ZelPolyBody* iCavity, HRESULT iStatus) -> HRESULT {
      // The open faces are often the whole boundary of the cavity: their grid is the same.
      self._pCavitySSVG = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(
          iCavity, self._threadPool, 0.0, 0.0, {self._pOpenFacesSSVG, self._pStitchingFacesSSVG});
      // A null cavity grid is turned into a failure here, since the status passed in only
      // describes the earlier conversion to a polyhedral body.
      if (!self._pCavitySSVG) {
        ZelDiag::NullPtr("BuildVolumePartitionGeometryStructures", kStem, __LINE__, "_pCavitySSVG.get()");
        return E_FAIL;
      }
      return iStatus;
    };
    // The constant true means that face groups are always wanted here, so only the surface text
    // decides: when it contains "#BPH.", makeFaceGrids is not called.
    return ZelConverterStages::PartitionVolume<Owner>(
        Members(self), kStem, {iOptions.cavityDumpLine, iOptions.neighborsDumpLine, iOptions.disconnectedDumpLine},
        true, makeFaceGrids, makeCavityGrid, oBodyFromCavityVolume, oBodyFromNeighbors, oDisconnectedBody);
  }

  static long CreateSSVGFromFaceList(Owner& self, const GridStageOptions& iOptions, ZelSoftwareConfiguration* iConfig,
                                     ZelTopData* iTopData, const ZelListPtrZelFace& iFaces,
                                     std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& oSSVG, const char* iName) {
    // The slot is cleared first because an empty list returns 1 without reaching the callback.
    // Without the reset, a grid from an earlier run would remain and be taken for this list's
    // grid.
    oSSVG.reset();
    return ZelConverterStages::FaceListToStructure<Owner>(
        Members(self), iOptions.stem, "CreateSSVGFromFaceList", iConfig, iTopData, iFaces, iName,
        [&](ZelPolyBody* iFacesPolyBody, HRESULT& ioStatus) {
          // The callback also runs after a failed conversion, with a null body, so the status must
          // be tested before the import.
          if (ZelSucceeded(ioStatus))
            oSSVG = SF::PolyBodyHelpersGrid::ImportPolyBodyToSDF(iFacesPolyBody, self._threadPool);
          // The slot was cleared at the start, so null here means that the conversion or the
          // import failed. Either way the status becomes E_FAIL, replacing any more specific code.
          if (!oSSVG) ioStatus = E_FAIL;
        });
  }

  static long BuildDAGWithReferences(Owner& self, const GridStageOptions& iOptions, ZelNoxProgressBar* iProgressBar,
                                     const std::string& iFullExpression, std::shared_ptr<SF::SFDagNode> iSurfaceDag,
                                     const ZelMathBox& iBox,
                                     std::shared_ptr<SF::SFDagNode>& oDagWithPoly) {
    static constexpr const char* kFn = "BuildDAGWithReferences";
    const char* const kStem = iOptions.stem;
    // KeyedSources holds pointers to these strings, not copies, so the keys need to be named
    // objects that outlive the lists built below; temporaries would not do.
    static const std::string kCavityKey = "#BPH.Cavity";
    static const std::string kOpenFacesKey = "#BPH.OpenFaces";
    static const std::string kStitchingFacesKey = "#BPH.StitchingFaces";
    const std::string& folder = Switches::DumpFolder();
    // The graph is captured by reference, so each call dumps its current state, first as parsed
    // and later with its references replaced. Without a dump folder this does nothing and returns
    // S_OK.
    auto dumpGraph = [&](int iLine) {
      return ZelConverterStages::DumpGraph(folder, kFn, kStem, iLine, oDagWithPoly, "oDagWithPoly");
    };

    lattice::helpers::DebugChrono chrono(std::string(kStem) + "::BuildDAGWithReferences",
                                         "Build DAG and retrieve reference nodes");
    ZelSoftwareConfiguration* config = self._topData ? self._topData->GetSoftwareConfiguration() : nullptr;
    if (!config || !self._factory) return E_FAIL;
    if (!self._scalarGrid) {
      ZelDiag::NullPtr(kFn, kStem, __LINE__, "_scalarGrid");
      return E_FAIL;
    }
    const ZelTolerance& tolerance = self._factory->GetTolerance();

    HRESULT status = S_OK;
    ZelImplicitResolverGrid* resolver = nullptr;
    // The surface graph is moved in so that ParseFullExpression can release it once the reference
    // frame is known. The callback gives the resolver the owner's thread pool before the parse,
    // when the resolver may already need it. On success the resolver pointer is not null, and the
    // owner keeps the object alive.
    const HRESULT parsed = ZelConverterStages::ParseFullExpression<Owner>(
        GraphMembersOf(self), kStem, config, tolerance, std::move(iSurfaceDag), *self._scalarGrid, iBox, iFullExpression,
        [&](ZelImplicitResolverGrid& ioResolver) { ioResolver._threadPool = self._threadPool; }, resolver,
        oDagWithPoly);
    if (ZelFailed(parsed)) return parsed;

    // Takes over the grid-to-node table that the resolver holds after the parse. This must come
    // before buildSource, which passes the owner's table on to each source it builds.
    std::swap(self._ssvgToNode, resolver->_ssvgNodes);

    HRESULT dumpHr = dumpGraph(__LINE__);
    if (ZelFailed(dumpHr)) return dumpHr;

    std::vector<std::shared_ptr<SF::SFDagNode>> barGraphNodes, referenceNodes;
    // Without a stitching or open-face grid both lists stay empty, which leads to the cavity-only
    // path below.
    if (self.HasFaceListStructures()) {
      barGraphNodes = SFDagQuery(oDagWithPoly, SFIsBarGraphByType(), 0, nullptr);
      referenceNodes = SFDagQuery(oDagWithPoly, ZelConverterStages::IsFaceGroupReference, 0, nullptr);
    }
    // A bar-graph node weighs four times a reference node in the progress bar. With three
    // references and one bar graph the divisor is 3 + 4 = 7 and a unit is about 14.3, so the three
    // sources end at 3 units and the lattice step at 7 units, or 100. An empty graph takes 100 to
    // avoid dividing by zero.
    const size_t divisor = referenceNodes.size() + 4 * barGraphNodes.size();
    const double unit = divisor > 0 ? 100.0 / static_cast<double>(divisor) : 100.0;

    // Source of a distance grid: registered under its key, nothing on an empty grid.
    auto buildSource = [&](const std::shared_ptr<qeo::geometry::SemiSparseVoxelGrid>& iGrid, const std::string& iKey,
                           int iLine, std::shared_ptr<SF::ResourceToSF>& oSource) -> HRESULT {
      // Clearing the result first means that a missing grid yields a null source with S_OK, which
      // addOverload and the node update then receive as "no source".
      oSource.reset();
      if (!iGrid) return S_OK;
      SF::PolyBodyToSFGrid* raw = nullptr;
      const HRESULT hr = SF::PolyBodyHelpersGrid::BuildPolyBodyToSFGrid(
          *self._scalarGrid, iGrid, tolerance, raw, self._ssvgToNode, SF::ZelQxSFDiscretizationAccuracyLevel2);
      // The raw pointer is given an owner before the status is checked, so a source returned along
      // with a failure code is still freed when RaiseError throws.
      std::shared_ptr<SF::PolyBodyToSFGrid> source(raw);
      if (ZelFailed(hr) || !source) {
        // A success code without a source counts as a failure and is printed as E_FAIL. RaiseError
        // does not return, so callers of buildSource only ever see codes that are not failures.
        ZelDiag::Failed(kFn, kStem, iLine, ZelFailed(hr) ? hr : E_FAIL);
        std::cout << std::flush;
        ZelConverterStages::RaiseError(self._pendingError, "CONCAT_ERROR_ID(9308)", kStem, iLine);
      }
      source->SetExpressionId(iKey);
      self.AppendWarnings(source->GetWarningList());
      oSource = source;
      return hr;
    };
    auto addOverload = [&](const std::string& iKey, const std::shared_ptr<SF::ResourceToSF>& iSource, int iLine) {
      return ZelConverterStages::AddOverload(*resolver, iKey, iSource, kFn, kStem, iLine);
    };
    // Both referenceNodes and status are captured by reference: the cavity-only path refills the
    // list before calling this, and a failure comes back through status instead of a return value.
    auto updateNodes = [&](const ZelConverterStages::KeyedSources& iSources, int iLine) {
      ZelConverterStages::UpdateReferenceNodes(referenceNodes, iSources, oDagWithPoly, status, self._pendingError, kFn,
                                               kStem, iLine);
    };

    std::shared_ptr<SF::ResourceToSF> cavitySource;
    // Chooses the path. With no reference node and two bar graphs, for example, the face-group
    // path is taken only if barGraphsSelectFaceGroups is set; otherwise the cavity-only path
    // returns before any bar-graph scalars are computed.
    const bool faceGroupNodes =
        !referenceNodes.empty() || (iOptions.barGraphsSelectFaceGroups && !barGraphNodes.empty());
    // The query is repeated inside this branch because the first one was skipped if the owner has
    // no face-list grid, and the graph may still refer to the cavity.
    if (!(self.HasFaceListStructures() && faceGroupNodes)) {
      // Cavity only.
      referenceNodes = SFDagQuery(oDagWithPoly, ZelConverterStages::IsFaceGroupReference, 0, nullptr);
      chrono.Reset("PolyBodyHelpers::BuildPolyBodyToSF cavityToSF");
      // The result can be ignored: a failure has already thrown, and a missing grid just leaves
      // cavitySource null.
      buildSource(self._pCavitySSVG, kCavityKey, __LINE__, cavitySource);
      HRESULT hr = addOverload(kCavityKey, cavitySource, __LINE__);
      if (ZelFailed(hr)) return hr;
      chrono.StackAndReset("SFDagUpdate on PolyBodyToSF");
      updateNodes({{&kCavityKey, cavitySource}}, __LINE__);
      if (iProgressBar) iProgressBar->SetProgress(unit, 100.0, true, nullptr);
      dumpHr = dumpGraph(__LINE__);
      if (ZelFailed(dumpHr)) return dumpHr;
      return status;
    }

    // Face groups.
    chrono.Reset("PolyBodyHelpers::BuildPolyBodyToSF cavityToSF");
    // The guard keeps the previous status when there is no grid. The three sources are built and
    // registered one after another, and the graph is left untouched until all of them exist.
    if (self._pCavitySSVG) status = buildSource(self._pCavitySSVG, kCavityKey, __LINE__, cavitySource);
    if (iProgressBar) iProgressBar->SetProgress(unit, 100.0, true, nullptr);
    HRESULT hr = addOverload(kCavityKey, cavitySource, __LINE__);
    if (ZelFailed(hr)) return hr;

    chrono.StackAndReset("PolyBodyHelpers::BuildPolyBodyToSF stichingFacesToSF");
    std::shared_ptr<SF::ResourceToSF> stitchingSource;
    if (self._pStitchingFacesSSVG)
      status = buildSource(self._pStitchingFacesSSVG, kStitchingFacesKey, __LINE__, stitchingSource);
    if (iProgressBar) iProgressBar->SetProgress(2.0 * unit, 100.0, true, nullptr);
    hr = addOverload(kStitchingFacesKey, stitchingSource, __LINE__);
    if (ZelFailed(hr)) return hr;

    chrono.StackAndReset("PolyBodyHelpers::BuildPolyBodyToSF openFacesToSF");
    std::shared_ptr<SF::ResourceToSF> openSource;
    if (self._pOpenFacesSSVG) status = buildSource(self._pOpenFacesSSVG, kOpenFacesKey, __LINE__, openSource);
    if (iProgressBar) iProgressBar->SetProgress(3.0 * unit, 100.0, true, nullptr);
    hr = addOverload(kOpenFacesKey, openSource, __LINE__);
    if (ZelFailed(hr)) return hr;

    if (iOptions.dumpGrids && !folder.empty()) {
      static const char* const kNames[] = {"cavitySSVG", "stichingFacesSSVG", "openFacesSSVG"};
      int position = 0;
      for (const auto& entry : self._ssvgToNode) {
        // The limit keeps the index inside kNames. An entry with a null grid is not dumped but
        // still uses up its name.
        if (position >= 3) break;
        if (entry.first)
          ZelConverterStages::DumpSSVG(folder, kFn, kStem, __LINE__, *entry.first, *self._scalarGrid, kNames[position]);
        ++position;
      }
    }

    chrono.StackAndReset("SFDagUpdate on PolyBodyToSF");
    // All three sources go into a single pass, so each reference node is matched against every
    // key, whichever face group it names.
    updateNodes({{&kCavityKey, cavitySource}, {&kStitchingFacesKey, stitchingSource}, {&kOpenFacesKey, openSource}},
                __LINE__);
    dumpHr = dumpGraph(__LINE__);
    if (ZelFailed(dumpHr)) return dumpHr;

    chrono.Reset("ComputeScalars Lattice NB");
    // The lattices use the render box and the owner's step even in progressive mode, where the
    // model context made by the parse is built on the reference frame instead.
    SF::SFModelContext latticeContext(iBox, self._discretizationStep, tolerance, self._requestedAccuracyLevel);
    latticeContext.SetSFSWContext(self.GetContext());
    // The bar-graph nodes were collected before the references were replaced; the shared pointers
    // in the list keep them valid even if the update changed the root. With no such node the
    // incoming status is returned unchanged.
    status = ZelConverterStages::ComputeBarGraphScalars(
        barGraphNodes, latticeContext, status,
        [&](const std::vector<const char*>& iWarnings) { self.AppendWarnings(iWarnings); }, self._pendingError, kFn,
        kStem, __LINE__);
    if (iProgressBar) iProgressBar->SetProgress(7.0 * unit, 100.0, true, nullptr);
    return status;
  }

  static long RenderGrid(Owner& self, const GridStageOptions& iOptions, std::shared_ptr<SF::SFDagNode>& ioDag,
                         bool iHasFaceGroups) {
    static constexpr const char* kFn = "RenderGrid";
    const char* const kStem = iOptions.stem;
    // Progressive mode renders nothing here: the stage reports success and leaves the scalar grid
    // as it was.
    if (Switches::ProgressiveMode()) return 0;
    if (!self._factory || !self._scalarGrid) return E_FAIL;
    const ZelTolerance& tolerance = self._factory->GetTolerance();
    QxScalarFieldsContext context(self.GetContext());
    context.SetGeometryOptions(SF::SFGeometryOptionsOfRender(iHasFaceGroups));
    SF::SFDagEvaluatorGrid evaluator(context);
    // Hands the table filled during the graph stage to the evaluator, which must have it before
    // PrepareDAGForRendering. The owner is left with what the new evaluator held, so the graph
    // stage has to run again before another render can count on those entries.
    std::swap(self._ssvgToNode, evaluator.GetSSVGToNode());

    // A graph whose resources cannot be made ready would render a wrong field.
    HRESULT status = evaluator.PrepareDAGForRendering(self._modelContext, *self._scalarGrid, ioDag, tolerance);
    if (ZelFailed(status)) {
      ZelDiag::Failed(kFn, kStem, __LINE__, status);
      std::cout << std::flush;
      ZelConverterStages::RaiseError(self._pendingError, "CONCAT_ERROR_ID(9309)", kStem, __LINE__);
    }
    status = evaluator.Render(*self._scalarGrid, ioDag, tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr);
    if (ZelFailed(status)) {
      ZelDiag::Failed(kFn, kStem, __LINE__, status);
      std::cout << std::flush;
      ZelConverterStages::RaiseError(self._pendingError, "CONCAT_ERROR_ID(9309)", kStem, __LINE__);
    }
    const std::string& folder = Switches::DumpFolder();
    if (!folder.empty()) {
      // The cast yields null when the owner's grid is of another type, and a semi-sparse grid may
      // have no voxels; in both cases the voxel dump is skipped.
      if (iOptions.dumpGrids)
        if (auto* ssvg = dynamic_cast<SF::ScalarGridSSVG*>(self._scalarGrid.get()); ssvg && ssvg->GetVoxels())
          ZelConverterStages::DumpSSVG(folder, kFn, kStem, __LINE__, *ssvg->GetVoxels(), *self._scalarGrid, "gridSSVG");
      // With a dump folder set, a failed graph export fails the whole stage, although the field
      // has already been rendered.
      const HRESULT dumpHr = ZelConverterStages::DumpGraph(folder, kFn, kStem, __LINE__, ioDag, "iDagwithpoly");
      if (ZelFailed(dumpHr)) return dumpHr;
    }
    return status;
  }

  // The owner's grids of its face lists and cavity: whether the face lists have one, and
  // their release (the thread pool and the node table too at the owner's end).
  static bool HasFaceListStructures(const Owner& self) {
    return self._pStitchingFacesSSVG != nullptr || self._pOpenFacesSSVG != nullptr;
  }
  // Afterwards the check above gives false and the graph stage finds no grid to build a source
  // from, so the partition must run again first. A grid that is also held elsewhere lives on,
  // since only the owner's shares are dropped.
  static void ReleaseGeometryStructures(Owner& self) {
    self._pCavitySSVG.reset();
    self._pStitchingFacesSSVG.reset();
    self._pOpenFacesSSVG.reset();
  }
  static void Destroy(Owner& self) {
    ReleaseGeometryStructures(self);
    self._threadPool.reset();
    self._ssvgToNode.clear();
  }
};
