#pragma once
// The stages of the converter on bounding-volume trees and dense grids, written once for
// the converter and for its scalar-evaluator twin. Owner is the class whose members the
// stages use (it names ZelVRepConverterStages a friend); VRepStageOptions carries what
// differs between them.
#include <iostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "ResourceToSF.h"
#include "SFModelContext.h"
#include "SFDagEvaluator.h"
#include "SFDagFromExpression.h"
#include "SFDagQuery.h"
#include "ScalarGridFloatVec.h"
#include "Zel3DPointSetKDTree.h"
#include "ZelBVHTree.h"
#include "ZelConverterStageSupport.h"
#include "ZelConverterStages.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelImplicitResolver.h"
#include "ZelNoxProgressBar.h"
#include "ZelTopData.h"

struct VRepStageOptions {
  const char* stem;  // source stem of the owner: console lines, dumps, thrown errors
  // Line texts of the partition's body dumps.
  ZelConverterStages::PartitionDumpLines dumpLines;
};

template <class Owner>
struct ZelVRepConverterStages {
  using Switches = ZelConverterStages::Switches<Owner>;

  static ZelConverterStages::StageMembers Members(Owner& self) {
    return {self._factory, self._inputBody,      self._volume,    self._implicitSurface,
            self._topData, self._stitchingFaces, self._openFaces, self._pendingError};
  }
  static double Resolution(Owner& self) {
    return self._factory ? self._factory->GetTolerance().GetResolution() : 0.001;
  }

  static ZelConverterStages::GraphMembers GraphMembersOf(Owner& self) {
    return {self._discretizationStep, self._halfCharacteristicLength, self._isoValue,        self._referenceGrid,
            self._resourceResolver,   self._modelContext,             self._implicitSurface, self._pendingError,
            self.GetContext()};
  }

  static long InitBoxAndGrid(Owner& self, const VRepStageOptions& iOptions, ZelMathBox& oBox,
                             double& oCharacteristicLength, std::shared_ptr<SF::SFDagNode>& oSurfaceDag) {
    const ZelConverterStages::BoxMembers members = {self._volume,
                                                    self._halfCharacteristicLength,
                                                    self._discretizationStep,
                                                    self._requestedAccuracyLevel,
                                                    self._effectiveAccuracyLevel,
                                                    self._settings,
                                                    self._scalarGrid};
    return ZelConverterStages::InitBoxAndGrid<Owner, SF::ScalarGridFloatVec>(
        members, iOptions.stem,
        [&](const ZelMathBox& iBox, std::shared_ptr<SF::SFDagNode>& oDag) {
          return self.ComputeAppropriateVoxelSize(iBox, oDag);
        },
        [&](const char* iId) { self.AppendWarning(iId); },
        [&](SF::ScalarGrid& ioGrid) { return SF::PolyBodyHelpers::ResizeGridScalarField(ioGrid); }, oBox,
        oCharacteristicLength, oSurfaceDag);
  }

  static long BuildVolumePartitionGeometryStructures(Owner& self, const VRepStageOptions& iOptions,
                                                     ZelBody*& oBodyFromCavityVolume, ZelBody*& oBodyFromNeighbors,
                                                     ZelBody*& oDisconnectedBody) {
    const char* const kStem = iOptions.stem;
    auto makeFaceTrees = [&](ZelSoftwareConfiguration* iConfig, ZelTopData* iLocalTopData) {
      HRESULT hr = static_cast<HRESULT>(self.CreatePolyBodyBVHFromFaceList(
          iConfig, iLocalTopData, self._stitchingFaces, self._pStitchingFacesBVHTree, "StitchingFaces"));
      if (ZelSucceeded(hr))
        hr = static_cast<HRESULT>(self.CreatePolyBodyBVHFromFaceList(iConfig, iLocalTopData, self._openFaces,
                                                                     self._pOpenFacesBVHTree, "OpenFaces"));
      return hr;
    };
    auto makeCavityTree = [&](ZelPolyBody* iCavity, HRESULT) -> HRESULT {
      static constexpr const char* kFn = "BuildVolumePartitionGeometryStructures";
      ZelBVHTree* cavityTree = nullptr;
      const HRESULT hr = SF::PolyBodyHelpers::PolyBody2BVHTree(iCavity, cavityTree, Resolution(self));
      self._pCavityBVHTree.reset(cavityTree);
      if (ZelFailed(hr)) {
        ZelDiag::Failed(kFn, kStem, __LINE__, hr);
        return hr;
      }
      if (!self._pCavityBVHTree) {
        ZelDiag::NullPtr(kFn, kStem, __LINE__, "_pCavityBVHTree");
        return E_FAIL;
      }
      return hr;
    };
    // The alternative contact blend needs no face-group trees.
    const bool faceGroupsWanted =
        self._settings.GetContactBlendMode() != ZelImplicitBuildOperatorsSettings::ContactBlendAlternative;
    return ZelConverterStages::PartitionVolume<Owner>(Members(self), kStem, iOptions.dumpLines, faceGroupsWanted,
                                                      makeFaceTrees, makeCavityTree, oBodyFromCavityVolume,
                                                      oBodyFromNeighbors, oDisconnectedBody);
  }

