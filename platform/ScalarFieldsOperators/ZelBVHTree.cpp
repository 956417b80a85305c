#include "ZelBVHTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/parallel_for.h>

#include "PolyBodyHelpers.h"
#include "ResourceToSF.h"
#include "SFDistanceSources.h"
#include "Zel3DPointSetKDTree.h"
#include "ZelDiagnostics.h"
#include "ZelPolyBody.h"

ZelBVHTree::ZelBVHTree(const ZelPolyBody& iBody, double iWeldTolerance)
    : _field(SF::SFMakePolyBodyDistanceSource(iBody, iWeldTolerance)) {
  if (!_field->IsEmpty()) _root = std::make_unique<ZelBVHNode>(_field->GetBox());
}

ZelBVHTree::~ZelBVHTree() = default;

bool ZelBVHTree::IsEmpty() const { return _field->IsEmpty(); }
bool ZelBVHTree::IsSigned() const { return _field->IsSigned(); }
const ZelMathBox& ZelBVHTree::GetBox() const { return _field->GetBox(); }

double ZelBVHTree::Distance(const ZelMathPoint& iPoint) const { return _field->Evaluate(iPoint); }

void ZelBVHTree::Distances(const ZelMathPoint* iPoints, size_t iCount, float* oValues) const {
  tbb::parallel_for(tbb::blocked_range<size_t>(0, iCount, 1024), [&](const tbb::blocked_range<size_t>& iRange) {
    for (size_t i = iRange.begin(); i < iRange.end(); ++i) {
      const double d = _field->Evaluate(iPoints[i]);
      const double cap = static_cast<double>(std::numeric_limits<float>::max());
      oValues[i] = static_cast<float>(std::clamp(d, -cap, cap));
    }
  });
}

namespace SF {

namespace {

constexpr const char* kFile = "PolyBodyHelpers";

// A field sampled on a lattice: trilinear between the samples; outside the lattice box the
// value at the nearest lattice point plus the distance to the box (a distance stays a
// distance bound there).
class SFSampledLatticeSource : public SFFieldSource {
 public:
  SFSampledLatticeSource(int iNx, int iNy, int iNz, double iStep, const ZelMathPoint& iOrigin,
                         std::vector<float> iValues)
      : _n{iNx, iNy, iNz}, _step(iStep), _origin(iOrigin), _values(std::move(iValues)) {}

  double Evaluate(const ZelMathPoint& iPoint) const override {
    double base[3];
    int cell[3];
    double t[3];
    double outside2 = 0.0;
    const double p[3] = {iPoint.x, iPoint.y, iPoint.z};
    const double o[3] = {_origin.x, _origin.y, _origin.z};
    for (int a = 0; a < 3; ++a) {
      const double hi = o[a] + _step * (_n[a] - 1);
      double c = p[a];
      if (c < o[a]) {
        outside2 += (o[a] - c) * (o[a] - c);
        c = o[a];
      } else if (c > hi) {
        outside2 += (c - hi) * (c - hi);
        c = hi;
      }
      base[a] = (c - o[a]) / _step;
      const int last = std::max(0, _n[a] - 2);
      cell[a] = std::clamp(static_cast<int>(std::floor(base[a])), 0, last);
      t[a] = _n[a] > 1 ? std::clamp(base[a] - cell[a], 0.0, 1.0) : 0.0;
    }
    double value = 0.0;
    for (int corner = 0; corner < 8; ++corner) {
      double w = 1.0;
      int idx[3];
      for (int a = 0; a < 3; ++a) {
        const int bit = (corner >> a) & 1;
        w *= bit ? t[a] : 1.0 - t[a];
        idx[a] = std::min(cell[a] + bit, _n[a] - 1);
      }
      if (w == 0.0) continue;
      value += w * At(idx[0], idx[1], idx[2]);
    }
    return value + std::sqrt(outside2);
  }
  double GetGradientStep() const override { return 1.0e-3 * _step; }

 private:
  double At(int i, int j, int k) const {
    return static_cast<double>(
        _values[(static_cast<size_t>(k) * static_cast<size_t>(_n[1]) + static_cast<size_t>(j)) *
                    static_cast<size_t>(_n[0]) +
                static_cast<size_t>(i)]);
  }

