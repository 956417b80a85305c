#include "SFDagToExpression.h"
#include <atomic>
#include <vector>
#include "SFExpressionTokens.h"
#include "SFNodes.h"

namespace SF {

namespace {

bool IsWord(const std::string& iText) {
  if (iText.empty()) return false;
  for (unsigned char c : iText)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

class Writer {
 public:
  explicit Writer(std::string& ioText) : _text(ioText) {}
  bool Number(double v) {
    if (!SFFormatNumber(v, _text)) return Fail("a number that is not finite cannot be printed");
    _text += ' ';
    return true;
  }
  bool Point(double x, double y, double z) { return Number(x) && Number(y) && Number(z); }
  bool Word(const std::string& w, const char* iWhat) {
    if (!IsWord(w)) return Fail(std::string(iWhat) + " '" + w + "' cannot stand in a text");
    _text.append(w).push_back(' ');
    return true;
  }
  bool Count(size_t n) {
    _text.append(std::to_string(n)).push_back(' ');
    return true;
  }
  bool Id(const std::shared_ptr<ResourceToSF>& r) {
    if (!r) return Fail("a resource parameter is missing");
    return Word(r->GetExpressionId(), "the resource id");
  }
  bool Ids(const std::vector<std::shared_ptr<ResourceToSF>>& list) {
    Count(list.size());
    for (const auto& r : list)
      if (!Id(r)) return false;
    return true;
  }
  bool Fail(const std::string& iWhy) {
    _error = iWhy;
    return false;
  }
  const std::string& Error() const { return _error; }
  std::string& Text() { return _text; }

 private:
  std::string& _text;
  std::string _error;
};

template <class T>
const T* As(const SFDagNode& n) {
  return dynamic_cast<const T*>(&n);
}

bool WriteNode(const SFDagNode& iNode, Writer& w) {
  const SFTokenEntry* entry = SFFindTokenByCode(iNode.GetTypeTag());
  if (!entry) return w.Fail("a node of kind " + std::to_string(iNode.GetTypeTag()) + " has no text");
  const std::string kindText = "a node of kind " + std::to_string(iNode.GetTypeTag());
  std::string& t = w.Text();
  switch (entry->params) {
    case SFParamForm::None:
      t.push_back(entry->token);
      t.push_back(' ');
      return true;
    case SFParamForm::ConstantValue: {
      double v = 0.0;
      if (ZelFailed(iNode.GetConstant(v))) return w.Fail(kindText + " holds no value");
      t.push_back('f');
      return w.Number(v);
    }
    case SFParamForm::ResourceId: {
      const std::string& id = iNode.GetExpressionId();
      if (!id.empty() && id[0] != '#') t.append("& ");
      return w.Word(id, "the resource id");
    }
    case SFParamForm::NameValue: {
      auto* var = As<SFVariable>(iNode);
      if (!var) return w.Fail(kindText + " is not a named parameter");
      t.append("v ");
      return w.Word(var->GetName(), "the parameter name") && w.Number(var->GetValue());
    }
    case SFParamForm::Value: {
      double v = 0.0;
      if (auto* off = As<SFDagOffset>(iNode)) v = off->GetOffset();
      else if (auto* blend = As<SFBlendNode>(iNode)) v = blend->GetBlendValue();
      else return w.Fail(kindText + " holds no value");
      t.push_back(entry->token);
      t.push_back(' ');
      return w.Number(v);
    }
    case SFParamForm::Affine: {
      auto* affine = As<SFAffineTransform>(iNode);
      if (!affine) return w.Fail(kindText + " is not an affine transform");
      double c[12];
      affine->GetCoef(c, 12);
      t.append("A ");
      for (double v : c)
        if (!w.Number(v)) return false;
      return true;
    }
    case SFParamForm::Cylindrical: {
      auto* cyl = As<SFCylindricalTransform>(iNode);
      if (!cyl) return w.Fail(kindText + " is not a cylindrical transform");
      t.append("W ");
      const auto& o = cyl->GetOrigin();
      const auto& a = cyl->GetAxis();
      return w.Point(o.x, o.y, o.z) && w.Point(a.x, a.y, a.z) && w.Number(cyl->GetReferencePeriodicity());
    }
    case SFParamForm::MeshPair: {
      auto* discrete = As<SFDiscreteTransformNode>(iNode);
      if (!discrete) return w.Fail(kindText + " is not a discrete transform");
      t.append("D ");
      return w.Id(discrete->GetSourceMesh()) && w.Id(discrete->GetTargetMesh());
    }
    case SFParamForm::CrossSections: {
      auto* gc = As<SFGCGuidedTransform>(iNode);
      if (!gc) return w.Fail(kindText + " is not a guided transform");
      t.append("G ");
      w.Count(static_cast<size_t>(gc->GetCrossSectionCount()));
      for (int i = 0; i < gc->GetCrossSectionCount(); ++i) {
        w.Count(static_cast<size_t>(gc->GetCrossSectionWireCount(i)));
        for (int j = 0; j < gc->GetCrossSectionWireCount(i); ++j)
          if (!w.Id(gc->GetWire(i, j))) return false;
      }
      return true;
    }
    case SFParamForm::Pattern: {
      auto* p = As<SFXYZPatternNode>(iNode);
      if (!p) return w.Fail(kindText + " is not an XYZ pattern");
      t.append("L ");
      return w.Point(p->_strides.x, p->_strides.y, p->_strides.z) &&
             w.Point(p->_reference.x, p->_reference.y, p->_reference.z);
    }
    case SFParamForm::FollowSurface: {
      auto* p = As<SFFollowSurfaceNode>(iNode);
      if (!p) return w.Fail(kindText + " is not a follow-surface pattern");
      t.append("F ");
      return w.Point(p->_strides.x, p->_strides.y, p->_strides.z) &&
             w.Point(p->_reference.x, p->_reference.y, p->_reference.z) && w.Id(p->GetFace());
    }
    case SFParamForm::VaryingParameter: {
      auto* p = As<SFVaryingParameterNode>(iNode);
      if (!p) return w.Fail(kindText + " is not a varying parameter");
      t.append("P ");
      if (!w.Word(p->GetName(), "the parameter name")) return false;
      t.append(std::to_string(static_cast<int32_t>(p->_interpolationMode))).push_back(' ');
      return w.Point(p->_reference.x, p->_reference.y, p->_reference.z) &&
             w.Point(p->_direction.x, p->_direction.y, p->_direction.z) &&
             w.Point(p->_left.x, p->_left.y, p->_left.z) && w.Point(p->_up.x, p->_up.y, p->_up.z) &&
             w.Id(p->GetScalarGrid());
    }
    case SFParamForm::OpenFaces: {
      const SFOpenFacesHolder* faces = As<SFOffsetWithDomainsNode>(iNode);
      if (!faces) faces = As<SFAsymmetricOffsetWithDomainsNode>(iNode);
      if (!faces) return w.Fail(kindText + " is not an offset with domains");
      t.push_back(entry->token);
      t.push_back(' ');
      for (int sub = 1; sub <= 2; ++sub) {
        w.Count(static_cast<size_t>(faces->GetOpenFacesCount(sub)));
        for (int j = 0; j < faces->GetOpenFacesCount(sub); ++j)
          if (!w.Id(faces->GetFace(sub, j))) return false;
      }
      return true;
    }
  }
  return w.Fail(kindText + " has no text");
}

}  // namespace

HRESULT SFDagToExpression::NodeText(const SFDagNode& iNode, std::string& oText) {
  std::string text;
  Writer w(text);
  if (!WriteNode(iNode, w)) {
    ZEL_DIAG_ERROR(w.Error());
    return E_FAIL;
  }
  oText = std::move(text);
  return S_OK;
}

namespace {
std::atomic<HRESULT> gExportFailureForTest{0};
}

void SFDagToExpression::SetExportFailureForTest(HRESULT iStatus) { gExportFailureForTest = iStatus < 0 ? iStatus : 0; }

HRESULT SFDagToExpression::Export(const SFDagNode& iRoot, std::string& oText, bool iAppend, bool iEndMark) const {
  if (const HRESULT refused = gExportFailureForTest; refused < 0) {
    ZEL_DIAG_ERROR("the printer refuses (test hook)");
    return refused;
  }
  std::string text;
  Writer w(text);
  std::vector<const SFDagNode*> stack{&iRoot};
  while (!stack.empty()) {
    const SFDagNode* node = stack.back();
    stack.pop_back();
    if (!WriteNode(*node, w)) {
      ZEL_DIAG_ERROR(w.Error());
      return E_FAIL;
    }
    if (text.size() > MaxTextSize) {
      ZEL_DIAG_ERROR("the text of the graph exceeds " + std::to_string(MaxTextSize) + " characters");
      return E_OUTOFMEMORY;
    }
    const int operands = node->GetOperandCount();
    if ((operands >= 1 && !node->GetLhs()) || (operands == 2 && !node->GetRhs())) {
      ZEL_DIAG_ERROR("a node of kind " + std::to_string(node->GetTypeTag()) + " misses an operand");
      return E_FAIL;
    }
    if (operands == 2) stack.push_back(node->GetRhs().get());
    if (operands >= 1) stack.push_back(node->GetLhs().get());
  }
  if (iEndMark) text.push_back('$');
  if (iAppend) oText += text;
  else oText = std::move(text);
  return S_OK;
}

HRESULT SFDagToExpression::Export(const std::shared_ptr<SFDagNode>& iRoot, std::string& oText, bool iAppend,
                                  bool iEndMark) const {
  if (!iRoot) {
    ZEL_DIAG_NULL(iRoot.get());
    return E_INVALIDARG;
  }
  return Export(*iRoot, oText, iAppend, iEndMark);
}

}  // namespace SF
