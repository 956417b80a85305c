#pragma once
// The stages both shell builders share: preparation of the volume, grid, resolver and
// parse, cavity source, rendering, iso-surface, components, import and journal. Each
// stage prints the builder's lines (its source stem) and answers a status; where the
// TPMS shell builder raises an error, the stage names it in Raise() and the builder
// throws it (the singularity builder returns the status instead).
#include <memory>
#include <string>
#include <vector>

#include "DebugChrono.h"
#include "LatticeHelpers.h"
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "SFDagNode.h"
#include "SFModelContext.h"
#include "ScalarGridFloatVec.h"
#include "ZelBVHTree.h"
#include "ZelDiagnostics.h"
#include "ZelLists.h"
#include "ZelMathBox.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"
#include "ZelPolyBody.h"
#include "ZelPolyMeshImpl.h"
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;
class ZelVolume;
class ZelGeoImplicitSurface;
class ZelImplicitResolver;
class ZelNoxProgressBar;
class ZelSoftwareConfiguration;
class ZelTolerance;

class ZelShellBuilderRun {
 public:
  enum class Kind { Shell, Singularity };

  struct PolyRelease {
    void operator()(ZelPolyBody* iBody) const {
      if (iBody) iBody->Release();
    }
  };
  using PolyBodyHolder = std::unique_ptr<ZelPolyBody, PolyRelease>;
  struct JournalRelease {
    void operator()(ZelNoxJournalList* iJournal) const {
      if (iJournal) iJournal->Release();
    }
  };
  using JournalHolder = std::unique_ptr<ZelNoxJournalList, JournalRelease>;
  struct ImporterRelease {
    void operator()(ZelPQxPolyBodyImporter* iImporter) const {
      if (iImporter) iImporter->Release();
    }
  };
  using ImporterHolder = std::unique_ptr<ZelPQxPolyBodyImporter, ImporterRelease>;

  // The inputs every builder's run needs: S_OK, or E_INVALIDARG after the line of the
  // first missing one (factory, body, volume, implicit surface) naming "Run" at iStem.
  static HRESULT CheckInputs(const char* iStem, const ZelGeoFactory* iFactory, const ZelBody* iBody,
                             const ZelVolume* iVolume, const ZelGeoImplicitSurface* iSurface);

  ZelShellBuilderRun(Kind iKind, const char* iStem, const std::string& iDumpFolder, ZelGeoFactory* iFactory,
                     ZelBody* iBody, ZelVolume* iVolume, ZelGeoImplicitSurface* iSurface, ZelTopData* iTopData,
                     ZelNoxProgressBar* iProgress, lattice::helpers::DebugChrono& ioChrono);
  ZelShellBuilderRun(const ZelShellBuilderRun&) = delete;
  ZelShellBuilderRun& operator=(const ZelShellBuilderRun&) = delete;
  ~ZelShellBuilderRun();

  // The error the TPMS shell builder raises for the last failed stage (null: return
  // the status).
  const char* Raise() const { return _raise; }

  // Volume preparation. iMaxNeighbors > 0 limits the neighbour volumes to one (shell).
  HRESULT Prepare(int iMaxNeighbors);
  // The volume box and its characteristic length.
  void TakeVolumeBox();
  // Grid on the box inflated by iStep, its values and its implicit-box text.
  HRESULT BuildGrid(double iStep);
  // Grid description, resolver and the graph of iText with it (mode 1); oDag empty when
  // the text does not parse (the caller reports it).
  void Parse(const std::string& iText, bool iCopyFieldByField, std::shared_ptr<SF::SFDagNode>& oDag);
  // The cavity's source on the render grid (null first).
  HRESULT BuildCavitySource(std::shared_ptr<SF::SFDagNode>& oSource);
  // Puts ioSource in place of every node of iNodes keyed "#BPH.Cavity".
  HRESULT SubstituteCavity(std::shared_ptr<SF::SFDagNode>& ioDag, const std::vector<std::shared_ptr<SF::SFDagNode>>& iNodes,
                           const std::shared_ptr<SF::SFDagNode>& iSource);
  // Prepares iField for rendering (the evaluator on iContext) and renders it on the
  // grid: the preparation's status; oRender the rendering's (not run after a failed
  // preparation).
  HRESULT Render(const SF::SFModelContext& iModelContext, const SF::SFSWContext& iContext,
                 const std::shared_ptr<SF::SFDagNode>& iField, HRESULT& oRender);
  // Iso-surface of the rendered grid into the raw mesh.
  HRESULT Mesh();
  // Decimation within iTolerance (bar collapses checked against 2 iStep).
  HRESULT Decimate(double iTolerance, double iStep);
  // 1 - (V - E + T) / 2 of the raw mesh.
  int Genus();
  // The largest iCount components of the raw iso-surface.
  HRESULT Components(int iCount, nox::SharedPtr<ZelPolyBody>& oComponents);
  // Imports iComponents; oBody null first. The importer stays for the journal.
  HRESULT Import(ZelPolyBody* iComponents, ZelBody*& oBody);
  // Test hook: the next iCount imports fail (E_FAIL) without importing.
  static void SetFailingImportsForTest(int iCount);
  // Origin list of the journal: shared faces, then exclusive faces.
  ZelListPtrZelFace OriginFaces() const;
  // The face (and with iEdges the edge) of the import reported as created.
  void ReportImport(ZelPolyBody& iComponents, bool iEdges);

