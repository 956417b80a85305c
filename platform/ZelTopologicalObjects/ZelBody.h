#pragma once
// A body of a geometry factory: a list of domains (volumes, shells, faces, wires).
// A body can hold several volumes that share faces. Other libraries attach their data
// to a body under a key (the implicit data of an implicit body, for instance).
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "ZelCells.h"

class ZelBodyAttachment {
 public:
  virtual ~ZelBodyAttachment() = default;
  // The data a duplicate of the body gets (iTarget holds the body's very cells), or null
  // when the data do not follow duplicates.
  virtual std::shared_ptr<ZelBodyAttachment> DuplicateFor(ZelBody& iTarget) const { return nullptr; }
};

class ZelBodyDuplicator;
class ZelTopData;

class ZelBody : public ZelINoxObject {
  ZEL_DECLARE_METACLASS(ZelBody)
 public:
  explicit ZelBody(ZelGeoFactory& iFactory) : ZelINoxObject(iFactory) {}
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelBodyType; }

  // Dimension of the body: ioDim receives the highest dimension of its domains (-1 when
  // empty); ioHomogeneous is cleared when domains of different dimensions are mixed;
  // ioManifold is cleared when a volume is not closed or the body is empty.
  void GetBodyDimension(int& ioDim, unsigned char& ioHomogeneous, unsigned char& ioManifold, void* iReserved) const;

  void AddDomain(ZelCell* iDomain);
  int GetNumberOfDomains() const { return static_cast<int>(_domains.size()); }
  ZelCell* GetDomain(int iIndex) const { return _domains.at(static_cast<size_t>(iIndex)).get(); }
  // Appends every cell of dimension iDim (-1: every dimension), each once.
  void GetCells(ZelListPtrZelCell& ioCells, int iDim = -1) const;
  void GetVolumes(ZelListPtrZelVolume& ioVolumes) const;
  // The same as GetCells into oCells, which is emptied first.
  void GetAllCells(ZelListPtrZelCell& oCells, int iDim) const;
  // Domains by dimension into oDomains (emptied first): iDim 2 gives the faces of the
  // body (its face domains and the faces of its shells and volumes, each once, in
  // domain order), iDim 1 its wires. iWithin (3) is the host's context argument.
  void GetDomains(int iDim, int iWithin, ZelListPtrZelDomain& oDomains) const;
  // True when the cell belongs to one of the body's domains.
  bool ContainsCell(const ZelCell* iCell) const;
  ZelMathBox GetBoundingBox() const;

  std::shared_ptr<ZelBodyAttachment> GetAttachment(const std::string& iKey) const;
  void SetAttachment(const std::string& iKey, std::shared_ptr<ZelBodyAttachment> iData);
  std::vector<std::string> GetAttachmentKeys() const;

  // The duplicator that makes this body a duplicate of iSource (see ZelBodyDuplicator);
  // null for a null source. The caller releases it.
  ZelBodyDuplicator* CreateDuplicator(ZelBody* iSource, const ZelTopData& iTopData);

 protected:
  ~ZelBody() override = default;

 private:
  std::vector<nox::SharedPtr<ZelCell>> _domains;
  std::map<std::string, std::shared_ptr<ZelBodyAttachment>> _attachments;
};
