#pragma once
// Minimal boundary representation: vertices, edges, loops, faces, shells, volumes and
// wires, each a cell with a persistent tag. Cells are shared by reference count, so a
// duplicate body can hold the very cells of its source.
#include <array>
#include <memory>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelINoxObject.h"
#include "ZelLists.h"
#include "ZelMathBox.h"
#include "ZelMathPlane.h"

class ZelCell;
class ZelSurface;
class ZelCellHashTable;
// Domains are cells: the faces and wires of a body, the loops of a face.
using ZelListPtrZelDomain = ZelListPtr<ZelCell>;

class ZelBody;
// Walks cells: Next gives the next one, null after the last.
class ZelCellIterator {
 public:
  explicit ZelCellIterator(std::vector<ZelCell*> iCells) : _cells(std::move(iCells)) {}
  ZelCell* Next() { return _next < _cells.size() ? _cells[_next++] : nullptr; }

 private:
  std::vector<ZelCell*> _cells;
  size_t _next = 0;
};

class ZelCell : public ZelINoxObject {
  ZEL_DECLARE_METACLASS(ZelCell)
 public:
  using ZelINoxObject::ZelINoxObject;
  virtual int GetDimension() const = 0;
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelCellType; }
  virtual ZelMathBox GetBoundingBox() const = 0;
  // Appends the cells of dimension iDim below this one (this one included when it has
  // that dimension; iDim -1 gives every dimension), each once.
  void GetCells(std::vector<ZelCell*>& ioCells, int iDim) const;
  // The same into oCells, which is emptied first.
  void GetAllCells(ZelListPtrZelCell& oCells, int iDim) const;
  // The cells of this domain at its own level: the faces of a shell, the edges of a loop
  // or wire, the shells of a volume; a face, edge or vertex is its own only cell.
  virtual int GetNumberOfCells() const { return 1; }
  // 1-based; null outside 1..GetNumberOfCells().
  virtual ZelCell* GetCell(int iPosition) const { return iPosition == 1 ? const_cast<ZelCell*>(this) : nullptr; }

 protected:
  // The direct sub-cells of the next lower listed dimension.
  virtual void GetBoundaryCells(std::vector<ZelCell*>& ioCells) const {}
};

class ZelVertex : public ZelCell {
  ZEL_DECLARE_METACLASS(ZelVertex)
 public:
  ZelVertex(ZelGeoFactory& iFactory, const ZelMathPoint& iPoint) : ZelCell(iFactory), _point(iPoint) {}
  int GetDimension() const override { return 0; }
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelVertexType || ZelCell::IsATypeOf(iTypeId); }
  ZelMathBox GetBoundingBox() const override { ZelMathBox b; b.Add(_point); return b; }
  const ZelMathPoint& GetPoint() const { return _point; }
  // The vertex's point object (never null for a vertex).
  const ZelMathPoint* GetPointObject() const { return &_point; }
  // A new iterator (the caller deletes it) over the edges of iBody that start or end at
  // this vertex, an edge that does both counted twice; null for a null body.
  ZelCellIterator* CreateNeighbourhoodIterator(const ZelBody* iBody, void* iReserved) const;

 private:
  ZelMathPoint _point;
};

class ZelEdge : public ZelCell {
  ZEL_DECLARE_METACLASS(ZelEdge)
 public:
  // A straight edge unless a polyline (from start to end) is given.
  ZelEdge(ZelGeoFactory& iFactory, ZelVertex* iStart, ZelVertex* iEnd, std::vector<ZelMathPoint> iPolyline = {});
  int GetDimension() const override { return 1; }
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelEdgeType || ZelCell::IsATypeOf(iTypeId); }
  ZelMathBox GetBoundingBox() const override;
  ZelVertex* GetStart() const { return _start.get(); }
  ZelVertex* GetEnd() const { return _end.get(); }
  const std::vector<ZelMathPoint>& GetPolyline() const { return _polyline; }
  // A point of the edge: the middle of its polyline by length. 0; E_FAIL (0x80004005)
  // for an edge without points.
  int GetPoint(ZelMathPoint& oPoint) const;

 protected:
  void GetBoundaryCells(std::vector<ZelCell*>& ioCells) const override;

 private:
  nox::SharedPtr<ZelVertex> _start, _end;
  std::vector<ZelMathPoint> _polyline;
};

