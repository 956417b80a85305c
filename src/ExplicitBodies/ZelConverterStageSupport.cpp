/*
 * Composes the prefix-notation text of a volume's full implicit expression, puts real sources in
 * place of the reference nodes of an expression graph, and dumps graphs and grids for debugging.
 * The text names face groups by ids starting with "#BPH.", the same prefix by which resolved
 * references are recognised later, so both places must agree. Nothing is remembered between calls:
 * graph, status and pending error travel through the arguments. The graph steps do no further work
 * once the status has failed, while a dump file that cannot be opened is reported and does not
 * fail the run.
 */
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
#include "SFModelContext.h"
#include "ScalarGrid.h"
#include "ScalarGridFloatVec.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitResolver.h"
#include "ZelMathConstants.h"
#include "SFTypes.h"

namespace ZelConverterStages {

// Without debugging the environment is not read and the answer is 0, so callers must treat 0 as
// the switch being off.
int ReadDebugInt(const char* iName, int iMax) {
  if (!ZelNoxDebugAvailable()) return 0;
  return ZelGetEnvIntInRange(iName, 0, iMax, 0);
}

// Adds a separator when the folder lacks one: "/tmp/d", "grid" and ".xyz" give "/tmp/d/grid.xyz".
// An empty folder gives a path relative to the working directory.
std::string DumpPath(const std::string& iFolder, const std::string& iName, const char* iExtension) {
  std::string folder = iFolder;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + iName + iExtension;
}

// Accepts two forms: a node that is still a reference, whatever its id, and a resolved resource
// that can neither be evaluated nor holds values and whose id starts with "#BPH.". The rfind from
// position 0 is a prefix test, so an id with "#BPH." further along does not count.
bool IsFaceGroupReference(const std::shared_ptr<SF::SFDagNode>& iNode) {
  if (SFIsReference()(iNode)) return true;
  if (!iNode || iNode->GetTypeTag() != SF::RESOLVEDREF) return false;
  const auto* resource = dynamic_cast<const SF::ResourceToSF*>(iNode.get());
  return resource && !resource->IsEvaluable() && !resource->HoldsValues() &&
         resource->GetExpressionId().rfind("#BPH.", 0) == 0;
}

// The caller's pointer holds one error at a time: an earlier one is flushed before being
// overwritten, so the last error raised is the one the caller finds.
void RaiseError(ZelError*& ioPending, const char* iId, const char* iStem, int iLine) {
  if (ioPending) ioPending->Flush();
  ioPending = new ZelTopOpIntError(iId, kCatalogue);
  ioPending->Throw(iStem, iLine);
}

// An empty folder or a null graph means there is nothing to dump and counts as success. A failed
// export is returned to the caller, but a file that cannot be opened still answers S_OK.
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

// Walks the dense frame and looks each point up in the sparse grid, so the file lists active
// voxels within the frame and none beyond it. An empty folder does not switch this dump off; it
// writes to the working directory.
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
  // Written as a negation so that NaN is refused along with zero and negative steps, before the
  // divisions below. The file is already open by then and stays empty.
  if (!(step > 0.0)) return;
  const ZelMathPoint& origin = iGrid.GetOrigin();
  for (int k = 0; k < iFrame.GetNz(); ++k)
    for (int j = 0; j < iFrame.GetNy(); ++j)
      for (int i = 0; i < iFrame.GetNx(); ++i) {
        const ZelMathPoint p = iFrame.GetPoint(i, j, k);
        // Rounds to the nearest index because a node's coordinate may fall just short of it:
        // origin 1, step 0.5 and x = 2.4999999 give 2.9999998, which must be 3 and would be
        // truncated to 2.
        const int gi = static_cast<int>(std::lround((p.x - origin.x) / step));
        const int gj = static_cast<int>(std::lround((p.y - origin.y) / step));
        const int gk = static_cast<int>(std::lround((p.z - origin.z) / step));
        if (iGrid.IsActive(gi, gj, gk))
          out << p.x << " " << p.y << " " << p.z << " " << iGrid.GetValue(gi, gj, gk) << "\n";
      }
}

// Computes into locals first, so a failure leaves the caller's box, step and reference grid as
// they were. Nothing is returned, so the caller must set usable values beforehand.
void ReferenceFrame(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIsoValue,
                    const SF::ScalarGrid& iRenderGrid, const SF::SFSWContext& iContext,
                    const std::shared_ptr<SF::SFDagNode>& iSurfaceDag, int iDepth, double iHalfCharacteristicLength,
                    SF::ScalarGrid& ioReferenceGrid, ZelMathBox& ioBox, double& ioStep) {
  ZelMathBox box;
  double step = 0.0;
  if (ZelFailed(SF::PolyBodyHelpers::RefBoxFromDAG(iConfig, iTolerance, iIsoValue, iRenderGrid, iContext, iSurfaceDag,
                                                   iDepth, box, step)))
    return;
  ioBox = box;
  ioStep = step;
  SF::PolyBodyHelpers::GridFromBox(box, step, iHalfCharacteristicLength, ioReferenceGrid);
}

