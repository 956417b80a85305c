/*
 * Answers how one volume of a body touches the others, and builds new bodies from chosen cells.
 * The constructor lists the volumes once and every later call works from that list, so volumes
 * added to the body afterwards are not seen. Both queries walk a volume's shells through
 * ForEachFace and ask FirstOtherVolumeOf who else holds each face; a face with another owner is
 * stitching, otherwise it is open. The output lists of a query run in parallel, one entry per face
 * or per neighbour.
 */
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"
#include <algorithm>
#include <vector>
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"

namespace {

class VolumePartitionBodyToolKit final : public ZelPQxVolumePartitionBodyToolKit {
 public:
  explicit VolumePartitionBodyToolKit(ZelBody& iBody) : _body(iBody) {
    ZelListPtrZelCell cells;
    _body.GetCells(cells, 3);
    for (ZelCell* c : cells)
      if (c && c->IsATypeOf(ZelVolumeType)) _volumes.push_back(static_cast<ZelVolume*>(c));
  }

  bool HasVolumes() const { return !_volumes.empty(); }

  int GetVolumeNeighborhood(ZelCell* iVolume, ZelListPtrZelFace& oStitchingFaces, ZelListPtrZelCell& oNeighborVolumes,
                            ZelRawCollint& oNeighborOfFace, ZelRawCollint& oFaceCountOfNeighbor,
                            ZelListPtrZelShell& oShellOfFace) override {
    oStitchingFaces.RemoveAll();
    oNeighborVolumes.RemoveAll();
    oNeighborOfFace.RemoveAll();
    oFaceCountOfNeighbor.RemoveAll();
    oShellOfFace.RemoveAll();
    ZelVolume* volume = Find(iVolume);
    if (!volume) return E_INVALIDARG;
    ForEachFace(*volume, [&](ZelFace* iFace, ZelShell* iShell, int, int) {
      ZelVolume* neighbor = FirstOtherVolumeOf(iFace, volume);
      // The Locate test drops a second visit to a face that the volume holds twice, which would
      // count it twice for its neighbour.
      if (!neighbor || oStitchingFaces.Locate(iFace)) return;
      int pos = oNeighborVolumes.Locate(neighbor);
      // Positions start at 1, and 0 means not found. Faces whose neighbours are A, B, A give the
      // volumes A, B, the positions 1, 2, 1 and the counts 2, 1.
      if (!pos) {
        oNeighborVolumes.Append(neighbor);
        oFaceCountOfNeighbor.Append(0);
        pos = oNeighborVolumes.Size();
      }
      ++oFaceCountOfNeighbor[pos];
      oStitchingFaces.Append(iFace);
      oNeighborOfFace.Append(pos);
      oShellOfFace.Append(iShell);
    });
    return S_OK;
  }

  int GetVolumeOpenFaces(ZelCell* iVolume, ZelListPtrZelFace& oOpenFaces, ZelRawCollint& oShellIndexOfFace,
                         ZelRawCollint& oFaceIndexInShell, ZelListPtrZelShell& oShellOfFace) override {
    oOpenFaces.RemoveAll();
    oShellIndexOfFace.RemoveAll();
    oFaceIndexInShell.RemoveAll();
    oShellOfFace.RemoveAll();
    ZelVolume* volume = Find(iVolume);
    if (!volume) return E_INVALIDARG;
    ForEachFace(*volume, [&](ZelFace* iFace, ZelShell* iShell, int iShellIndex, int iFaceIndex) {
      if (FirstOtherVolumeOf(iFace, volume) || oOpenFaces.Locate(iFace)) return;
      oOpenFaces.Append(iFace);
      oShellIndexOfFace.Append(iShellIndex);
      oFaceIndexInShell.Append(iFaceIndex);
      oShellOfFace.Append(iShell);
    });
    return S_OK;
  }

  ZelBody* CreateBodyFromCells(const ZelListPtrZelCell& iCells, bool iComplementary, void* iReserved) override {
    if (iReserved) return nullptr;
    // The whole list is checked before anything is created, in complementary mode too, so a bad
    // cell leaves the factory unchanged.
    for (ZelCell* c : iCells)
      if (!c || !_body.ContainsCell(c)) return nullptr;
    std::vector<ZelCell*> chosen;
    if (iComplementary) {
      // Only listed volumes exclude something here; a listed face or edge has no effect. With
      // volumes V1, V2, V3 and V2 listed, V1 and V3 are chosen.
      for (ZelVolume* v : _volumes)
        if (!iCells.Locate(v)) chosen.push_back(v);
    } else {
      for (ZelCell* c : iCells)
        if (std::find(chosen.begin(), chosen.end(), c) == chosen.end()) chosen.push_back(c);
    }
    ZelGeoFactory* factory = _body.GetFactory();
    // Tested before CreateBody, so a refused request leaves no empty body behind.
    if (chosen.empty() || !factory) return nullptr;
    ZelBody* result = factory->CreateBody();
    if (!result) return nullptr;
    for (ZelCell* c : chosen) result->AddDomain(c);
    return result;
  }

 private:
  // Compares pointers without reading the cell, so a null or foreign cell is simply not found.
  ZelVolume* Find(ZelCell* iCell) const {
    for (ZelVolume* v : _volumes)
      if (v == iCell) return v;
    return nullptr;
  }

  template <class F>
  static void ForEachFace(const ZelVolume& iVolume, F&& iVisit) {
    // Null shells and faces are skipped but still counted, so the 1-based indices match the
    // volume's own numbering: with shell 0 null, the next one is reported as 2.
    for (int s = 0; s < iVolume.GetShellCount(); ++s) {
      ZelShell* shell = iVolume.GetShell(s);
      if (!shell) continue;
      for (int f = 0; f < shell->GetFaceCount(); ++f)
        if (ZelFace* face = shell->GetFace(f)) iVisit(face, shell, s + 1, f + 1);
    }
  }

  ZelVolume* FirstOtherVolumeOf(const ZelFace* iFace, const ZelVolume* iVolume) const {
    // Scans the faces of the other volumes on each call and stops at the first match. A face held
    // by more than two volumes therefore gets the neighbour that comes first in _volumes.
    for (ZelVolume* v : _volumes) {
      if (v == iVolume) continue;
      for (int s = 0; s < v->GetShellCount(); ++s) {
        const ZelShell* shell = v->GetShell(s);
        if (!shell) continue;
        for (int f = 0; f < shell->GetFaceCount(); ++f)
          if (shell->GetFace(f) == iFace) return v;
      }
    }
    return nullptr;
  }

  ZelBody& _body;
  std::vector<ZelVolume*> _volumes;
};

}  // namespace

ZelPQxVolumePartitionBodyToolKit* ZelPQxCreateVolumePartitionBodyToolKit(ZelBody* iBody,
                                                                         ZelSoftwareConfiguration* /*iConfig*/) {
  if (!iBody) return nullptr;
  auto* toolkit = new VolumePartitionBodyToolKit(*iBody);
  // The volumes are known only once the constructor has run, hence the test on a finished toolkit.
  if (!toolkit->HasVolumes()) {
    delete toolkit;
    return nullptr;
  }
  return toolkit;
}
