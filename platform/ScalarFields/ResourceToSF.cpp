#include "ResourceToSF.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <new>
#include "LatticeNBModel.h"
#include "SFDistanceSources.h"
#include "SFModelContext.h"
#include "SFResourceResolver.h"
#include "SFTetMesh.h"

namespace SF {

ResourceToSF::ResourceToSF() : SFDagNode(UNRESOLVEDREF) { SetHeight(0); }

ResourceToSF::~ResourceToSF() = default;

HRESULT ResourceToSF::SetExpressionId(const std::string& iId) {
  if (iId.empty()) {
    ZEL_DIAG_NOT_SATISFIED(!iId.empty());
    return E_INVALIDARG;
  }
  for (unsigned char c : iId) {
    if (c <= ' ' || c == 0x7F) {
      ZEL_DIAG_ERROR("an expression id holds no blank or control character: " + iId);
      return E_INVALIDARG;
    }
  }
  _expressionId = iId;
  return S_OK;
}

const std::string& ResourceToSF::GetExpressionId() const { return _expressionId; }

// {B3876559-76EC-4A39-9DAB-33F3D9998D34}
SFGUID ResourceToSF::GetSFResourceTypeS() {
  return {0xB3876559u, 0x76ECu, 0x4A39u, {0x9D, 0xAB, 0x33, 0xF3, 0xD9, 0x99, 0x8D, 0x34}};
}
const char* ResourceToSF::GetSFResourceTypeTagS() { return "#RES."; }
SFGUID ResourceToSF::GetSFResourceType() const { return GetSFResourceTypeS(); }
const char* ResourceToSF::GetSFResourceTypeTag() const { return GetSFResourceTypeTagS(); }

std::shared_ptr<SFDagNode> ResourceToSF::GetMemoizedDag() const {
  if (_memoizedDag) return _memoizedDag;
  return _resolved ? _resolved->GetMemoizedDag() : nullptr;
}

std::shared_ptr<SFFieldSource> ResourceToSF::GetEffectiveSource() const {
  if (_source) return _source;
  return _resolved ? _resolved->GetEffectiveSource() : nullptr;
}

bool ResourceToSF::IsEvaluable() const { return GetMemoizedDag() || GetEffectiveSource(); }

void ResourceToSF::MoveFrom(SFDagNode& iOther) {
  SFDagNode::MoveFrom(iOther);
  if (auto* other = dynamic_cast<ResourceToSF*>(&iOther); other && other != this) {
    _expressionId = std::move(other->_expressionId);
    _source = std::move(other->_source);
    _memoizedDag = std::move(other->_memoizedDag);
    _resolved = std::move(other->_resolved);
    _warnings = std::move(other->_warnings);
  }
}

void ResourceToSF::AddWarning(const char* iId) {
  if (!iId) return;
  for (const char* known : _warnings)
    if (std::strcmp(known, iId) == 0) return;
  _warnings.push_back(iId);
}

bool ResourceToSF::SameParameters(const SFDagNode& iOther) const {
  return GetExpressionId() == iOther.GetExpressionId();
}

HRESULT ResourceToSF::ReadyFunctor(const SFModelContext& iContext) {
  if (_memoizedDag || _source) return S_OK;
  if (_resolved && (_resolved->IsEvaluable() || _resolved->HoldsValues())) return S_OK;
  const std::shared_ptr<SFResourceResolver>& resolver = iContext.GetResolver();
  if (!resolver) {
    ZEL_DIAG_ERROR("no resolver for the resource " + _expressionId);
    return E_FAIL;
  }
  std::shared_ptr<ResourceToSF> resolved = resolver->ResolveExpressionId(_expressionId, ResolutionModeFull);
  // A grid of values is ready as it is: the node that holds it reads the values.
  if (!resolved || resolved.get() == this || !(resolved->IsEvaluable() || resolved->HoldsValues())) {
    ZEL_DIAG_ERROR("could not resolve the resource " + _expressionId);
    return E_FAIL;
  }
  _resolved = std::move(resolved);
  return S_OK;
}

HRESULT ResourceToSF::UnReadyFunctor() {
  _resolved.reset();
  return S_OK;
}

#define ZEL_SF_RESOURCE_TYPE_DEF(Class, Tag, D1, D2, D3, ...)                              \
  SFGUID Class::GetSFResourceTypeS() { return {D1, D2, D3, {__VA_ARGS__}}; }                \
  const char* Class::GetSFResourceTypeTagS() { return Tag; }                                \
  SFGUID Class::GetSFResourceType() const { return GetSFResourceTypeS(); }                  \
  const char* Class::GetSFResourceTypeTag() const { return GetSFResourceTypeTagS(); }

ZEL_SF_RESOURCE_TYPE_DEF(BarGraphToSF, "#BG.", 0x0122E615u, 0xB84Au, 0x4487u, 0xB5, 0xF4, 0xFE, 0xC2, 0x71, 0x8A, 0x57, 0x4E)
ZEL_SF_RESOURCE_TYPE_DEF(TetMeshToSF, "#TM.", 0x1CD54BC9u, 0x6151u, 0x4DEAu, 0xBC, 0x0F, 0x5E, 0x9D, 0xC7, 0xD2, 0x8B, 0x37)
ZEL_SF_RESOURCE_TYPE_DEF(ScalarGridToSF, "#SG.", 0x9606D2F2u, 0x0C3Fu, 0x4DEAu, 0xAC, 0xC7, 0x6A, 0xB1, 0xDA, 0xFF, 0x96, 0x2A)
ZEL_SF_RESOURCE_TYPE_DEF(VolumeToSF, "#VOL.", 0x9B4EE457u, 0xD98Eu, 0x4A5Fu, 0xB3, 0xE4, 0x2E, 0x37, 0x01, 0x80, 0xCB, 0xB1)
ZEL_SF_RESOURCE_TYPE_DEF(FaceToSF, "#FACE.", 0x3A78915Fu, 0x2AC0u, 0x4D65u, 0x80, 0xB2, 0xED, 0x8E, 0x08, 0x25, 0xEA, 0xF9)
ZEL_SF_RESOURCE_TYPE_DEF(ShellToSF, "#SHELL.", 0x42DE6807u, 0x140Bu, 0x4B9Fu, 0xB4, 0x7A, 0x60, 0x4B, 0xB3, 0x49, 0x05, 0xA2)
ZEL_SF_RESOURCE_TYPE_DEF(EdgeToSF, "#EDGE.", 0x171CD14Du, 0x6095u, 0x4F20u, 0xBE, 0x4B, 0xF6, 0xD5, 0xDB, 0x90, 0x8A, 0xE7)
ZEL_SF_RESOURCE_TYPE_DEF(WireToSF, "#WIRE.", 0x8280877Au, 0xC297u, 0x4175u, 0x80, 0xFC, 0xFC, 0xF5, 0x62, 0x92, 0x89, 0x1D)
ZEL_SF_RESOURCE_TYPE_DEF(PolyBodyToSF, "#PB.", 0x063027D8u, 0x5648u, 0x4D2Du, 0xBF, 0xDB, 0x18, 0x33, 0x95, 0xBB, 0xFA, 0x61)
ZEL_SF_RESOURCE_TYPE_DEF(PolyBodyToSFGrid, "#PBG.", 0x811FA969u, 0x1006u, 0x4499u, 0xBD, 0x46, 0xD6, 0x2C, 0xC2, 0xFE, 0xA0, 0x1A)
ZEL_SF_RESOURCE_TYPE_DEF(NoxResourceToSF, "#NOX.", 0x57B1EB9Bu, 0x4752u, 0x4DC4u, 0xBE, 0xEF, 0x17, 0xC6, 0xEA, 0x3C, 0xCE, 0x43)
#undef ZEL_SF_RESOURCE_TYPE_DEF

BarGraphToSF::BarGraphToSF(std::shared_ptr<LatticeNBModel> iBarGraph) : _barGraph(std::move(iBarGraph)) {
  if (_barGraph) SetSource(SFMakeBarGraphSource(*_barGraph));
}

HRESULT BarGraphToSF::ComputeScalars(const SFModelContext& iContext) {
  if (!_barGraph) {
    ZEL_DIAG_NULL(_barGraph);
    return E_FAIL;
  }
  const double step = iContext.GetStep();
  if (!(step > 0.0) || !std::isfinite(step)) {
    ZEL_DIAG_ERROR("the bar graph " + GetExpressionId() + " needs a positive step, not " + std::to_string(step));
    return E_INVALIDARG;
  }
  std::shared_ptr<SFFieldSource> field;
  try {
    field = SFMakeBarGraphSource(*_barGraph);
  } catch (const std::bad_alloc&) {
    ZEL_DIAG_FAILED(E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  if (!field) {
    std::string fault;
    SFCheckBarGraph(*_barGraph, fault);
    ZEL_DIAG_ERROR("the bar graph " + GetExpressionId() + " cannot give a field: " + fault);
    return E_INVALIDARG;
  }
  SetSource(field);

  const LatticeNBModel& model = *_barGraph;
  if (model.NumBeams() == 0) return S_OK;
  double thinnest = std::numeric_limits<double>::max();
  ZelMathBox reach;
  for (auto [it, end] = model.GetBeams(); it != end; ++it) {
    const LatticeNBModel::BeamType& beam = model.GetBeam(*it);
    thinnest = std::min({thinnest, beam.firstRadius, beam.secondRadius});
    for (uint32_t id : {beam.first, beam.second}) {
      const LatticeNBModel::NodeType& n = model.GetNodeFromId(id);
      const double r = id == beam.first ? beam.firstRadius : beam.secondRadius;
      reach.Add(ZelMathPoint(n.x - r, n.y - r, n.z - r));
      reach.Add(ZelMathPoint(n.x + r, n.y + r, n.z + r));
    }
  }
  if (2.0 * thinnest < step) AddWarning(kBeamsThinnerThanStepWarning);
  const ZelMathBox& box = iContext.GetBox();
  if (!box.IsEmpty()) {
    bool meets = true;
    for (int k = 0; k < 3; ++k) meets = meets && reach.Low()[k] <= box.High()[k] && box.Low()[k] <= reach.High()[k];
    if (!meets) AddWarning(kOutsideModelBoxWarning);
  }
  return S_OK;
}

TetMeshToSF::TetMeshToSF(std::shared_ptr<SFTetMesh> iMesh) : _tetMesh(std::move(iMesh)) {
  if (_tetMesh) SetSource(SFMakeTetMeshSource(*_tetMesh));
}

void PolyBodyToSF::MoveFrom(SFDagNode& iOther) {
  ResourceToSF::MoveFrom(iOther);
  if (auto* other = dynamic_cast<PolyBodyToSF*>(&iOther); other && other != this) _polyBody = std::move(other->_polyBody);
}

void PolyBodyToSFGrid::MoveFrom(SFDagNode& iOther) {
  ResourceToSF::MoveFrom(iOther);
  if (auto* other = dynamic_cast<PolyBodyToSFGrid*>(&iOther); other && other != this) {
    _polyBody = std::move(other->_polyBody);
    _grid = std::move(other->_grid);
  }
}

void BarGraphToSF::MoveFrom(SFDagNode& iOther) {
  ResourceToSF::MoveFrom(iOther);
  if (auto* other = dynamic_cast<BarGraphToSF*>(&iOther); other && other != this) _barGraph = std::move(other->_barGraph);
}

void TetMeshToSF::MoveFrom(SFDagNode& iOther) {
  ResourceToSF::MoveFrom(iOther);
  if (auto* other = dynamic_cast<TetMeshToSF*>(&iOther); other && other != this) _tetMesh = std::move(other->_tetMesh);
}

void ScalarGridToSF::MoveFrom(SFDagNode& iOther) {
  ResourceToSF::MoveFrom(iOther);
  if (auto* other = dynamic_cast<ScalarGridToSF*>(&iOther); other && other != this) _grid = std::move(other->_grid);
}

#define ZEL_SF_CELL_SOURCE_DEF(Class)                   \
  Class::Class(const PolyBodyToSF* iPolyBodySource) {   \
    if (iPolyBodySource) {                              \
      SetSource(iPolyBodySource->GetSource());          \
      SetMemoizedDag(iPolyBodySource->GetMemoizedDag()); \
    }                                                   \
  }
ZEL_SF_CELL_SOURCE_DEF(VolumeToSF)
ZEL_SF_CELL_SOURCE_DEF(FaceToSF)
ZEL_SF_CELL_SOURCE_DEF(ShellToSF)
ZEL_SF_CELL_SOURCE_DEF(EdgeToSF)
ZEL_SF_CELL_SOURCE_DEF(WireToSF)
#undef ZEL_SF_CELL_SOURCE_DEF

}  // namespace SF
