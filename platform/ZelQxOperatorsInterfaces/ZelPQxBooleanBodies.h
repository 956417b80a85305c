#pragma once
// Bodies to meshes and back for the mesh booleans (relimit, dynamic boolean, compatible
// kernel): volumes become closed triangle meshes whose triangles carry the id of their
// input face; result meshes become one body whose coincident triangles form shared faces.
#include <exception>
#include <new>
#include <string>
#include <unordered_map>
#include <initializer_list>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelDiagnostics.h"
#include "ZelPQxMeshBooleanKernel.h"
#include "ZelTopData.h"

class ZelGeoFactory;
class ZelBody;
class ZelFace;
class ZelVolume;
class ZelINoxObject;
class ZelNoxJournalList;

namespace ZelBooleanBodies {

// Input faces, numbered in order of first sight: the origin ids of mesh triangles.
class FaceTable {
 public:
  int Id(ZelFace* iFace);
  ZelFace* Face(int iId) const;
  int Size() const { return static_cast<int>(_faces.size()); }

 private:
  std::vector<ZelFace*> _faces;
  std::unordered_map<const ZelFace*, int> _ids;
};

// A volume as a mesh, with the input volume it stands for (null for none).
struct VolumeMesh {
  ZelMeshBoolean::Mesh mesh;
  ZelVolume* source = nullptr;
};

// Appends one mesh per volume of iBody (points welded where face points coincide).
// E_INVALIDARG with oError set when the body has no volume or a volume has no triangle.
HRESULT CollectVolumes(const ZelBody& iBody, FaceTable& ioFaces, std::vector<VolumeMesh>& ioVolumes,
                       std::string& oError);

// Connected pieces of a mesh (triangles joined by edges), each with its own points.
std::vector<ZelMeshBoolean::Mesh> SplitComponents(const ZelMeshBoolean::Mesh& iMesh);

// True when the boxes of the two meshes overlap or touch.
bool BoxesMeet(const ZelMeshBoolean::Mesh& iA, const ZelMeshBoolean::Mesh& iB);

// Host volumes lose their overlap with the inserted volumes; each piece left becomes a
// host volume of its own. The inserted volumes are imprinted by the hosts. False with
// oError set when a corefinement fails.
bool Insert(std::vector<VolumeMesh>& ioHosts, std::vector<VolumeMesh>& ioInserted, std::string& oError);

// The union of the volumes' meshes, in order (empty for none). False with oError set when
// a boolean fails.
bool Unite(const std::vector<VolumeMesh>& iVolumes, ZelMeshBoolean::Mesh& oSolid, std::string& oError);

// The hosts, then the inserted volumes, in one list.
std::vector<VolumeMesh> Joined(std::vector<VolumeMesh>&& ioHosts, std::vector<VolumeMesh>&& ioInserted);

// Reports of a run, kept to be written into several journals.
struct Reports {
  struct Creation {
    nox::SharedPtr<ZelINoxObject> cell;
    std::vector<nox::SharedPtr<ZelINoxObject>> inputs;
  };
  std::vector<Creation> creations;
  std::vector<nox::SharedPtr<ZelINoxObject>> deletions;
  // Writes the creation reports, then one deletion report; a null journal is skipped.
  void WriteTo(ZelNoxJournalList* ioJournal) const;
};

// A new body of iFactory with one volume per mesh (in order; one shell per connected
// piece). Points closer than a small fraction of the size are welded; coincident
// triangles of different volumes become one shared face, oriented outward of the first
// volume. Faces are the connected groups of triangles with the same origin and the same
// volumes. oReports receives a creation per face (from its input faces) and per volume
// (from its source), and the deletion of iDeletable cells that got no image. Null when
// there is no triangle.
ZelBody* BuildBody(ZelGeoFactory& iFactory, const std::vector<VolumeMesh>& iVolumes, const FaceTable& iFaces,
                   const std::vector<ZelINoxObject*>& iDeletable, Reports& oReports);

// BuildBody, then its reports written into ioJournal (null: none). Null when there is no
// triangle. When writing throws, the body leaves iFactory and the exception goes on.
ZelBody* BuildReportedBody(ZelGeoFactory& iFactory, const std::vector<VolumeMesh>& iVolumes, const FaceTable& iFaces,
                           const std::vector<ZelINoxObject*>& iDeletable, Reports& oReports,
                           ZelNoxJournalList* ioJournal);

// The faces and volumes of iBodies, the cells a rebuild of them may delete.
std::vector<ZelINoxObject*> FacesAndVolumesOf(std::initializer_list<ZelBody*> iBodies);

// Runs iRun; an exception becomes E_OUTOFMEMORY (allocation) or E_FAIL, with a diagnostic
// line naming iFunction.
template <class F>
HRESULT Guarded(const char* iFunction, F&& iRun) {
  try {
    return iRun();
  } catch (const std::bad_alloc&) {
    ZelDiag::Error(iFunction, ZEL_FILE_STEM, __LINE__, "out of memory");
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    ZelDiag::Error(iFunction, ZEL_FILE_STEM, __LINE__, e.what());
    return E_FAIL;
  }
}

// The part of an operator interface Itf (Run, GetResult, Release) that every boolean
// making one body shares: Run clears the result and runs DoRun under Guarded.
template <class Itf>
class BodyRun : public Itf {
 public:
  ZelBody* GetResult() override { return _result; }
  void Release() override { delete this; }
  int Run() override {
    _result = nullptr;
    return Guarded("Run", [this] { return DoRun(); });
  }

 protected:
  BodyRun(ZelGeoFactory& iFactory, const ZelTopData& iTopData) : _factory(iFactory), _topData(iTopData) {}
  virtual HRESULT DoRun() = 0;

  ZelGeoFactory& _factory;
  ZelTopData _topData;
  ZelBody* _result = nullptr;
};

}  // namespace ZelBooleanBodies
