#pragma once
// Volume partition toolkit: how one volume of a multi-volume body sits among the other
// volumes (faces shared with neighbour volumes, faces on no other volume), and new bodies
// made of chosen volumes of that body.
//
// Faces are shared cells: a face bounds a neighbour volume when the very same ZelFace
// object appears in a shell of that volume. The toolkit borrows the body; it must outlive
// the toolkit. Result bodies are new bodies of the body's factory that share the cells of
// the input (no copy); they belong to the caller (remove them from the factory).
#include "ZelLists.h"

class ZelBody;
class ZelShell;
class ZelSoftwareConfiguration;

using ZelListPtrZelShell = ZelListPtr<ZelShell>;

class ZelPQxVolumePartitionBodyToolKit {
 public:
  virtual ~ZelPQxVolumePartitionBodyToolKit() = default;

  // Neighbourhood of iVolume (a volume of the body). Appends to the lists (they are
  // emptied first):
  //  - oStitchingFaces: the faces of iVolume that also bound another volume of the body,
  //    in the volume's face order, each once;
  //  - oNeighborVolumes: the other volumes that share at least one face with iVolume,
  //    each once, in order of their first shared face;
  //  - oNeighborOfFace: for each stitching face, the 1-based position in oNeighborVolumes
  //    of the (first) neighbour it bounds;
  //  - oFaceCountOfNeighbor: for each neighbour, the number of stitching faces it shares;
  //  - oShellOfFace: for each stitching face, the shell of iVolume that holds it.
  // Returns 0, or E_INVALIDARG (nothing appended) when iVolume is null or not a volume
  // of the body.
  virtual int GetVolumeNeighborhood(ZelCell* iVolume, ZelListPtrZelFace& oStitchingFaces,
                                    ZelListPtrZelCell& oNeighborVolumes, ZelRawCollint& oNeighborOfFace,
                                    ZelRawCollint& oFaceCountOfNeighbor, ZelListPtrZelShell& oShellOfFace) = 0;

  // Open faces of iVolume: its faces that bound no other volume of the body, in the
  // volume's face order, each once (the lists are emptied first):
  //  - oShellIndexOfFace: for each open face, the 1-based index of its shell in the volume;
  //  - oFaceIndexInShell: for each open face, its 1-based position in that shell;
  //  - oShellOfFace: for each open face, the shell that holds it.
  // Returns 0, or E_INVALIDARG (nothing appended) when iVolume is null or not a volume
  // of the body.
  virtual int GetVolumeOpenFaces(ZelCell* iVolume, ZelListPtrZelFace& oOpenFaces, ZelRawCollint& oShellIndexOfFace,
                                 ZelRawCollint& oFaceIndexInShell, ZelListPtrZelShell& oShellOfFace) = 0;

  // A new body of the body's factory.
  //  - iComplementary false: made of the listed cells (each once, in list order);
  //  - iComplementary true: made of the volumes of the body that are NOT listed (the
  //    volumes disconnected from the listed ones), in the body's order.
  // Returns null when a listed cell is null or not a cell of the body, or when the new
  // body would hold no cell (an empty list, or nothing left in complementary mode).
  // iReserved must be null. The caller owns the body (remove it from its factory).
  virtual ZelBody* CreateBodyFromCells(const ZelListPtrZelCell& iCells, bool iComplementary,
                                       void* iReserved = nullptr) = 0;
};

// The toolkit of iBody; null when iBody is null or holds no volume. iConfig is not
// required (it may be null). The caller deletes the toolkit.
ZelPQxVolumePartitionBodyToolKit* ZelPQxCreateVolumePartitionBodyToolKit(ZelBody* iBody,
                                                                         ZelSoftwareConfiguration* iConfig);