  // Dumps (nothing without a dump folder or an object).
  void DumpBody(const ZelBody* iBody, int iLine, const std::string& iLabel) const;
  void DumpPolyBody(const ZelPolyBody* iBody, int iLine, const std::string& iLabel, bool iNotice) const;
  // The graph as GraphViz text under iName.gv; the export's status.
  HRESULT DumpGraph(const std::shared_ptr<SF::SFDagNode>& iDag, int iLine, const char* iName, bool iNotice) const;
  void DumpGrid(int iLine) const;

  // Console lines of the builder (function "Run", the builder's stem).
  void Null(int iLine, const char* iExpr) const;
  void Failed(int iLine, HRESULT iCode) const;
  void Line(int iLine, const std::string& iText) const;
  void Info(int iLine, const std::string& iText) const;
  // A missing object: its null line, then (shell) the failed line and the error to raise.
  HRESULT Missing(int iLine, const char* iExpr, HRESULT iCode, const char* iRaise);
  // A failed call: its failed line and (shell) the error to raise.
  HRESULT FailedCall(int iLine, HRESULT iCode, const char* iRaise);
  void SetProgress(double iMark, bool iFlag = true) const;

  const Kind kind;
  const char* const stem;
  const std::string dumpFolder;
  ZelGeoFactory* const factory;
  ZelBody* const body;
  ZelVolume* const volume;
  ZelGeoImplicitSurface* const surface;
  ZelTopData* const topData;
  ZelNoxProgressBar* const progress;
  lattice::helpers::DebugChrono& chrono;

  ZelSoftwareConfiguration* swConfig = nullptr;
  const ZelTolerance* tolerance = nullptr;
  JournalHolder localJournal;
  std::unique_ptr<ZelTopData> topDataWithJournal, topDataWithoutJournal;
  nox::SharedPtr<ZelPolyBody> rawIsoSurfaceAsPolyBody;
  nox::SharedPtr<ZelPolyMeshImpl> rawIsoSurfaceMesh;
  std::unique_ptr<ZelPQxVolumePartitionBodyToolKit> toolkit;
  ZelTemporaryHolder<ZelBody> bodyPHFromVolume, bodyFromNeighbors, disconnectedBody, bodySharedFaces,
      bodyExclusiveFaces;
  ZelListPtrZelFace sharedFaces, exclusiveFaces;
  ZelListPtrZelCell neighborVolumes;
  PolyBodyHolder stitchingFaces, openFaces, polyBodyFromVolume;
  std::unique_ptr<ZelBVHTree> cavityTree, stitchingFacesTree, openFacesTree;

  ZelMathBox volumeBox, inflatedBox;
  double characteristicLength = 0.0;
  SF::ScalarGridFloatVec grid;
  std::string implicitBoxText;
  std::shared_ptr<ZelImplicitResolver> resolver;
  ImporterHolder importer;
  // The imported body while it is not the result; removed when the run ends.
  ZelTemporaryHolder<ZelBody> imported;

 private:
  const char* _raise = nullptr;
};
