#pragma once
// Builds the graph of an implicit expression node by node and prints it as expression
// text. The builder owns every node it makes; callers hold
// SF::SFExpressionNodeHandle values, valid only with the builder that made them.
//
// Field conventions: negative inside; union = min, intersection = max; offsets in
// length units (see platform/ScalarFields/README.md).
#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>
#include "ExportedByQxScalarFieldsOperators.h"
#include "SFContextedObject.h"
#include "SFDagNode.h"
#include "SFEngineTypes.h"
#include "SFExpressionNodeHandle.h"
#include "SFExpressionPath.h"
#include "SFResourceResolver.h"
#include "ZelImplicitExpressionQuery.h"
#include "ZelMathPoint.h"
#include "ZelSFDagNodeQuery.h"
#include "ZelUnicodeString.h"

// Hash and equality of handles by their node query (ZelSFDagNodeQueryRawPtr*Fct);
// neither looks at the builder or the builder id.
struct ExportedByQxScalarFieldsOperators ExprHandleHashFct {
  size_t operator()(const SF::SFExpressionNodeHandle& iHandle) const;
};
struct ExportedByQxScalarFieldsOperators ExprHandleEqualFct {
  bool operator()(const SF::SFExpressionNodeHandle& iHandle1, const SF::SFExpressionNodeHandle& iHandle2) const;
};

class ExportedByQxScalarFieldsOperators ZelImplicitExpressionBuilder : public SF::SFContextedObject {
 public:
  // Takes the next builder id (the first builder of the process has id 1).
  explicit ZelImplicitExpressionBuilder(const SF::SFSWContext& iContext);
  // Shares the nodes and keeps the id; handles of either builder fail on the other.
  ZelImplicitExpressionBuilder(const ZelImplicitExpressionBuilder& iOther);
  ZelImplicitExpressionBuilder& operator=(const ZelImplicitExpressionBuilder&) = delete;
  virtual ~ZelImplicitExpressionBuilder();

  // ---- root and text
  // Unchecked; only Build and GetExpressionQuery read the root.
  void SetRoot(SF::SFExpressionNodeHandle iRoot);
  // Prints the root's graph; 0x80004005 and the text unchanged when there is no root.
  HRESULT Build(std::string& oExpression);
  HRESULT Build(ZelUnicodeString& oExpression);

  // ---- queries
  // The node query recorded for a handle of this builder, or null after a diagnostic.
  std::shared_ptr<ZelSFDagNodeQuery> GetNodeQuery(SF::SFExpressionNodeHandle iExpressionNodeHandle);
  // The query over the graph under the root, with the path from the root to the node;
  // the query of the empty text (path unchanged) unless exactly one path leads there.
  ZelImplicitExpressionQuery GetExpressionQuery(SF::SFExpressionNodeHandle iNode, SF::SFExpressionPath& oPath);

  // ---- leaves and operations
  SF::SFExpressionNodeHandle CreateScalar(double iValue);
  SF::SFExpressionNodeHandle CreateX();
  SF::SFExpressionNodeHandle CreateY();
  SF::SFExpressionNodeHandle CreateZ();

