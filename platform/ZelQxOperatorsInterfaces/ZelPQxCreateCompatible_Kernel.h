#pragma once
// Compatible kernel: bodies imprinted on each other in one result body.
//
// For the body list [B1, B2, ...] the result holds, in order: the pieces of the volumes
// of B1 outside the later bodies, ..., then the volumes of the last body whole (a later
// body is inserted into the earlier ones, as the dynamic boolean does). A volume that
// the later bodies do not touch keeps its shape (a new volume cell); one cut in two gives
// two volumes. Coincident triangles of different volumes form shared faces.
//
// Options (constructor flags, then the setters; the last call wins):
//  - imprint (first flag, true): bodies are imprinted on each other as above; false puts
//    their volumes together unchanged;
//  - fuse (second flag, false): true would fuse the volumes into one; not supported, Run
//    then answers E_NOTIMPL.
//
// Inputs are borrowed and stay unchanged in the factory; every body must hold closed
// volumes. The result body is new in the factory and owned by the caller.
//
// Journals: the top data's journal (when set) and the result journal handed to
// GetResult both receive a creation report for every result face (from its input faces)
// and every result volume (from its input volume), and a deletion report for the input
// cells without image. FindLasts(input volume, 1, ...) on them gives the volumes it became.
#include "ZelLists.h"
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;
class ZelNoxJournalList;

class ZelIPQxCompatible_Kernel {
 public:
  virtual ~ZelIPQxCompatible_Kernel() = default;
  virtual void SetImprintMode(bool iImprint) = 0;
  virtual void SetFuseMode(bool iFuse) = 0;
  // 0 on success with a result; E_INVALIDARG when a body is null or holds no closed
  // volume; E_NOTIMPL in fuse mode; E_FAIL when the corefinement fails. A non-zero code
  // leaves no result and writes a diagnostic.
  virtual int Run() = 0;
  // The result body (null before a successful run). When ioResultJournal is not null the
  // run's reports are copied into it (the caller keeps owning it).
  virtual ZelBody* GetResult(ZelNoxJournalList* ioResultJournal = nullptr) = 0;
  // Deletes the operator (not the result, not the top data's journal).
  virtual void Release() = 0;
};

// Null when the factory is null or the list is empty.
ZelIPQxCompatible_Kernel* ZelPQxCreateCompatible_Kernel(ZelGeoFactory* iFactory, const ZelTopData& iTopData,
                                                        const ZelListPtrZelBody& iBodies, bool iImprint, bool iFuse);
