#pragma once
// Clone engine: independent copies of bodies, topology and geometry alike. Each cell of
// a cloned body is copied into a new cell of its kind, with a new persistent tag and the
// same geometry (points, polylines, triangulations, planes); what the source shares the
// copy shares (an edge that bounds two faces is one edge of the copy, a face between two
// volumes one face). The copies are new bodies of the manager's factory; they carry no
// attached data. The image query maps each source body and cell to its copy.
#include <unordered_map>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelMathTransformation.h"
#include "ZelStatusCodes.h"

class ZelGeoFactory;
class ZelSoftwareConfiguration;
class ZelNoxJournalList;
class ZelINoxObject;
class ZelBody;
class ZelCell;

class ZelCloneManager {
 public:
  // The one clone type: a deep copy of topology and geometry.
  static constexpr int kDeepCopy = 1;
  // The one report type: the objects the manager created.
  static constexpr int kCreationReport = 23;

  // iFactory receives the copies; iConfig may be null (the copy does not depend on it).
  ZelCloneManager(ZelGeoFactory* iFactory, int iCloneType, ZelSoftwareConfiguration* iConfig);
  ZelCloneManager(const ZelCloneManager&) = delete;
  ZelCloneManager& operator=(const ZelCloneManager&) = delete;
  ~ZelCloneManager();

  // Adds a body to clone at the next Run. S_FALSE when it was added already;
  // E_INVALIDARG for null, an object that is not a body, or a non-null iReserved.
  HRESULT Add(ZelINoxObject* iObject, ZelINoxObject* iReserved);
  // Clones every added body that has no image yet. E_INVALIDARG (with a line) for a
  // clone type other than 1 or a null factory; E_FAIL (with a line) when a body holds a
  // cell the engine cannot copy; E_OUTOFMEMORY. A failed run leaves none of its copies
  // in the factory and no image behind.
  HRESULT Run();
  // Reports into iJournal, as created, each image body and, with iAllCells, each cell
  // made by the runs so far, in creation order. E_INVALIDARG for a null journal or a
  // report type other than 23.
  HRESULT WriteReport(ZelNoxJournalList* iJournal, int iReportType, bool iAllCells) const;

  // The copy of a cloned body, or of a cell of one; null when the object has none.
  ZelINoxObject* ReadImage(const ZelINoxObject* iSource) const;
  ZelBody* ReadImage(const ZelBody* iSource) const;
  ZelCell* ReadImage(const ZelCell* iSource) const;

  // Nonzero when iImage is this manager's copy of iSource and still holds the images of
  // the source's domains, in order, and as many cells as the source: the test a caller
  // makes before it trusts a copy. 0 otherwise (null arguments included).
  int IsImageOf(const ZelINoxObject* iImage, const ZelINoxObject* iSource) const;

 protected:
  // Every copy made afterwards has its geometry mapped by iTransformation (points,
  // polylines, triangulations, planes).
  void SetGeometryTransformation(const ZelMathTransformation& iTransformation) {
    _transformation = iTransformation;
    _mapped = !iTransformation.IsIdentity();
  }

 private:
  // One source object and its copy; both are held so that neither address can be reused
  // while the manager answers queries about them.
  template <class T>
  struct Entry {
    nox::SharedPtr<const T> source;
    nox::SharedPtr<T> image;
  };
  using CellImages = std::unordered_map<const ZelCell*, Entry<ZelCell>>;

  HRESULT CloneBody(const ZelBody& iSource, CellImages& ioCells, std::vector<const ZelCell*>& ioOrder,
                    ZelBody*& oImage) const;
  // The copy of a cell, made after the copies of the cells it is built from.
  ZelCell* CopyCell(const ZelCell& iSource, CellImages& ioCells, std::vector<const ZelCell*>& ioOrder,
                    HRESULT& oCode) const;

  ZelGeoFactory* _factory;
  int _cloneType;
  [[maybe_unused]] ZelSoftwareConfiguration* _config;  // the copy needs no level
  std::vector<nox::SharedPtr<const ZelBody>> _added;
  std::unordered_map<const ZelBody*, Entry<ZelBody>> _bodies;
  std::vector<const ZelBody*> _bodyOrder;
  CellImages _cells;
  std::vector<const ZelCell*> _cellOrder;
  ZelMathTransformation _transformation;
  bool _mapped = false;
};
