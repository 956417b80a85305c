#include "SFDagFromExpression.h"
#include <charconv>
#include <string_view>
#include <vector>
#include "SFExpressionTokens.h"
#include "SFNodes.h"
#include "SFResourceResolver.h"

namespace SF {

namespace {

// Parsed offsets accept execution infos, as the builders' offsets do.
template <class T>
class ParsedNodeWithInfos : public T {
 public:
  using T::T;
  bool HasExecutionInfo() const override { return true; }
  SFExecutionInfo* GetExecutionInfo(SFGUID iType) const override {
    for (const auto& info : _infos)
      if (info->GetTypeGUID() == iType) return info.get();
    return nullptr;
  }
  HRESULT AddExecutionInfo(SFExecutionInfo* iInfo) override {
    std::shared_ptr<SFExecutionInfo> info(iInfo);
    if (!info) {
      ZEL_DIAG_NULL(iInfo);
      return E_INVALIDARG;
    }
    if (GetExecutionInfo(info->GetTypeGUID())) {
      ZEL_DIAG_NOT_SATISFIED(GetExecutionInfo(info->GetTypeGUID()) == nullptr);
      return E_FAIL;
    }
    _infos.push_back(std::move(info));
    return S_OK;
  }

 private:
  std::vector<std::shared_ptr<SFExecutionInfo>> _infos;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Names and ids hold no control character (blanks cannot occur inside a field).
bool IsWord(std::string_view iText) {
  for (unsigned char c : iText)
    if (c < ' ' || c == 0x7F) return false;
  return !iText.empty();
}

class Parser {
 public:
  Parser(std::string_view iText, SFResourceResolver* iResolver, ResolutionMode iMode)
      : _text(iText), _resolver(iResolver), _mode(iMode) {}

  // The root, or null after one diagnostic line.
  std::shared_ptr<SFDagNode> Run() {
    std::shared_ptr<SFDagNode> root = Parse();
    if (!root && !_reported)
      ZelDiag::Error("BuildFromExpression", ZEL_FILE_STEM, __LINE__, _error.empty() ? "cannot parse" : _error);
    return root;
  }

 private:
  std::shared_ptr<SFDagNode> Parse();

  struct Frame {
    std::shared_ptr<SFDagNode> node;
    int operands;
    int attached;
  };

  void SkipBlanks() {
    while (_pos < _text.size() && IsBlank(_text[_pos])) ++_pos;
  }
  size_t RunEnd(size_t iFrom) const {
    size_t end = iFrom;
    while (end < _text.size() && !IsBlank(_text[end])) ++end;
    return end;
  }
  // The next blank-separated field, or false at the end of the text.
  bool Field(std::string_view& oField) {
    SkipBlanks();
    if (_pos >= _text.size()) return Fail("the text ends where a parameter is expected");
    const size_t end = RunEnd(_pos);
    oField = _text.substr(_pos, end - _pos);
    _pos = end;
    return true;
  }
  bool Number(double& oValue) {
    std::string_view f;
    if (!Field(f)) return false;
    if (!SFParseNumber(f, oValue)) return Fail(Quoted(f, " is not a finite number"));
    return true;
  }
  bool Point(double& x, double& y, double& z) { return Number(x) && Number(y) && Number(z); }
  bool Integer(int32_t& oValue) {
    std::string_view f;
    if (!Field(f)) return false;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), oValue);
    if (ec != std::errc() || end != f.data() + f.size()) return Fail(Quoted(f, " is not an integer"));
    return true;
  }
  bool Count(size_t& oCount) {
    int32_t n = 0;
    if (!Integer(n)) return false;
    if (n < 0) return Fail("a count cannot be negative");
    oCount = static_cast<size_t>(n);
    return true;
  }
  bool Resource(std::string_view iId, std::shared_ptr<ResourceToSF>& oNode);
  bool ResourceField(std::shared_ptr<ResourceToSF>& oNode) {
    std::string_view id;
    return Field(id) && Resource(id, oNode);
  }
  bool ResourceList(std::vector<std::shared_ptr<ResourceToSF>>& oList) {
    size_t n = 0;
    if (!Count(n)) return false;
    for (size_t i = 0; i < n; ++i) {
      std::shared_ptr<ResourceToSF> r;
      if (!ResourceField(r)) return false;
      oList.push_back(std::move(r));
    }
    return true;
  }
  bool Operator(std::shared_ptr<SFDagNode>& oNode, int& oOperands);
  bool Parameters(const SFTokenEntry& iEntry, std::shared_ptr<SFDagNode>& oNode);
  // A token as diagnostics quote it: at most 32 characters, so a huge input never fills a
  // line; iBefore and iAfter around it. Appended piece by piece: GCC 12 at -O3 sees an
  // overlap that is not there in chained operator+ on temporaries.
  static std::string Quoted(std::string_view iToken, std::string_view iAfter = {}, std::string_view iBefore = {}) {
    std::string text(iBefore);
    text.append(1, '\'').append(iToken.substr(0, 32)).append(iToken.size() > 32 ? "...'" : "'").append(iAfter);
    return text;
  }