class ZelLoop : public ZelCell {
  ZEL_DECLARE_METACLASS(ZelLoop)
 public:
  ZelLoop(ZelGeoFactory& iFactory, const std::vector<ZelEdge*>& iEdges);
  int GetDimension() const override { return 1; }
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelLoopType || ZelCell::IsATypeOf(iTypeId); }
  ZelMathBox GetBoundingBox() const override;
  int GetEdgeCount() const { return static_cast<int>(_edges.size()); }
  ZelEdge* GetEdge(int iIndex) const { return _edges.at(static_cast<size_t>(iIndex)).get(); }
  int GetNumberOfCells() const override { return GetEdgeCount(); }
  ZelCell* GetCell(int iPosition) const override;
  // A new table of the loop's cells of dimension iDim (the caller deletes it); null for
  // a dimension the loop has no cells of.
  ZelCellHashTable* GetCellHashTable(int iDim) const;

 protected:
  void GetBoundaryCells(std::vector<ZelCell*>& ioCells) const override;

 private:
  std::vector<nox::SharedPtr<ZelEdge>> _edges;
};

// A set of cells, each once, in the order they were added.
class ZelCellHashTable {
 public:
  explicit ZelCellHashTable(std::vector<ZelCell*> iCells);
  int Size() const { return static_cast<int>(_cells.size()); }
  // The cells into oCells, which is emptied first.
  void ConvertTo(ZelListPtrZelCell& oCells) const;

 private:
  std::vector<nox::SharedPtr<ZelCell>> _cells;
};

// A face with its triangulation (triangles counter-clockwise seen from the outside).
class ZelFace : public ZelCell {
  ZEL_DECLARE_METACLASS(ZelFace)
 public:
  ZelFace(ZelGeoFactory& iFactory, const std::vector<ZelLoop*>& iLoops, std::vector<ZelMathPoint> iPoints,
          std::vector<std::array<int, 3>> iTriangles);
  int GetDimension() const override { return 2; }
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelFaceType || ZelCell::IsATypeOf(iTypeId); }
  ZelMathBox GetBoundingBox() const override;

  int GetLoopCount() const { return static_cast<int>(_loops.size()); }
  ZelLoop* GetLoop(int iIndex) const { return _loops.at(static_cast<size_t>(iIndex)).get(); }
  const std::vector<ZelMathPoint>& GetPoints() const { return _points; }
  const std::vector<std::array<int, 3>>& GetTriangles() const { return _triangles; }
  void SetPlane(const ZelMathPlane& iPlane) { _plane = iPlane; _isPlanar = true; _surface.reset(); }
  bool IsPlanar() const { return _isPlanar; }
  const ZelMathPlane& GetPlane() const { return _plane; }
  double GetArea() const;
  // The loops into oDomains (emptied first) for iDim 1; nothing for another dimension.
  // iWithin (2, the face's dimension) is the host's context argument.
  void GetDomains(int iDim, int iWithin, ZelListPtrZelDomain& oDomains) const;
  // The face's surface (iReserved 0): a polyhedral surface over the face's triangulation
  // when it has one, else a plain surface (not polyhedral) for a planar face, else null.
  ZelSurface* GetGeometry(int iReserved) const;

 protected:
  void GetBoundaryCells(std::vector<ZelCell*>& ioCells) const override;

 private:
  mutable std::shared_ptr<ZelSurface> _surface;
  std::vector<nox::SharedPtr<ZelLoop>> _loops;
  std::vector<ZelMathPoint> _points;
  std::vector<std::array<int, 3>> _triangles;
  ZelMathPlane _plane;
  bool _isPlanar = false;
};

