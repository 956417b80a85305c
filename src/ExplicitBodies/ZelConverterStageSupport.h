#pragma once
// Pieces shared by the implicit-to-explicit converters and their scalar-evaluator twins:
// debug switches, dump helpers, the face-group reference predicate and error raising.
// Every console line and file name takes the calling class's source stem.
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SemiSparseVoxelGrid.h"
#include "ZelDiagnostics.h"
#include "ZelGetEnv.h"
#include "ZelMathDebug.h"
#include "ZelTopOpIntError.h"

class ZelImplicitResolver;
class ZelSoftwareConfiguration;
class ZelMathBox;
class ZelTolerance;

namespace SF {
class ResourceToSF;
class SFDagNode;
class SFModelContext;
class SFSWContext;
class ScalarGrid;
class ScalarGridFloatVec;
}  // namespace SF

namespace ZelConverterStages {

constexpr const char* kCatalogue = "QxScalarFieldsOperators";

// A forcing switch: 0 unless debugging is available, then range-checked.
int ReadDebugInt(const char* iName, int iMax);

// Switches, read once per owning class (each instantiation keeps its own values).
template <class Owner>
struct Switches {
  static const std::string& DumpFolder() {
    static const std::string folder = ZelMathDebug::GetEnvText("BuildExplicitBodyFromImplicitExpressionDumpPath");
    return folder;
  }
  static int EnforceConsistantVoxelSize() {
    static const int value = ReadDebugInt("EnforceConsistantVoxelSize", 1000);
    return value;
  }
  static int FixTreeDepth() {
    static const int value = ReadDebugInt("FIX_TREE_DEPTH_TO_", 20);
    return value;
  }
  static int MaxNumberOfAllowedNeighborVolumes() {
    static const int value = ReadDebugInt("MaxNumberOfAllowedNeighborVolumes", INT_MAX);
    return value;
  }
  static bool ProgressiveMode() {
    static const bool value = ZelMathDebug::GetEnvInt("Progressive_SF_CPT") != 0;
    return value;
  }
};

// iFolder + separator (when missing) + iName + iExtension.
std::string DumpPath(const std::string& iFolder, const std::string& iName, const char* iExtension);

// Face-group references of a graph: unresolved references, and the placeholders that
// the resolvers give for "#BPH." ids under which the surface holds nothing.
bool IsFaceGroupReference(const std::shared_ptr<SF::SFDagNode>& iNode);

// Flushes the pending error, stores a new internal error iId and throws it.
[[noreturn]] void RaiseError(ZelError*& ioPending, const char* iId, const char* iStem, int iLine);

// Dump of a graph as display text to iFolder/iName.gv (nothing without a folder or a
// graph). The export's failure code, S_OK otherwise (an unopenable file included).
HRESULT DumpGraph(const std::string& iFolder, const char* iFunction, const char* iStem, int iLine,
                  const std::shared_ptr<SF::SFDagNode>& iDag, const char* iName);

// Dump of a semi-sparse grid to iFolder/iName.xyz: one "x y z v" line per point of
// iFrame that the grid holds actively.
void DumpSSVG(const std::string& iFolder, const char* iFunction, const char* iStem, int iLine,
              const qeo::geometry::SemiSparseVoxelGrid& iGrid, const SF::ScalarGrid& iFrame, const char* iName);

// The progressive mode's frame: the reference box and step of the surface graph over the
// render grid (RefBoxFromDAG at the depth iDepth) in ioBox and ioStep, and
// ioReferenceGrid made on them. Neither status stops the stage: a box or step that
// cannot be had leaves ioBox and ioStep as they were.
void ReferenceFrame(ZelSoftwareConfiguration* iConfig, const ZelTolerance& iTolerance, double iIsoValue,
                    const SF::ScalarGrid& iRenderGrid, const SF::SFSWContext& iContext,
                    const std::shared_ptr<SF::SFDagNode>& iSurfaceDag, int iDepth, double iHalfCharacteristicLength,
                    SF::ScalarGrid& ioReferenceGrid, ZelMathBox& ioBox, double& ioStep);

// Registers iSource (when set) under iKey; the failed line on a failure code.
HRESULT AddOverload(ZelImplicitResolver& ioResolver, const std::string& iKey,
                    const std::shared_ptr<SF::ResourceToSF>& iSource, const char* iFunction, const char* iStem,
                    int iLine);

using KeyedSources = std::vector<std::pair<const std::string*, std::shared_ptr<SF::ResourceToSF>>>;

// Puts in place of each of iNodes the source registered under its id (a replaced root
// becomes ioDag). Stops at the first failure in ioStatus; a failed update prints the
// failed line and raises "CONCAT_ERROR_ID(9307)".
void UpdateReferenceNodes(const std::vector<std::shared_ptr<SF::SFDagNode>>& iNodes, const KeyedSources& iSources,
                          std::shared_ptr<SF::SFDagNode>& ioDag, HRESULT& ioStatus, ZelError*& ioPending,
                          const char* iFunction, const char* iStem, int iLine);

// Dump of a dense grid to iFolder/iName.xyz: "x, y, z, value" per grid point, x fastest
// (the far value where the grid holds none).
void DumpDenseGrid(const std::string& iFolder, const char* iFunction, const char* iStem, int iLine,
                   const SF::ScalarGridFloatVec& iGrid, const char* iName);

// What a volume's full expression is made of: its own text (empty: the default
// periodic surface of period L), the box text that bounds it in clean-cut mode with
// ghost faces, the characteristic length L, the voxel step h, the length t of the
// ghost-face terms, the three modes, which face groups exist and whether the new blend
// thickness applies.
struct FullExpressionInputs {
  std::string surfaceText;
  std::string boxText;
  double characteristicLength = 0.0;
  double step = 0.0;
  double ghostLength = 0.0;
  int ghostFacesMode = 0;
  int cleanCutMode = 0;
  int contactBlendMode = 1;
  bool hasStitchingFaces = false;
  bool hasOpenFaces = false;
  bool newBlend = false;
};

// The length t of the ghost-face terms for a factory tolerance of resolution iResolution.
inline double GhostFaceLength(double iResolution) { return 100.0 * iResolution; }

// The full expression of a volume into oText (unchanged on failure): the surface text
// itself when it names its face groups, else the surface combined with the bounding
// term and the stitching terms. E_FAIL, with the console line under iStem, when the new
// blend thickness needs a step and h is not positive. Converters and evaluators share
// it, so that values at points describe the converted field.
HRESULT ComposeFullExpression(const FullExpressionInputs& iIn, const char* iStem, std::string& oText);

// The lattices' step of the face-group path: each bar-graph node of iNodes (empty
// entries skipped), in order while the status stays not negative, computes its field
// for iModel; after each success iWarn receives the node's warning list. A negative
// status prints the failed line (flushed) and raises "CONCAT_ERROR_ID(9308)"; otherwise
// the last status is returned (iStatus when there is no node).
HRESULT ComputeBarGraphScalars(const std::vector<std::shared_ptr<SF::SFDagNode>>& iNodes,
                               const SF::SFModelContext& iModel, HRESULT iStatus,
                               const std::function<void(const std::vector<const char*>&)>& iWarn,
                               ZelError*& ioPending, const char* iFunction, const char* iStem, int iLine);

}  // namespace ZelConverterStages