  bool Fail(const std::string& iWhy) {
    if (_error.empty()) _error = iWhy + " (at offset " + std::to_string(_pos) + ")";
    return false;
  }

  std::string_view _text;
  SFResourceResolver* _resolver;
  ResolutionMode _mode;
  size_t _pos = 0;
  std::string _error;
  bool _reported = false;  // a resolver line was written instead of _error
};

bool Parser::Resource(std::string_view iId, std::shared_ptr<ResourceToSF>& oNode) {
  const std::string id(iId);
  if (_resolver) {
    std::shared_ptr<ResourceToSF> node = _resolver->ResolveExpressionId(id, _mode);
    if (!node) {
      ZelDiag::Write("Error in SFDagFromExpression::BuildFromExpression, could not create ResourceToSF for:" + id);
      _reported = true;
      return false;
    }
    if (node->GetExpressionId().empty() && ZelFailed(node->SetExpressionId(id))) {
      _reported = true;
      return false;
    }
    node->SetTypeTag(RESOLVEDREF);
    node->SetHeight(0);
    oNode = std::move(node);
    return true;
  }
  auto node = std::make_shared<ResourceToSF>();
  if (!IsWord(id)) {
    ZelDiag::Write("Error in SFDagFromExpression::BuildFromExpression, could not create unresolved resource node for:" + id);
    _reported = true;
    return false;
  }
  node->SetExpressionId(id);
  oNode = std::move(node);
  return true;
}

bool Parser::Operator(std::shared_ptr<SFDagNode>& oNode, int& oOperands) {
  SkipBlanks();
  if (_pos >= _text.size()) return Fail("the text ends where an operand is expected");
  const size_t start = _pos;
  const size_t end = RunEnd(start);
  const std::string_view run = _text.substr(start, end - start);
  const char first = run[0];
  if (first == 'f') {
    std::string_view number = run.substr(1);
    bool negate = false;
    if (number.size() > 1 && number[0] == '-' && number[1] == '-') {
      negate = true;  // "f-" followed by a negative number text
      number.remove_prefix(1);
    }
    double v = 0.0;
    if (!SFParseNumber(number, v)) return Fail(Quoted(run, " is not a constant"));
    _pos = end;
    oNode = std::make_shared<SFConstant>(negate ? -v : v);
    oOperands = 0;
    return true;
  }
  if (first == '#') {
    std::shared_ptr<ResourceToSF> r;
    _pos = end;
    if (!Resource(run, r)) return false;
    oNode = std::move(r);
    oOperands = 0;
    return true;
  }
  if (first == '$') return Fail("the end mark stands where an operand is expected");
  const SFTokenEntry* entry = SFFindTokenByChar(first);
  if (!entry) return Fail(Quoted(run, {}, "unknown token "));
  _pos = start + 1;  // a one-character token may touch what follows it
  if (first == '&') {
    std::shared_ptr<ResourceToSF> r;
    if (!ResourceField(r)) return false;
    oNode = std::move(r);
    oOperands = 0;
    return true;
  }
  oOperands = entry->operands;
  return Parameters(*entry, oNode);
}

bool Parser::Parameters(const SFTokenEntry& iEntry, std::shared_ptr<SFDagNode>& oNode) {
  switch (iEntry.params) {
    case SFParamForm::None:
      if (iEntry.code == VARYINGOFFSET) oNode = std::make_shared<ParsedNodeWithInfos<SFCompose>>(VARYINGOFFSET);
      else if (iEntry.operands == 2) oNode = std::make_shared<SFCompose>(iEntry.code);
      else oNode = std::make_shared<SFOp>(iEntry.code);
      return true;
    case SFParamForm::NameValue: {
      std::string_view name;
      double v = 0.0;
      if (!Field(name) || !Number(v)) return false;
      if (!IsWord(name)) return Fail("a parameter name holds a control character");
      oNode = std::make_shared<SFVariable>(std::string(name), v);
      return true;
    }
    case SFParamForm::Value: {
      double v = 0.0;
      if (!Number(v)) return false;
      if (iEntry.code == OFFSET) oNode = std::make_shared<ParsedNodeWithInfos<SFDagOffset>>(v);
      else oNode = std::make_shared<SFBlendNode>(v);
      return true;
    }
    case SFParamForm::Affine: {
      double c[12];
      for (double& v : c)
        if (!Number(v)) return false;
      oNode = std::make_shared<SFAffineTransform>(c, 12);
      return true;
    }
    case SFParamForm::Cylindrical: {
      double o[3], a[3], p = 0.0;
      if (!Point(o[0], o[1], o[2]) || !Point(a[0], a[1], a[2]) || !Number(p)) return false;
      oNode = std::make_shared<SFCylindricalTransform>(ZelMathPoint(o[0], o[1], o[2]), ZelMathVector(a[0], a[1], a[2]), p);
      return true;
    }
    case SFParamForm::MeshPair: {
      std::shared_ptr<ResourceToSF> src, dst;
      if (!ResourceField(src) || !ResourceField(dst)) return false;
      oNode = std::make_shared<SFDiscreteTransformNode>(std::move(src), std::move(dst));
      return true;
    }
    case SFParamForm::CrossSections: {
      size_t n = 0;
      if (!Count(n)) return false;
      SFGCGuidedTransform::CrossSections sections;
      for (size_t i = 0; i < n; ++i) {
        std::vector<std::shared_ptr<ResourceToSF>> wires;
        if (!ResourceList(wires)) return false;
        sections.push_back(std::move(wires));
      }
      oNode = std::make_shared<SFGCGuidedTransform>(std::move(sections));
      return true;
    }
    case SFParamForm::Pattern: {
      auto node = std::make_shared<SFXYZPatternNode>();
      if (!Point(node->_strides.x, node->_strides.y, node->_strides.z) ||
          !Point(node->_reference.x, node->_reference.y, node->_reference.z))
        return false;
      oNode = std::move(node);
      return true;
    }
    case SFParamForm::FollowSurface: {
      auto node = std::make_shared<SFFollowSurfaceNode>();
      std::shared_ptr<ResourceToSF> face;
      if (!Point(node->_strides.x, node->_strides.y, node->_strides.z) ||
          !Point(node->_reference.x, node->_reference.y, node->_reference.z) || !ResourceField(face))
        return false;
      node->SetFace(std::move(face));
      oNode = std::move(node);
      return true;
    }
    case SFParamForm::VaryingParameter: {
      auto node = std::make_shared<SFVaryingParameterNode>();
      std::string_view name;
      int32_t mode = 0;
      std::shared_ptr<ResourceToSF> grid;
      if (!Field(name) || !Integer(mode) || !Point(node->_reference.x, node->_reference.y, node->_reference.z) ||
          !Point(node->_direction.x, node->_direction.y, node->_direction.z) ||
          !Point(node->_left.x, node->_left.y, node->_left.z) || !Point(node->_up.x, node->_up.y, node->_up.z) ||
          !ResourceField(grid))
        return false;
      if (!IsWord(name)) return Fail("a parameter name holds a control character");
      node->SetName(std::string(name));
      node->_interpolationMode = static_cast<InterpolationMode>(mode);
      node->SetScalarGrid(std::move(grid));
      oNode = std::move(node);
      return true;
    }
    case SFParamForm::OpenFaces: {
      std::vector<std::shared_ptr<ResourceToSF>> faces[2];
      if (!ResourceList(faces[0]) || !ResourceList(faces[1])) return false;
      std::shared_ptr<SFOpenFacesHolder> holder;
      if (iEntry.code == OFFSETWITHDOMAINS) {
        auto node = std::make_shared<ParsedNodeWithInfos<SFOffsetWithDomainsNode>>();
        holder = node;
        oNode = node;
      } else {
        auto node = std::make_shared<ParsedNodeWithInfos<SFAsymmetricOffsetWithDomainsNode>>();
        holder = node;
        oNode = node;
      }
      for (int sub = 0; sub < 2; ++sub)
        for (auto& f : faces[sub]) holder->AddOpenFace(sub + 1, std::move(f));
      return true;
    }
    case SFParamForm::ConstantValue:
    case SFParamForm::ResourceId:
      break;
  }
  return Fail("internal: no parameter reader");
}

std::shared_ptr<SFDagNode> Parser::Parse() {
  std::vector<Frame> stack;
  std::shared_ptr<SFDagNode> root;
  while (!root) {
    std::shared_ptr<SFDagNode> node;
    int operands = 0;
    if (!Operator(node, operands)) return nullptr;
    if (operands > 0) {
      if (stack.size() >= SFMaxExpressionDepth) {
        Fail("operands nest deeper than " + std::to_string(SFMaxExpressionDepth));
        return nullptr;
      }
      stack.push_back({std::move(node), operands, 0});
      continue;
    }
    // A complete operand: attach it, and every node it completes in turn.
    while (true) {
      if (stack.empty()) {
        root = std::move(node);
        break;
      }
      Frame& top = stack.back();
      if (top.attached == 0) top.node->SetLhs(std::move(node));
      else top.node->SetRhs(std::move(node));
      if (++top.attached < top.operands) break;
      node = std::move(top.node);
      stack.pop_back();
      node->SetHeight(SFHeightFromOperands(*node));
    }
  }
  SkipBlanks();
  if (_pos < _text.size() && _text[_pos] == '$') {
    ++_pos;
    SkipBlanks();
  }
  if (_pos < _text.size()) {
    Fail("text follows the end of the expression");
    return nullptr;
  }
  return root;
}

}  // namespace

std::shared_ptr<SFDagNode> SFDagFromExpression::BuildFromExpression(const std::string& iText,
                                                                    SFResourceResolver* iResolver,
                                                                    ResolutionMode iMode) {
  Parser parser(iText, iResolver, iMode);
  return parser.Run();
}

}  // namespace SF