class ZelShell : public ZelCell {
  ZEL_DECLARE_METACLASS(ZelShell)
 public:
  ZelShell(ZelGeoFactory& iFactory, const std::vector<ZelFace*>& iFaces);
  int GetDimension() const override { return 2; }
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelShellType || ZelCell::IsATypeOf(iTypeId); }
  ZelMathBox GetBoundingBox() const override;
  int GetFaceCount() const { return static_cast<int>(_faces.size()); }
  ZelFace* GetFace(int iIndex) const { return _faces.at(static_cast<size_t>(iIndex)).get(); }
  int GetNumberOfCells() const override { return GetFaceCount(); }
  ZelCell* GetCell(int iPosition) const override;
  // Every edge of the shell bounds exactly two of its faces.
  bool IsClosed() const;

  // What the builder of the shell checked on its faces' triangles (points shared across
  // faces merged, each face's own points kept apart): a closed 2-manifold with one fan
  // per point, bars between two triangles of opposite directions, no degenerate
  // triangle and a positive enclosed volume. Faces and shells do not change once made,
  // so the check holds for the shell's life; consumers use it instead of checking again.
  struct Checked {
    bool closedOutward = false;
    bool distinctPoints = false;  // no two points of the faces within the builder's welding tolerance
    bool nested = false;          // each piece faces out of the solid by how many others enclose it
  };
  void SetChecked(const Checked& iChecked) { _checked = iChecked; }
  const Checked& GetChecked() const { return _checked; }

 protected:
  void GetBoundaryCells(std::vector<ZelCell*>& ioCells) const override;

 private:
  std::vector<nox::SharedPtr<ZelFace>> _faces;
  Checked _checked;
};

class ZelVolume : public ZelCell {
  ZEL_DECLARE_METACLASS(ZelVolume)
 public:
  ZelVolume(ZelGeoFactory& iFactory, const std::vector<ZelShell*>& iShells);
  int GetDimension() const override { return 3; }
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelVolumeType || ZelCell::IsATypeOf(iTypeId); }
  ZelMathBox GetBoundingBox() const override;
  int GetShellCount() const { return static_cast<int>(_shells.size()); }
  ZelShell* GetShell(int iIndex) const { return _shells.at(static_cast<size_t>(iIndex)).get(); }
  int GetNumberOfCells() const override { return GetShellCount(); }
  ZelCell* GetCell(int iPosition) const override;
  // The faces of the volume in shell order.
  void GetFaces(ZelListPtrZelFace& ioFaces) const;
  bool IsClosed() const;
  // Enclosed volume from the face triangulations (divergence theorem).
  double ComputeVolume() const;

 protected:
  void GetBoundaryCells(std::vector<ZelCell*>& ioCells) const override;

 private:
  std::vector<nox::SharedPtr<ZelShell>> _shells;
};

class ZelWire : public ZelCell {
  ZEL_DECLARE_METACLASS(ZelWire)
 public:
  ZelWire(ZelGeoFactory& iFactory, const std::vector<ZelEdge*>& iEdges);
  int GetDimension() const override { return 1; }
  bool IsATypeOf(unsigned iTypeId) const override { return iTypeId == ZelWireType || ZelCell::IsATypeOf(iTypeId); }
  ZelMathBox GetBoundingBox() const override;
  int GetEdgeCount() const { return static_cast<int>(_edges.size()); }
  ZelEdge* GetEdge(int iIndex) const { return _edges.at(static_cast<size_t>(iIndex)).get(); }
  int GetNumberOfCells() const override { return GetEdgeCount(); }
  ZelCell* GetCell(int iPosition) const override;
  // The two vertices that end the wire's chain of edges; both null for a closed wire
  // (its chain ends where it starts) or a wire without edges. The last two arguments are
  // the host's options.
  void GetExtremityVertices(ZelVertex*& oFirst, ZelVertex*& oSecond, void* iReserved1, void* iReserved2) const;

 protected:
  void GetBoundaryCells(std::vector<ZelCell*>& ioCells) const override;

 private:
  std::vector<nox::SharedPtr<ZelEdge>> _edges;
};
