#include "ZelQxBarGraph.h"

#include <cmath>
#include <new>
#include <vector>

#include "LatticeNBModel.h"
#include "ZelMathStream.h"

namespace {
const bool kReaderRegistered = (ZelImplicitResource::RegisterReader(ZelQxBarGraph::kKind, &ZelQxBarGraph::Read), true);

bool AllFinite(const std::vector<double>& iValues) {
  for (double v : iValues)
    if (!std::isfinite(v)) return false;
  return true;
}
}  // namespace

ZelQxBarGraph::ZelQxBarGraph(std::shared_ptr<LatticeNBModel> iModel) : _model(std::move(iModel)) {
  (void)kReaderRegistered;
}

ZelQxBarGraph::~ZelQxBarGraph() = default;

HRESULT ZelQxBarGraph::Stream(ZelMathStream& ioStream) const {
  ioStream.WriteBoolean("HasModel", _model != nullptr);
  if (!_model) return S_OK;
  std::vector<double> nodes;
  for (auto [it, end] = _model->GetNodes(); it != end; ++it) {
    const auto& n = _model->GetNodeFromId(static_cast<uint32_t>(*it));
    nodes.insert(nodes.end(), {n.x, n.y, n.z, n.radius});
  }
  std::vector<int32_t> beams;
  std::vector<double> radii;
  for (auto [it, end] = _model->GetBeams(); it != end; ++it) {
    const auto& b = _model->GetBeam(*it);
    beams.insert(beams.end(), {static_cast<int32_t>(b.first), static_cast<int32_t>(b.second)});
    radii.insert(radii.end(), {b.firstRadius, b.secondRadius});
  }
  ioStream.WriteDoubleArray("Nodes", nodes);
  ioStream.WriteIntArray("Beams", beams);
  ioStream.WriteDoubleArray("BeamRadii", radii);
  return ioStream.IsWriteGood() ? S_OK : E_FAIL;
}

ZelQxBarGraph::ZelQxBarGraph(ImplicitResourceOwnership) { (void)kReaderRegistered; }

HRESULT ZelQxBarGraph::UnStream(ZelMathStream& ioStream) {
  _model.reset();
  bool hasModel = false;
  if (!ioStream.ReadBoolean("HasModel", hasModel)) return E_FAIL;
  if (!hasModel) return S_OK;
  std::vector<double> nodes, radii;
  std::vector<int32_t> beams;
  if (!ioStream.ReadDoubleArray("Nodes", nodes) || !ioStream.ReadIntArray("Beams", beams) ||
      !ioStream.ReadDoubleArray("BeamRadii", radii))
    return E_FAIL;
  if (nodes.size() % 4 != 0 || beams.size() % 2 != 0 || radii.size() != beams.size() || !AllFinite(nodes) ||
      !AllFinite(radii))
    return E_FAIL;
  auto model = std::make_shared<LatticeNBModel>();
  for (size_t n = 0; n < nodes.size(); n += 4) model->AddNode(nodes[n], nodes[n + 1], nodes[n + 2], nodes[n + 3]);
  for (size_t b = 0; b < beams.size(); b += 2) {
    if (beams[b] < 0 || beams[b + 1] < 0) return E_FAIL;
    if (!model->AddBeam(static_cast<uint32_t>(beams[b]), static_cast<uint32_t>(beams[b + 1]), radii[b], radii[b + 1]))
      return E_FAIL;
  }
  _model = std::move(model);
  return S_OK;
}

ZelImplicitResource* ZelQxBarGraph::Read(ZelMathStream& ioStream) {
  auto* graph = new (std::nothrow) ZelQxBarGraph(ImplicitResourceOwnershipResource);
  if (!graph) return nullptr;
  if (graph->UnStream(ioStream) < 0) {
    graph->Release();
    return nullptr;
  }
  return graph;
}
