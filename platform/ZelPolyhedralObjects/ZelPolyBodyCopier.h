#pragma once
// Copies of polyhedral bodies: faces (their meshes copied), polylines, vertices and edges
// (their curves copied, start and end vertices mapped to the copies).
class ZelPolyBody;
class ZelMathTransformation;

class ZelPolyBodyCopier {
 public:
  // iMeshImplementation 0: the meshes of the copy are ZelPolyMeshImpl.
  explicit ZelPolyBodyCopier(int iMeshImplementation = 0) : _meshImplementation(iMeshImplementation) {}
  // Appends a copy of iSource to ioTarget, mapped by iTransformation when given. The frame
  // layers, flags, observer, map and filter are the host's options and must be null or 0.
  // 0; E_INVALIDARG (0x80070057) for a null body, the same body twice, another mesh
  // implementation or an option given.
  int DoCopy(const ZelPolyBody* iSource, const ZelMathTransformation* iTransformation, const void* iFrameLayers,
             int iFlags, ZelPolyBody* ioTarget, void* iObserver, void* iMap, void* iFilter) const;

 private:
  int _meshImplementation;
};