  static long CreatePolyBodyBVHFromFaceList(Owner& self, const VRepStageOptions& iOptions,
                                            ZelSoftwareConfiguration* iConfig, ZelTopData* iTopData,
                                            const ZelListPtrZelFace& iFaces, std::unique_ptr<ZelBVHTree>& oTree,
                                            const char* iName) {
    oTree.reset();
    return ZelConverterStages::FaceListToStructure<Owner>(
        Members(self), iOptions.stem, "CreatePolyBodyBVHFromFaceList", iConfig, iTopData, iFaces, iName,
        [&](ZelPolyBody* iFacesPolyBody, HRESULT& ioStatus) {
          if (ZelSucceeded(ioStatus)) {
            ZelBVHTree* tree = nullptr;
            ioStatus = SF::PolyBodyHelpers::PolyBody2BVHTree(iFacesPolyBody, tree, Resolution(self));
            oTree.reset(tree);
          }
        });
  }

  static long BuildDAGWithReferences(Owner& self, const VRepStageOptions& iOptions, ZelNoxProgressBar* iProgressBar,
                                     const std::string& iFullExpression, std::shared_ptr<SF::SFDagNode> iSurfaceDag,
                                     const ZelMathBox& iBox,
                                     std::shared_ptr<SF::SFDagNode>& oDagWithPoly) {
    static constexpr const char* kFn = "BuildDAGWithReferences";
    const char* const kStem = iOptions.stem;
    static const std::string kCavityKey = "#BPH.Cavity";
    static const std::string kStitchingFacesKey = "#BPH.StitchingFaces";
    static const std::string kOpenFacesKey = "#BPH.OpenFaces";
    const std::string& folder = Switches::DumpFolder();
    auto dumpGraph = [&](int iLine) {
      return ZelConverterStages::DumpGraph(folder, kFn, kStem, iLine, oDagWithPoly, "oDagWithPoly");
    };

    lattice::helpers::DebugChrono chrono(std::string(kStem) + "::BuildDAGWithReferences",
                                         "Build DAG and retrieve reference nodes");
    ZelSoftwareConfiguration* config = self._topData ? self._topData->GetSoftwareConfiguration() : nullptr;
    if (!config || !self._factory) return E_FAIL;
    auto* grid = dynamic_cast<SF::ScalarGridFloatVec*>(self._scalarGrid.get());
    if (!grid) {
      ZelDiag::NullPtr(kFn, kStem, __LINE__, "_scalarGrid");
      return E_FAIL;
    }
    const ZelTolerance& tolerance = self._factory->GetTolerance();

    HRESULT status = S_OK;
    ZelImplicitResolver* resolver = nullptr;
    const HRESULT parsed = ZelConverterStages::ParseFullExpression<Owner>(
        GraphMembersOf(self), kStem, config, tolerance, std::move(iSurfaceDag), *grid, iBox, iFullExpression, [](ZelImplicitResolver&) {}, resolver,
        oDagWithPoly);
    if (ZelFailed(parsed)) return parsed;

    HRESULT dumpHr = dumpGraph(__LINE__);
    if (ZelFailed(dumpHr)) return dumpHr;

    std::vector<std::shared_ptr<SF::SFDagNode>> barGraphNodes, referenceNodes;
    if (self.HasFaceListStructures()) {
      barGraphNodes = SFDagQuery(oDagWithPoly, SFIsBarGraphByType(), 0, nullptr);
      referenceNodes = SFDagQuery(oDagWithPoly, ZelConverterStages::IsFaceGroupReference, 0, nullptr);
    }
    const size_t divisor = referenceNodes.size() + 4 * barGraphNodes.size();
    const double unit = divisor > 0 ? 100.0 / static_cast<double>(divisor) : 100.0;

    // Source of a tree sampled on the grid (through the point tree when given).
    auto buildSource = [&](const ZelBVHTree* iTree, const Zel3DPointSetKDTree* iPointTree, const std::string& iKey,
                           int iLine, std::shared_ptr<SF::ResourceToSF>& oSource) -> HRESULT {
      oSource.reset();
      SF::PolyBodyToSF* raw = nullptr;
      const HRESULT hr =
          iPointTree ? SF::PolyBodyHelpers::BuildPolyBodyToSF(*grid, iPointTree, iTree, tolerance, raw,
                                                              SF::ZelQxSFDiscretizationAccuracyLevel2)
                     : SF::PolyBodyHelpers::BuildPolyBodyToSF(grid->GetNx(), grid->GetNy(), grid->GetNz(),
                                                              grid->GetStep(), grid->GetOrigin(), iTree, tolerance, raw,
                                                              SF::ZelQxSFDiscretizationAccuracyLevel2);
      std::shared_ptr<SF::PolyBodyToSF> source(raw);
      if (ZelFailed(hr) || !source) {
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
    auto updateNodes = [&](const ZelConverterStages::KeyedSources& iSources, int iLine) {
      ZelConverterStages::UpdateReferenceNodes(referenceNodes, iSources, oDagWithPoly, status, self._pendingError, kFn,
                                               kStem, iLine);
    };

    std::shared_ptr<SF::ResourceToSF> cavitySource;
    if (!self.HasFaceListStructures() || referenceNodes.empty()) {
      // Cavity only: the tree is sampled on the grid's own lattice.
      referenceNodes = SFDagQuery(oDagWithPoly, ZelConverterStages::IsFaceGroupReference, 0, nullptr);
      chrono.Reset("PolyBodyHelpers::BuildPolyBodyToSF cavityToSF");
      status = buildSource(self._pCavityBVHTree.get(), nullptr, kCavityKey, __LINE__, cavitySource);
      HRESULT hr = addOverload(kCavityKey, cavitySource, __LINE__);
      if (ZelFailed(hr)) return hr;
      chrono.StackAndReset("SFDagUpdate on PolyBodyToSF");
      updateNodes({{&kCavityKey, cavitySource}}, __LINE__);
      if (iProgressBar) iProgressBar->SetProgress(unit, 100.0, true, nullptr);
      dumpHr = dumpGraph(__LINE__);
      if (ZelFailed(dumpHr)) return dumpHr;
      return status;
    }

    // Face groups: one point tree of the grid serves the three sources.
    ZelMathPoint* points = nullptr;
    Zel3DPointSetKDTree* rawPointTree = nullptr;
    HRESULT hr = SF::PolyBodyHelpers::Grid2KDTree(*grid, points, rawPointTree);
    std::unique_ptr<Zel3DPointSetKDTree> pointTree(rawPointTree);
    std::unique_ptr<ZelMathPoint[]> pointArray(points);
    if (ZelFailed(hr)) {
      ZelDiag::Failed(kFn, kStem, __LINE__, hr);
      std::cout << std::flush;
      ZelConverterStages::RaiseError(self._pendingError, "CONCAT_ERROR_ID(9308)", kStem, __LINE__);
    }

    chrono.Reset("PolyBodyHelpers::BuildPolyBodyToSF cavityToSF");
    if (pointTree)
      status = buildSource(self._pCavityBVHTree.get(), pointTree.get(), kCavityKey, __LINE__, cavitySource);
    if (iProgressBar) iProgressBar->SetProgress(unit, 100.0, true, nullptr);
    hr = addOverload(kCavityKey, cavitySource, __LINE__);
    if (ZelFailed(hr)) return hr;

    chrono.StackAndReset("PolyBodyHelpers::BuildPolyBodyToSF stichingFacesToSF");
    std::shared_ptr<SF::ResourceToSF> stitchingSource;
    if (self._pStitchingFacesBVHTree && pointTree)
      status = buildSource(self._pStitchingFacesBVHTree.get(), pointTree.get(), kStitchingFacesKey, __LINE__,
                           stitchingSource);
    if (iProgressBar) iProgressBar->SetProgress(2.0 * unit, 100.0, true, nullptr);
    hr = addOverload(kStitchingFacesKey, stitchingSource, __LINE__);
    if (ZelFailed(hr)) return hr;

    chrono.StackAndReset("PolyBodyHelpers::BuildPolyBodyToSF openFacesToSF");
    std::shared_ptr<SF::ResourceToSF> openSource;
    if (self._pOpenFacesBVHTree && pointTree)
      status = buildSource(self._pOpenFacesBVHTree.get(), pointTree.get(), kOpenFacesKey, __LINE__, openSource);
    if (iProgressBar) iProgressBar->SetProgress(3.0 * unit, 100.0, true, nullptr);
    hr = addOverload(kOpenFacesKey, openSource, __LINE__);
    if (ZelFailed(hr)) return hr;

    chrono.StackAndReset("SFDagUpdate on PolyBodyToSF");
    pointTree.reset();
    pointArray.reset();
    updateNodes({{&kCavityKey, cavitySource}, {&kStitchingFacesKey, stitchingSource}, {&kOpenFacesKey, openSource}},
                __LINE__);
    dumpHr = dumpGraph(__LINE__);
    if (ZelFailed(dumpHr)) return dumpHr;

    chrono.Reset("ComputeScalars Lattice NB");
    SF::SFModelContext latticeContext(iBox, self._discretizationStep, tolerance, self._requestedAccuracyLevel);
    latticeContext.SetSFSWContext(self.GetContext());
    status = ZelConverterStages::ComputeBarGraphScalars(
        barGraphNodes, latticeContext, status,
        [&](const std::vector<const char*>& iWarnings) { self.AppendWarnings(iWarnings); }, self._pendingError, kFn,
        kStem, __LINE__);
    if (iProgressBar) iProgressBar->SetProgress(7.0 * unit, 100.0, true, nullptr);
    return status;
  }

  static long RenderGrid(Owner& self, const VRepStageOptions& iOptions, std::shared_ptr<SF::SFDagNode>& ioDag,
                         bool iHasFaceGroups) {
    static constexpr const char* kFn = "RenderGrid";
    const char* const kStem = iOptions.stem;
    if (Switches::ProgressiveMode()) return 0;
    auto* grid = dynamic_cast<SF::ScalarGridFloatVec*>(self._scalarGrid.get());
    if (!self._factory || !grid) return E_FAIL;
    const ZelTolerance& tolerance = self._factory->GetTolerance();
    QxScalarFieldsContext context(self.GetContext());
    context.SetGeometryOptions(SF::SFGeometryOptionsOfRender(iHasFaceGroups));
    SF::SFDagEvaluator evaluator(context);

    // A graph whose resources cannot be made ready would render a wrong field.
    HRESULT status = evaluator.PrepareDAGForRendering(self._modelContext, *grid, ioDag, tolerance);
    if (ZelFailed(status)) {
      ZelDiag::Failed(kFn, kStem, __LINE__, status);
      std::cout << std::flush;
      ZelConverterStages::RaiseError(self._pendingError, "CONCAT_ERROR_ID(9309)", kStem, __LINE__);
    }
    status = evaluator.Render(*grid, ioDag, tolerance, SF::ZelQxSFDiscretizationAccuracyLevel2, nullptr);
    if (ZelFailed(status)) {
      ZelDiag::Failed(kFn, kStem, __LINE__, status);
      std::cout << std::flush;
      ZelConverterStages::RaiseError(self._pendingError, "CONCAT_ERROR_ID(9309)", kStem, __LINE__);
    }
    const std::string& folder = Switches::DumpFolder();
    if (!folder.empty()) {
      ZelConverterStages::DumpDenseGrid(folder, kFn, kStem, __LINE__, *grid, "gridFloatVec");
      const HRESULT dumpHr = ZelConverterStages::DumpGraph(folder, kFn, kStem, __LINE__, ioDag, "iDagwithpoly");
      if (ZelFailed(dumpHr)) return dumpHr;
    }
    return status;
  }
};
