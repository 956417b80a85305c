#pragma once
// Surfaces of faces: a plain surface (the face's plane, if any) and a polyhedral surface
// whose support is a triangle mesh (the face's triangulation).
#include "NoxSharedPtr.h"
#include "ZelIPolyMesh.h"
#include "ZelMathPlane.h"
#include "ZelObjectTypes.h"

class ZelPolyhedralSupport {
 public:
  explicit ZelPolyhedralSupport(ZelIPolyMesh* iMesh) : _mesh(iMesh) {}
  ZelIPolyMesh* GetMesh() const { return _mesh.get(); }

 private:
  nox::SharedPtr<ZelIPolyMesh> _mesh;
};

class ZelSurface {
 public:
  explicit ZelSurface(const ZelMathPlane& iPlane) : _plane(iPlane) {}
  virtual ~ZelSurface() = default;
  virtual bool IsATypeOf(unsigned iTypeId) const { return iTypeId == ZelSurfaceType; }
  const ZelMathPlane& GetPlane() const { return _plane; }
  // The polyhedral support; null for a surface that is not polyhedral.
  virtual ZelPolyhedralSupport* GetPolyhedralSupport() const { return nullptr; }

 private:
  ZelMathPlane _plane;
};

class ZelPolyhedralSurface : public ZelSurface {
 public:
  ZelPolyhedralSurface(const ZelMathPlane& iPlane, ZelIPolyMesh* iMesh) : ZelSurface(iPlane), _support(iMesh) {}
  bool IsATypeOf(unsigned iTypeId) const override {
    return iTypeId == ZelPolyhedralSurfaceType || ZelSurface::IsATypeOf(iTypeId);
  }
  ZelPolyhedralSupport* GetPolyhedralSupport() const override { return const_cast<ZelPolyhedralSupport*>(&_support); }

 private:
  ZelPolyhedralSupport _support;
};