  SF::SFExpressionNodeHandle CreateABS(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateACOS(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateASIN(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateATAN(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateCOS(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateEXP(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateLN(SF::SFExpressionNodeHandle iOperand);
  // Complement: -a.
  SF::SFExpressionNodeHandle CreateNot(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateSIN(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateSQRT(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateSQUARE(SF::SFExpressionNodeHandle iOperand);
  SF::SFExpressionNodeHandle CreateTAN(SF::SFExpressionNodeHandle iOperand);

  SF::SFExpressionNodeHandle CreateDIV(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  SF::SFExpressionNodeHandle CreateMax(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  SF::SFExpressionNodeHandle CreateMin(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  // Left minus right.
  SF::SFExpressionNodeHandle CreateMinus(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  SF::SFExpressionNodeHandle CreateMult(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  SF::SFExpressionNodeHandle CreatePOW(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  SF::SFExpressionNodeHandle CreatePlus(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  // max(left, -right).
  SF::SFExpressionNodeHandle CreateWithOut(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  // The pair node (47) of an asymmetric offset; the empty handle, silently, when the
  // context's semantic level does not support it.
  SF::SFExpressionNodeHandle CreateTwoNodes(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  // CreateMin and CreateMax under their geometric names: the same nodes and text.
  SF::SFExpressionNodeHandle CreateUnion(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);
  SF::SFExpressionNodeHandle CreateIntersection(SF::SFExpressionNodeHandle iLeft, SF::SFExpressionNodeHandle iRight);

  // ---- offsets, blends and parameters
  // A named parameter (33); a constant of the value when the gate 33 is unsupported.
  SF::SFExpressionNodeHandle CreateParameter(const std::string& iName, double iValue);
  // A parameter interpolated along iDirection (not normalised) from iReference over the
  // control points (t, v) of a scalar grid: iScalarGrid is the handle of a resource
  // node of this builder (GetRef of a "#SG." id). Modes: 1 linear, 2 polynomial (cubic
  // Hermite), 3 step.
  SF::SFExpressionNodeHandle CreateVaryingParameter(const std::string& iName, SF::InterpolationMode iMode,
                                                    const ZelMathPoint& iReference, const ZelMathVector& iDirection,
                                                    const ZelMathVector& iLeft, const ZelMathVector& iUp,
                                                    SF::SFExpressionNodeHandle iScalarGrid);
  // One-sided offset D(field) - distance, in length units (39).
  SF::SFExpressionNodeHandle CreateOffset(double iDistance, SF::SFExpressionNodeHandle iField);
  // D(field) - offsetField (42).
  SF::SFExpressionNodeHandle CreateVaryingOffset(SF::SFExpressionNodeHandle iField,
                                                 SF::SFExpressionNodeHandle iOffsetField);
  // The wall |D(field)| - t/2 of total thickness t = offset value (45); the open faces are
  // handles of resource nodes of this builder.
  SF::SFExpressionNodeHandle CreateOffsetWithDomains(SF::SFExpressionNodeHandle iField,
                                                     SF::SFExpressionNodeHandle iOffsetValue,
                                                     std::vector<SF::SFExpressionNodeHandle> iSubDomain1OpenFaces,
                                                     std::vector<SF::SFExpressionNodeHandle> iSubDomain2OpenFaces);
  // The wall -offset1 <= D(pattern) <= offset2 (48) over a pair node (47).
  SF::SFExpressionNodeHandle CreateAsymmetricOffsetWithDomains(
      SF::SFExpressionNodeHandle iPattern, SF::SFExpressionNodeHandle iSubDomain1Offset,
      SF::SFExpressionNodeHandle iSubDomain2Offset, std::vector<SF::SFExpressionNodeHandle> iSubDomain1OpenFaces,
      std::vector<SF::SFExpressionNodeHandle> iSubDomain2OpenFaces);
  // Smooth union of the two fields over a width of the blend value (35).
  SF::SFExpressionNodeHandle CreateBlend(double iBlend, SF::SFExpressionNodeHandle iLeft,
                                         SF::SFExpressionNodeHandle iRight);

  // ---- transforms and patterns
  // None of these nodes carries execution infos; each has its operand's height + 1.
  // The field moved by the affine map T, f(T^-1 p). iCoefficients holds iCount values,
  // 12 or 16, in the row-major layout of ZelMathTransformation::GetCoefficients
  // ([R|t] rows, then 0 0 0 1); another count or a null array is refused.
  SF::SFExpressionNodeHandle CreateAffineTransform(const double* iCoefficients, int iCount,
                                                   SF::SFExpressionNodeHandle iField);
  // The field wrapped around an axis: evaluated at (r, theta / c, h), r the distance to
  // the axis, theta the angle about it, h the height along it, c the periodicity.
  SF::SFExpressionNodeHandle CreateCylindricalTransform(const ZelMathPoint& iAxisOrigin,
                                                        const ZelMathVector& iAxisDirection,
                                                        double iReferencePeriodicity,
                                                        SF::SFExpressionNodeHandle iField);
  // The field mapped from a source to a target tetrahedral mesh; both are handles of
  // resource nodes of this builder (GetRef of "#TM." ids).
  SF::SFExpressionNodeHandle CreateDiscreteTransform(SF::SFExpressionNodeHandle iSourceMesh,
                                                     SF::SFExpressionNodeHandle iTargetMesh,
                                                     SF::SFExpressionNodeHandle iField);
  // A transform guided by cross-sections, each a list of wire resource handles.
  SF::SFExpressionNodeHandle CreateGCGuidedTransform(
      const std::vector<std::vector<SF::SFExpressionNodeHandle>>& iCrossSections, SF::SFExpressionNodeHandle iField);
  // A pattern with strides and a reference point that follows a face (gate 46).
  SF::SFExpressionNodeHandle CreateFollowSurface(const ZelMathVector& iStrides, const ZelMathPoint& iReference,
                                                 SF::SFExpressionNodeHandle iFace, SF::SFExpressionNodeHandle iField);
  // The cell [reference, reference + strides) of the field repeated along each axis of
  // positive stride (gate 44).
  SF::SFExpressionNodeHandle CreateXYZPattern(const ZelMathVector& iStrides, const ZelMathPoint& iReference,
                                              SF::SFExpressionNodeHandle iField);

  // ---- references
  // The resource node of an id: one handle per id for the life of the builder. With a
  // resolver the node is the resolver's (kind 31), without one an unresolved node (30).
  SF::SFExpressionNodeHandle GetRef(const std::string& iResourceId, SF::SFResourceResolver* iResolver);
  // Obsolete: always the empty handle; touches nothing.
  SF::SFExpressionNodeHandle CreateRef(const std::string& iResourceId, std::string& ioText,
                                       SF::SFResourceResolver* iResolver);
  // The root of the graph parsed from a text; the empty handle when it does not parse.
  SF::SFExpressionNodeHandle CreateFromExistingExpression(const std::string& iExpression,
                                                          SF::SFResourceResolver* iResolver);

 private:
  using NodeTable = std::unordered_map<SF::SFExpressionNodeHandle, std::shared_ptr<ZelSFDagNodeQuery>,
                                       ExprHandleHashFct, ExprHandleEqualFct>;

  // Private building blocks (exported with the class).
  SF::SFExpressionNodeHandle CreateOp(SF::SFNodeType iType);
  SF::SFExpressionNodeHandle CreateUnaryOp(SF::SFNodeType iType, SF::SFExpressionNodeHandle iOperand,
                                           bool iWithExecutionInfos);
  SF::SFExpressionNodeHandle CreateBinaryOp(SF::SFNodeType iType, SF::SFExpressionNodeHandle iLeft,
                                            SF::SFExpressionNodeHandle iRight, bool iWithExecutionInfos);
  HRESULT SetUnaryOpLHS(const std::shared_ptr<SF::SFDagNode>& iUnaryOp, SF::SFExpressionNodeHandle iOperand);
  HRESULT SetBinaryOpLHSAndRHS(const std::shared_ptr<SF::SFDagNode>& iBinaryOp, SF::SFExpressionNodeHandle iLeft,
                               SF::SFExpressionNodeHandle iRight);

  // Records a node: its query in the node table, and a handle of this builder on it.
  SF::SFExpressionNodeHandle Record(std::shared_ptr<SF::SFDagNode> iNode);
  // The node of a handle through GetNodeQuery; null after the lookup's diagnostic.
  std::shared_ptr<SF::SFDagNode> NodeOf(SF::SFExpressionNodeHandle iHandle);
  // A handle of this builder without node query: the result of a refused gated node.
  SF::SFExpressionNodeHandle HandleWithoutQuery() const;
  bool Supports(SF::SFNodeType iType) const;
  // A public one- or two-operand operation: its null result gets the " Ln" line.
  SF::SFExpressionNodeHandle Checked(SF::SFExpressionNodeHandle iNode, const char* iOperation, const char* iCondition,
                                     int iLine) const;
  // Adds the open faces of a two-domain wall (sub-domain 1, then 2).
  template <class TWall>
  HRESULT AddOpenFaces(const char* iOperation, TWall& ioWall, const std::vector<SF::SFExpressionNodeHandle>& iFaces1,
                       const std::vector<SF::SFExpressionNodeHandle>& iFaces2);

  SF::SFExpressionNodeHandle _root;
  NodeTable _nodes;
  std::unordered_map<std::string, SF::SFExpressionNodeHandle> _references;
  int _ctrl;
};
