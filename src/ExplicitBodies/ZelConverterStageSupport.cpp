#include "ZelConverterStageSupport.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>

#include "PolyBodyHelpers.h"
#include "ResourceToSF.h"
#include "SFDagQuery.h"
#include "SFDagToGraphViz.h"
#include "SFDagUpdate.h"
#include "ScalarGrid.h"
#include "ScalarGridFloatVec.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitResolver.h"

namespace ZelConverterStages {

int ReadDebugInt(const char* iName, int iMax) {
  if (!ZelNoxDebugAvailable()) return 0;
  return ZelGetEnvIntInRange(iName, 0, iMax, 0);
}

std::string DumpPath(const std::string& iFolder, const std::string& iName, const char* iExtension) {
  std::string folder = iFolder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + iName + iExtension;
}

bool IsFaceGroupReference(const std::shared_ptr<SF::SFDagNode>& iNode) {
  if (SFIsReference()(iNode)) return true;
  if (!iNode || iNode->GetTypeTag() != SF::RESOLVEDREF) return false;
  const auto* resource = dynamic_cast<const SF::ResourceToSF*>(iNode.get());
  return resource && !resource->IsEvaluable() && !resource->HoldsValues() &&
         resource->GetExpressionId().rfind("#BPH.", 0) == 0;
}

void RaiseError(ZelError*& ioPending, const char* iId, const char* iStem, int iLine) {
  if (ioPending) ioPending->Flush();
  ioPending = new ZelTopOpIntError(iId, kCatalogue);
  ioPending->Throw(iStem, iLine);
}

HRESULT DumpGraph(const std::string& iFolder, const char* iFunction, const char* iStem, int iLine,
                  const std::shared_ptr<SF::SFDagNode>& iDag, const char* iName) {
  if (iFolder.empty() || !iDag) return S_OK;
  std::string text;
  const HRESULT hr = SF::SFDagToGraphViz(SF::SFSWContext()).Export(iDag, text, false);
  if (ZelFailed(hr)) {
    ZelDiag::Failed(iFunction, iStem, iLine, hr);
    return hr;
  }
  const std::string path = DumpPath(iFolder, iName, ".gv");
  ZelDiag::Write(ZelDiag::Location(iFunction, iStem, iLine, ZelDiagLocation::Ln) + "  dumping implicit DAG " + iName +
                 " as GraphViz graph to " + path);
  std::ofstream out(path);
  if (!out) {
    std::cerr << "Cannot open " << path << std::endl;
    return S_OK;
  }
  out << text;
  return S_OK;
}

void DumpSSVG(const std::string& iFolder, const char* iFunction, const char* iStem, int iLine,
              const qeo::geometry::SemiSparseVoxelGrid& iGrid, const SF::ScalarGrid& iFrame, const char* iName) {
  const std::string path = DumpPath(iFolder, iName, ".xyz");
  ZelDiag::Write(ZelDiag::Location(iFunction, iStem, iLine, ZelDiagLocation::Ln) + "  dumping SSVG " + iName +
                 " as XYZ file to " + path);
  std::cout.flush();
  std::ofstream out(path);
  if (!out) {
    std::cerr << "Cannot open " << path << std::endl;
    return;
  }
  const double step = iGrid.GetStep();
  if (!(step > 0.0)) return;
  const ZelMathPoint& origin = iGrid.GetOrigin();
  for (int k = 0; k < iFrame.GetNz(); ++k)
    for (int j = 0; j < iFrame.GetNy(); ++j)
      for (int i = 0; i < iFrame.GetNx(); ++i) {
        const ZelMathPoint p = iFrame.GetPoint(i, j, k);
        const int gi = static_cast<int>(std::lround((p.x - origin.x) / step));
        const int gj = static_cast<int>(std::lround((p.y - origin.y) / step));
        const int gk = static_cast<int>(std::lround((p.z - origin.z) / step));
        if (iGrid.IsActive(gi, gj, gk))
          out << p.x << " " << p.y << " " << p.z << " " << iGrid.GetValue(gi, gj, gk) << "\n";
      }
}

double ReferenceStep(bool iProgressive, int iDepth, const ZelMathBox& iBox, double iStep,
                     double iHalfCharacteristicLength, SF::ScalarGrid& ioReferenceGrid) {
  if (!iProgressive) return iStep;
  double step = iStep;
  if (iDepth > 0 && !iBox.IsEmpty()) {
    const ZelMathPoint lo = iBox.Low(), hi = iBox.High();
    const double side = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z});
    if (side > 0.0) step = side / std::ldexp(1.0, iDepth);
  }
  SF::PolyBodyHelpers::GridFromBox(iBox, step, iHalfCharacteristicLength, ioReferenceGrid);
  return step;
}

HRESULT AddOverload(ZelImplicitResolver& ioResolver, const std::string& iKey,
                    const std::shared_ptr<SF::ResourceToSF>& iSource, const char* iFunction, const char* iStem,
                    int iLine) {
  if (!iSource) return S_OK;
  const HRESULT hr = static_cast<HRESULT>(ioResolver.AddOverload(iKey, iSource));
  if (ZelFailed(hr)) ZelDiag::Failed(iFunction, iStem, iLine, hr);
  return hr;
}

void UpdateReferenceNodes(const std::vector<std::shared_ptr<SF::SFDagNode>>& iNodes, const KeyedSources& iSources,
                          std::shared_ptr<SF::SFDagNode>& ioDag, HRESULT& ioStatus, ZelError*& ioPending,
                          const char* iFunction, const char* iStem, int iLine) {
  for (const auto& node : iNodes) {
    if (ZelFailed(ioStatus)) break;
    const std::string& id = node->GetExpressionId();
    for (const auto& [key, source] : iSources) {
      if (id != *key || !source) continue;
      ioStatus = SFDagUpdate(ioDag, node, source);
      if (ioStatus == SFDagUpdateRootReplaced) {
        ioDag = source;
        ioStatus = S_OK;
      }
      break;
    }
    if (ZelFailed(ioStatus)) {
      ZelDiag::Failed(iFunction, iStem, iLine, ioStatus);
      std::cout << std::flush;
      RaiseError(ioPending, "CONCAT_ERROR_ID(9307)", iStem, iLine);
    }
  }
}

void DumpDenseGrid(const std::string& iFolder, const char* iFunction, const char* iStem, int iLine,
                   const SF::ScalarGridFloatVec& iGrid, const char* iName) {
  const std::string path = DumpPath(iFolder, iName, ".xyz");
  ZelDiag::Write(ZelDiag::Location(iFunction, iStem, iLine, ZelDiagLocation::Ln) + "  dumping ScalarField " + iName +
                 " as XYZ file to " + path);
  std::cout.flush();
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) {
    std::cerr << "Cannot open " << path << std::endl;
    return;
  }
  const bool hasValues = iGrid.HasValues();
  for (int k = 0; k < iGrid.GetNz(); ++k)
    for (int j = 0; j < iGrid.GetNy(); ++j)
      for (int i = 0; i < iGrid.GetNx(); ++i) {
        const ZelMathPoint p = iGrid.GetPoint(i, j, k);
        const double value =
            hasValues ? static_cast<double>(iGrid.Values()[iGrid.Index(i, j, k)]) : SF::ScalarGrid::kFarValue;
        out << p.x << ", " << p.y << ", " << p.z << ", " << value << std::endl;
      }
}

}  // namespace ZelConverterStages