  int _n[3];
  double _step;
  ZelMathPoint _origin;
  std::vector<float> _values;
};

HRESULT CheckTree(const ZelBVHTree* iTree) {
  if (!iTree) {
    ZelDiag::NullPtr("BuildPolyBodyToSF", kFile, __LINE__, "iTree");
    return E_INVALIDARG;
  }
  if (iTree->IsEmpty()) {
    ZelDiag::Error("BuildPolyBodyToSF", kFile, __LINE__, "the tree holds no geometry");
    return E_INVALIDARG;
  }
  return S_OK;
}

HRESULT MakeSource(int iNx, int iNy, int iNz, double iStep, const ZelMathPoint& iOrigin, std::vector<float> iValues,
                   PolyBodyToSF*& oSource) {
  auto source = std::make_unique<PolyBodyToSF>();
  source->SetSource(std::make_shared<SFSampledLatticeSource>(iNx, iNy, iNz, iStep, iOrigin, std::move(iValues)));
  oSource = source.release();
  return S_OK;
}

}  // namespace

HRESULT PolyBodyHelpers::PolyBody2BVHTree(ZelPolyBody* iBody, ZelBVHTree*& oTree, double iWeldTolerance) {
  oTree = nullptr;
  if (!iBody) {
    ZelDiag::NullPtr("PolyBody2BVHTree", kFile, __LINE__, "iBody");
    return E_INVALIDARG;
  }
  try {
    auto tree = std::make_unique<ZelBVHTree>(*iBody, iWeldTolerance);
    if (tree->IsEmpty()) return 1;  // S_FALSE: nothing to put in a tree
    oTree = tree.release();
  } catch (const std::bad_alloc&) {
    ZelDiag::Failed("PolyBody2BVHTree", kFile, __LINE__, E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT PolyBodyHelpers::BuildPolyBodyToSF(const ScalarGrid& iGrid, const Zel3DPointSetKDTree* iPointTree,
                                           const ZelBVHTree* iTree, const ZelTolerance&, PolyBodyToSF*& oSource,
                                           ZelQxSFDiscretizationAccuracyLevel) {
  oSource = nullptr;
  HRESULT hr = CheckTree(iTree);
  if (ZelFailed(hr)) return hr;
  if (!iGrid.HasFrame() || !iPointTree || iPointTree->GetPointCount() != iGrid.GetPointCount()) {
    ZelDiag::NotSatisfied("BuildPolyBodyToSF", kFile, __LINE__,
                          "iPointTree && iPointTree->GetPointCount() == iGrid.GetPointCount()");
    return E_INVALIDARG;
  }
  try {
    std::vector<float> values(iPointTree->GetPointCount());
    iTree->Distances(iPointTree->GetPoints(), values.size(), values.data());
    return MakeSource(iGrid.GetNx(), iGrid.GetNy(), iGrid.GetNz(), iGrid.GetStep(), iGrid.GetOrigin(),
                      std::move(values), oSource);
  } catch (const std::bad_alloc&) {
    ZelDiag::Failed("BuildPolyBodyToSF", kFile, __LINE__, E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
}

HRESULT PolyBodyHelpers::BuildPolyBodyToSF(int iNx, int iNy, int iNz, double iStep, const ZelMathPoint& iOrigin,
                                           const ZelBVHTree* iTree, const ZelTolerance&, PolyBodyToSF*& oSource,
                                           ZelQxSFDiscretizationAccuracyLevel) {
  oSource = nullptr;
  HRESULT hr = CheckTree(iTree);
  if (ZelFailed(hr)) return hr;
  if (iNx < 1 || iNy < 1 || iNz < 1 || !(iStep > 0.0) || !std::isfinite(iStep)) {
    ZelDiag::NotSatisfied("BuildPolyBodyToSF", kFile, __LINE__, "iNx, iNy, iNz >= 1 && iStep > 0");
    return E_INVALIDARG;
  }
  const uint64_t count = static_cast<uint64_t>(iNx) * static_cast<uint64_t>(iNy) * static_cast<uint64_t>(iNz);
  if (count > kMaxDensePointCount) {
    ZelDiag::Failed("BuildPolyBodyToSF", kFile, __LINE__, E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
  try {
    std::vector<float> values(static_cast<size_t>(count));
    const size_t plane = static_cast<size_t>(iNx) * static_cast<size_t>(iNy);
    tbb::parallel_for(tbb::blocked_range<int>(0, iNz), [&](const tbb::blocked_range<int>& iRange) {
      std::vector<ZelMathPoint> row(static_cast<size_t>(iNx));
      for (int k = iRange.begin(); k < iRange.end(); ++k)
        for (int j = 0; j < iNy; ++j) {
          for (int i = 0; i < iNx; ++i)
            row[static_cast<size_t>(i)] = {iOrigin.x + iStep * i, iOrigin.y + iStep * j, iOrigin.z + iStep * k};
          float* out = values.data() + static_cast<size_t>(k) * plane + static_cast<size_t>(j) * iNx;
          for (int i = 0; i < iNx; ++i) {
            const double d = iTree->Distance(row[static_cast<size_t>(i)]);
            const double cap = static_cast<double>(std::numeric_limits<float>::max());
            out[i] = static_cast<float>(std::clamp(d, -cap, cap));
          }
        }
    });
    return MakeSource(iNx, iNy, iNz, iStep, iOrigin, std::move(values), oSource);
  } catch (const std::bad_alloc&) {
    ZelDiag::Failed("BuildPolyBodyToSF", kFile, __LINE__, E_OUTOFMEMORY);
    return E_OUTOFMEMORY;
  }
}

}  // namespace SF