// A null source is skipped as a success, so optional sources can be passed untested. A failure is
// logged and returned without raising a pending error.
HRESULT AddOverload(ZelImplicitResolver& ioResolver, const std::string& iKey,
                    const std::shared_ptr<SF::ResourceToSF>& iSource, const char* iFunction, const char* iStem,
                    int iLine) {
  if (!iSource) return S_OK;
  const HRESULT hr = static_cast<HRESULT>(ioResolver.AddOverload(iKey, iSource));
  if (ZelFailed(hr)) ZelDiag::Failed(iFunction, iStem, iLine, hr);
  return hr;
}

// Gives each node the first non-null source whose key equals the node's id; nodes without a match
// stay in the graph. Nodes and key pointers must not be null. If the status has already failed on
// entry, nothing is changed or raised.
void UpdateReferenceNodes(const std::vector<std::shared_ptr<SF::SFDagNode>>& iNodes, const KeyedSources& iSources,
                          std::shared_ptr<SF::SFDagNode>& ioDag, HRESULT& ioStatus, ZelError*& ioPending,
                          const char* iFunction, const char* iStem, int iLine) {
  for (const auto& node : iNodes) {
    if (ZelFailed(ioStatus)) break;
    const std::string& id = node->GetExpressionId();
    for (const auto& [key, source] : iSources) {
      if (id != *key || !source) continue;
      ioStatus = SFDagUpdate(ioDag, node, source);
      // When the replaced node was the root, the caller's pointer must move to the source, or it
      // would keep the old graph. The special code then becomes S_OK so that later tests see a
      // plain success.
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
        // A grid without values still shows its points, each with the far value, and its value
        // array is not indexed.
        const double value =
            hasValues ? static_cast<double>(iGrid.Values()[iGrid.Index(i, j, k)]) : SF::ScalarGrid::kFarValue;
        out << p.x << ", " << p.y << ", " << p.z << ", " << value << std::endl;
      }
}

namespace {

// Resumes the search after the inserted text, so a replacement that contains the pattern is not
// expanded again. The pattern must not be empty, as it would match forever.
void ReplaceEvery(std::string& ioText, const std::string& iFrom, const std::string& iTo) {
  for (size_t at = ioText.find(iFrom); at != std::string::npos; at = ioText.find(iFrom, at + iTo.size()))
    ioText.replace(at, iFrom.size(), iTo);
}

}  // namespace

// Builds the text from three parts: E the volume, P what bounds it, and A and B the stitching
// terms. It answers E_FAIL, leaving oText untouched, when a blend needs a discretization step that
// is not positive.
HRESULT ComposeFullExpression(const FullExpressionInputs& iIn, const char* iStem, std::string& oText) {
  static const std::string kCavity = "#BPH.Cavity";
  static const std::string kOpen = "#BPH.OpenFaces";
  static const std::string kStitching = "#BPH.StitchingFaces";
  const double L = iIn.characteristicLength;
  const double h = iIn.step;
  const int ghost = iIn.ghostFacesMode;
  const bool cleanCut = iIn.cleanCutMode == 1;
  auto number = [iStem](double iValue, const char* iFunction) {
    std::string text;
    const HRESULT hr = SF::ToSFString(iValue, text);
    if (hr < 0) ZelDiag::Failed(iFunction, iStem, __LINE__, hr);
    return text;
  };

  std::string V = iIn.surfaceText;
  if (V.empty()) {
    V = "+ + *c*f_periodicity Y s * f_periodicity X * c* f_periodicity Z s * f_periodicity Y * c* f_periodicity X s* "
        "f_periodicity Z";
    // The factor 2 pi / L makes the default surface repeat once per characteristic length: L = 10
    // gives about 0.628. The placeholder starts at the underscore, so the "f" before it stays as
    // the constant's prefix.
    ReplaceEvery(V, "_periodicity", number(2.0 * ZelPI / L, "BuildFullDAGExpression"));
  }
  // A text that already names a face group is taken as complete and returned unchanged, before any
  // step check or bounding.
  if (iIn.surfaceText.find("#BPH.") != std::string::npos) {
    oText = iIn.surfaceText;
    return S_OK;
  }
  const std::string E = V + " ";

  auto needStep = [&] {
    if (h > 0.0) return true;
    ZelDiag::NotSatisfied("BuildFullDAGExpression", iStem, __LINE__, "_discretizationStep > 0.0");
    return false;
  };
  // The width is printed right after a minus sign, so x is the size of the offset, not its signed
  // value.
  auto blend = [&](double x) {
    std::string t = "+ f-_blend \\ + f-_blend !" + kStitching + " !" + kStitching + " ";
    ReplaceEvery(t, "_blend", number(x, "operator ()"));
    return t;
  };
  const double t = iIn.ghostLength;
  // A is the stitching term joined to the volume; in clean-cut mode with ghost faces it
  // is a lone blank, and the rows that would join it fall back to the plain volume.
  std::string A, B;
  bool joinA = iIn.hasStitchingFaces;
  if (iIn.hasStitchingFaces) {
    if (ghost == 0) {
      double b = 0.05 * L;
      if (iIn.newBlend) {
        if (!needStep()) return E_FAIL;
        // Keeps the blend wider than one cell diagonal, sqrt(3) h, so that the grid can resolve
        // it. With L = 10, a step of 0.5 gives about 0.875, while a step of 0.1 leaves the 0.5
        // from L.
        b = std::max(1.01 * std::sqrt(3.0) * h, 0.05 * L);
      }
      A = blend(b);
    } else if (cleanCut) {
      A = " ";
      B = blend(0.2 * t);
      joinA = false;
    } else {
      A = blend(0.1 * t);
      B = blend(0.2 * t);
    }
  }

  double so = 0.05 * L;
  if (iIn.newBlend) {
    // Tested again because the check above is reached only with stitching faces and ghost mode 0.
    if (!needStep()) return E_FAIL;
    so = std::max(0.5 * h, 0.05 * L);
  }
  const std::string C = " + f-" + number(so, "BuildFullDAGExpression") + " " + kCavity;

  std::string P;
  if (!cleanCut) {
    if (iIn.hasOpenFaces) {
      const std::string w = number(0.060000000000000005 * L, "BuildFullDAGExpression");
      // The open faces enter twice, offset by -w and +w, which for L = 10 means -0.6 and +0.6.
      const std::string O = " + f-" + w + " " + kOpen + " + f" + w + " " + kOpen;
      P = "\\ " + C + " \\ " + O;
    } else {
      P = C + " ";
    }
  } else if (ghost == 1) {
    // Here the supplied box bounds the volume in place of the cavity, so C goes unused.
    P = iIn.boxText;
  } else {
    // This offset follows the step instead of L: h = 0.5 gives about 1.905.
    P = " + f-" + number(2.2 * std::sqrt(3.0) * h, "BuildFullDAGExpression") + " " + kCavity + " ";
  }

  // X + Y - sqrt(X^2 + Y^2) joins the volume X with the stitching term Y (both negative
  // inside), so that the volume's matter reaches through its stitching faces. A volume
  // without open faces is joined by min, so that away from its faces its field is the
  // volume's own (the smooth join shifts it everywhere: -2.04 for -1.5).
  auto join = [&](const std::string& iTerm) { return "- + " + E + iTerm + " r + q " + E + " q " + iTerm; };
  auto unite = [&](const std::string& iTerm) { return "U " + E + iTerm; };
  // Bounds the stitching term by P before it is united with the volume. Q is built even when A is
  // empty or blank, but the rows below use it only when joinA holds.
  const std::string Q = "I " + P + " " + A;
  const bool ghostOn = ghost == 1;
  std::string text;
  // The order of the tests matters: joinA is meaningful only with stitching faces, and the contact
  // blend mode counts only when open faces are present too. With ghost mode 1 and stitching faces,
  // a second "I" intersects the result with the negated B.
  if (!iIn.hasStitchingFaces) {
    text = "I " + P + " " + E + " $";
  } else if (!joinA) {
    text = ghostOn ? "I I " + P + " " + E + " !" + B + " $" : "I " + P + " " + E + " $";
  } else if (!iIn.hasOpenFaces) {
    text = ghostOn ? " I I " + P + " " + unite(Q) + " !" + B + " $" : " I " + P + " " + unite(Q) + " $";
  } else if (!ghostOn) {
    text = iIn.contactBlendMode == 1 ? "I " + P + " " + join(A) + " $" : "I " + P + " " + E + " $";
  } else {
    text = iIn.contactBlendMode == 1 ? "I I " + P + " " + join(A) + " !" + B + " $"
                                     : "I I " + P + " " + E + " !" + B + " $";
  }
  oText = std::move(text);
  return S_OK;
}

// Stops at the first failure. A failure passed in through iStatus skips the nodes but is still
// logged and raised here, unlike in UpdateReferenceNodes.
HRESULT ComputeBarGraphScalars(const std::vector<std::shared_ptr<SF::SFDagNode>>& iNodes,
                               const SF::SFModelContext& iModel, HRESULT iStatus,
                               const std::function<void(const std::vector<const char*>&)>& iWarn,
                               ZelError*& ioPending, const char* iFunction, const char* iStem, int iLine) {
  HRESULT status = iStatus;
  for (const auto& node : iNodes) {
    if (ZelFailed(status)) break;
    if (!node) continue;
    auto* barGraph = dynamic_cast<SF::BarGraphToSF*>(node.get());
    // A node of another type counts as a failure, so the warning call below is reached only with a
    // valid bar graph.
    status = barGraph ? barGraph->ComputeScalars(iModel) : E_FAIL;
    if (ZelSucceeded(status)) iWarn(barGraph->GetWarningList());
  }
  if (ZelFailed(status)) {
    ZelDiag::Failed(iFunction, iStem, iLine, status);
    std::cout << std::flush;
    RaiseError(ioPending, "CONCAT_ERROR_ID(9308)", iStem, iLine);
  }
  return status;
}

}  // namespace ZelConverterStages
