#include "ScalarFieldsOperatorsCommon.h"
#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>
#include "LatticeNBModel.h"
#include "SFModelContext.h"
#include "SFNodes.h"
#include "ZelStatusCodes.h"
#include "ZelTolerance.h"

namespace SF {

namespace {
double LargestSide(const ZelMathBox& iBox) {
  if (iBox.IsEmpty()) return 0.0;
  const ZelMathVector s = iBox.Size();
  const double largest = std::max({s.x, s.y, s.z});
  return std::isfinite(largest) ? largest : 0.0;
}
int ClampLevel(int iLevel) { return std::clamp(iLevel, 0, 3); }
constexpr double kSagFactor[4] = {100.0, 30.0, 10.0, 3.0};
constexpr double kVoxelsAcrossWall[4] = {2.0, 3.0, 4.0, 6.0};
}  // namespace

ScalarFieldsOperatorsCommon::ScalarFieldsOperatorsCommon(const SFSWContext& iContext) : _context(iContext) {}

double ScalarFieldsOperatorsCommon::GetVoxelSizeFromExpectedDepth(const ZelMathBox& iBox, int iDepth) const {
  const double largest = LargestSide(iBox);
  return largest / std::ldexp(1.0, std::clamp(iDepth, kMinDepth, kMaxDepth));
}

unsigned ScalarFieldsOperatorsCommon::GetExpectedDepthFromVoxelSize(const ZelMathBox& iBox, double iVoxelSize) const {
  const double largest = LargestSide(iBox);
  if (!(largest > 0.0) || !(iVoxelSize > 0.0) || !std::isfinite(iVoxelSize)) return 0;
  const double depth = std::ceil(std::log2(largest / iVoxelSize) - 1e-12);
  return static_cast<unsigned>(std::clamp(depth, double(kMinDepth), double(kMaxDepth)));
}

double ScalarFieldsOperatorsCommon::GetSagFromDiscretizationAccuracyLevel(const ZelTolerance& iTolerance,
                                                                          ZelQxSFDiscretizationAccuracyLevel iLevel) const {
  return iTolerance.GetResolution() * kSagFactor[ClampLevel(iLevel)];
}

double ScalarFieldsOperatorsCommon::MinRadiusFromVoxelSizeAndSag(double iVoxelSize, double iSag) const {
  const double k = _context.GetLimitsMode() == SFGeometryLimitsModeExtended ? 1.5 : 2.0;
  double r = k * iVoxelSize;
  if (iSag > 0.0) r = std::max(r, iVoxelSize * iVoxelSize / (8.0 * iSag));
  return r;
}

double ScalarFieldsOperatorsCommon::GetRealisticVoxelSize(const ZelMathBox& iBox, double iMaxCurvature,
                                                          const ZelTolerance& iTolerance,
                                                          ZelQxSFDiscretizationAccuracyLevel iLevel,
                                                          ZelQxSFDiscretizationAccuracyLevel* oLevel) const {
  const ZelQxSFDiscretizationAccuracyLevel level = static_cast<ZelQxSFDiscretizationAccuracyLevel>(ClampLevel(iLevel));
  if (oLevel) *oLevel = level;
  const double coarsest = GetVoxelSizeFromExpectedDepth(iBox, _defaultExpectedDepth);
  if (!(iMaxCurvature > 0.0) || !std::isfinite(iMaxCurvature)) return coarsest;
  // v^2 / (8 r) <= sag with r = 1 / k.
  const double v = std::sqrt(8.0 * GetSagFromDiscretizationAccuracyLevel(iTolerance, level) / iMaxCurvature);
  return std::min(coarsest, std::max(v, iTolerance.GetResolution()));
}

double ScalarFieldsOperatorsCommon::GetRealisticVoxelSize(const ZelMathBox& iBox,
                                                          const std::shared_ptr<SFDagNode>& iField,
                                                          double iMaxCurvature, const ZelTolerance& iTolerance,
                                                          ZelQxSFDiscretizationAccuracyLevel iLevel,
                                                          ZelQxSFDiscretizationAccuracyLevel* oLevel) const {
  double curvature = iMaxCurvature;
  double thickness = 0.0;
  if (iField && GetThicknessValue(SFModelContext(_context), iField, thickness) == S_OK)
    curvature = std::max(curvature, GetMinimumOfMaxCurvatureFromThickness(thickness));
  return GetRealisticVoxelSize(iBox, curvature, iTolerance, iLevel, oLevel);
}

double ScalarFieldsOperatorsCommon::GetMinimumOfMaxCurvatureFromThickness(double iThickness) const {
  return iThickness > 0.0 ? 2.0 / iThickness : 0.0;
}

HRESULT ScalarFieldsOperatorsCommon::ComputeAppropriateVoxelSize(const ZelMathBox& iBox, double iThickness,
                                                                 const ZelTolerance& iTolerance,
                                                                 ZelQxSFDiscretizationAccuracyLevel iRequestedLevel,
                                                                 double* oVoxelSize,
                                                                 ZelQxSFDiscretizationAccuracyLevel* oEffectiveLevel) const {
  const double tol = iTolerance.GetResolution();
  if (!oVoxelSize || !oEffectiveLevel || LargestSide(iBox) <= 0.0 || !(iThickness > 0.0) || !std::isfinite(iThickness) ||
      !(tol > 0.0) || !std::isfinite(tol))
    return E_INVALIDARG;
  int level = ClampLevel(iRequestedLevel);
  double voxel = std::max(iThickness / kVoxelsAcrossWall[level], tol);
  const double finest = GetVoxelSizeFromExpectedDepth(iBox, kMaxAppropriateDepth);
  if (voxel < finest) {
    voxel = finest;
    while (level > 0 && iThickness / kVoxelsAcrossWall[level] < voxel) --level;
  }
  *oVoxelSize = voxel;
  *oEffectiveLevel = static_cast<ZelQxSFDiscretizationAccuracyLevel>(level);
  return S_OK;
}

double ScalarFieldsOperatorsCommon::GetMinRadius(const LatticeNBModel& iModel) const { return iModel.GetMinRadius(); }

namespace {

struct Wall {
  double thickness = 0.0;
  double offset = 0.0;
};

// The wall of an offset by d of iField: a sheet when the field is |f|.
bool OffsetWall(const SFDagNode* iField, double iDistance, Wall& oWall) {
  if (!std::isfinite(iDistance)) return false;
  if (iField && iField->GetTypeTag() == ABS) {
    if (!(iDistance > 0.0)) return false;
    oWall = {2.0 * iDistance, iDistance};
  } else {
    oWall = {std::fabs(iDistance), std::fabs(iDistance)};
  }
  return true;
}

bool NodeWall(const SFDagNode& iNode, Wall& oWall) {
  double a = 0.0, b = 0.0;
  switch (iNode.GetTypeTag()) {
    case OFFSET: {
      auto* offset = dynamic_cast<const SFDagOffset*>(&iNode);
      return offset && OffsetWall(iNode.GetLhs().get(), offset->GetOffset(), oWall);
    }
    case VARYINGOFFSET:
      return iNode.GetRhs() && ZelSucceeded(iNode.GetRhs()->GetConstant(a)) && OffsetWall(iNode.GetLhs().get(), a, oWall);
    case OFFSETWITHDOMAINS: {
      auto* wall = dynamic_cast<const SFOffsetWithDomainsNode*>(&iNode);
      if (!wall || ZelFailed(wall->GetOffset(a))) return false;
      oWall = {a, 0.5 * a};
      break;
    }
    case ASYMMETRICOFFSETWITHDOMAINS: {
      auto* wall = dynamic_cast<const SFAsymmetricOffsetWithDomainsNode*>(&iNode);
      if (!wall || ZelFailed(wall->GetOffsets(a, b))) return false;
      oWall = {a + b, 0.5 * (a + b)};
      break;
    }
    default:
      return false;
  }
  return oWall.thickness > 0.0 && std::isfinite(oWall.thickness);
}

// The thinnest wall below iRoot, each node once; false when there is none.
bool ThinnestWall(const SFDagNode& iRoot, Wall& oWall) {
  bool found = false;
  std::vector<const SFDagNode*> stack{&iRoot};
  std::unordered_set<const SFDagNode*> seen;
  while (!stack.empty()) {
    const SFDagNode* node = stack.back();
    stack.pop_back();
    if (!node || !seen.insert(node).second) continue;
    Wall wall;
    if (NodeWall(*node, wall) && (!found || wall.thickness < oWall.thickness)) {
      oWall = wall;
      found = true;
    }
    stack.push_back(node->GetLhs().get());
    stack.push_back(node->GetRhs().get());
    if (node->IsFunctorType()) {
      if (std::shared_ptr<SFDagNode> memo = node->GetMemoizedDag()) {
        // The graph stays alive through the resource that holds it.
        stack.push_back(memo.get());
      }
    }
  }
  return found;
}

HRESULT MeasureWall(const std::shared_ptr<SFDagNode>& iNode, bool iOffset, double& oValue) {
  if (!iNode) {
    ZelDiag::NullPtr(iOffset ? "GetOffSetValue" : "GetThicknessValue", ZEL_FILE_STEM, __LINE__, "iNode");
    return E_INVALIDARG;
  }
  Wall wall;
  if (!ThinnestWall(*iNode, wall)) {
    oValue = 0.0;
    return S_FALSE;
  }
  oValue = iOffset ? wall.offset : wall.thickness;
  return S_OK;
}

}  // namespace

HRESULT ScalarFieldsOperatorsCommon::GetThicknessValue(const SFModelContext&, const std::shared_ptr<SFDagNode>& iNode,
                                                       double& oThickness) const {
  return MeasureWall(iNode, false, oThickness);
}

HRESULT ScalarFieldsOperatorsCommon::GetOffSetValue(const SFModelContext&, const std::shared_ptr<SFDagNode>& iNode,
                                                    double& oOffset) const {
  return MeasureWall(iNode, true, oOffset);
}

}  // namespace SF
