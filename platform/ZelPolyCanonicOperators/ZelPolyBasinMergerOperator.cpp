#include "ZelPolyBasinMergerOperator.h"
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>
#include <boost/pending/disjoint_sets.hpp>

ZelPolyBasinMergerOperator* ZelPolyBasinMergerOperator::CreateInstance(ZelIPolyMesh* iMesh,
                                                                       const ZelPolyWatershedSegmentationData_t& iData) {
  if (!iMesh) return nullptr;
  return new ZelPolyBasinMergerOperator(iMesh, iData);
}

HRESULT ZelPolyBasinMergerOperator::Run(ZelPolyWatershedSegmentationData_t& oData, double iThreshold) {
  oData.Clear();
  // Dense indices of the basins.
  std::vector<int> ids;
  std::unordered_map<int, size_t> index;
  for (const auto& [id, basin] : _data.m_Basins) {
    index[id] = ids.size();
    ids.push_back(id);
  }
  const size_t n = ids.size();
  std::vector<size_t> rank(n), parent(n);
  boost::disjoint_sets<size_t*, size_t*> sets(rank.data(), parent.data());
  std::vector<double> minimum(n);
  std::vector<int> smallestId(n);
  for (size_t i = 0; i < n; ++i) {
    sets.make_set(i);
    auto it = _data.m_BasinMinimum.find(ids[i]);
    minimum[i] = it == _data.m_BasinMinimum.end() ? 0.0 : it->second;
    smallestId[i] = ids[i];
  }
  std::vector<std::tuple<double, int, int>> saddles;
  for (const auto& [pair, height] : _data.m_Saddles)
    if (index.count(pair.first) && index.count(pair.second)) saddles.emplace_back(height, pair.first, pair.second);
  std::sort(saddles.begin(), saddles.end());
  for (const auto& [height, a, b] : saddles) {
    const size_t ra = sets.find_set(index[a]), rb = sets.find_set(index[b]);
    if (ra == rb) continue;
    const double depth = height - std::max(minimum[ra], minimum[rb]);
    if (!(depth < iThreshold)) continue;
    const double low = std::min(minimum[ra], minimum[rb]);
    const int id = std::min(smallestId[ra], smallestId[rb]);
    sets.link(ra, rb);
    const size_t r = sets.find_set(ra);
    minimum[r] = low;
    smallestId[r] = id;
  }
  std::vector<int> mergedId(n);
  for (size_t i = 0; i < n; ++i) mergedId[i] = smallestId[sets.find_set(i)];
  // The merged basins' sets: a copy of the set for a basin that merged with none, the
  // union of the sources otherwise.
  std::map<int, std::vector<const ZelPolyTriangleIndexSet*>> sources;
  for (const auto& [id, basin] : _data.m_Basins) {
    const int to = mergedId[index[id]];
    sources[to].push_back(&basin->m_TriangleIndxs);
    oData.m_BasinMinimum[to] = minimum[sets.find_set(index[id])];
    if (id == to)
      if (auto s = _data.m_BasinSeed.find(id); s != _data.m_BasinSeed.end()) oData.m_BasinSeed[to] = s->second;
  }
  for (const auto& [to, from] : sources) {
    auto merged = std::make_unique<ZelPolyWatershedBasin>();
    merged->m_TriangleIndxs = from.size() == 1 ? *from[0] : ZelPolyTriangleIndexSet::Union(from);
    oData.m_Basins.emplace(to, std::move(merged));
  }
  for (const auto& [id, basin] : oData.m_Basins)
    oData.m_BasinTriangleCount[id] = static_cast<int>(basin->m_TriangleIndxs.size());
  for (const auto& [pair, height] : _data.m_Saddles) {
    if (!index.count(pair.first) || !index.count(pair.second)) continue;
    const int a = mergedId[index[pair.first]], b = mergedId[index[pair.second]];
    if (a == b) continue;
    const std::pair<int, int> key(std::min(a, b), std::max(a, b));
    auto [it, added] = oData.m_Saddles.emplace(key, height);
    if (!added) it->second = std::min(it->second, height);
  }
  return S_OK;
}
