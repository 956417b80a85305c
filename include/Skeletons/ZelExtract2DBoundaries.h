#pragma once
// The boundaries of a planar face for its distance map: the face turned so that its
// normal points along +Z, the transformation that carries it into the plane z = 0, and
// its triangulation thickened into a closed slab (the extruded boundary) whose side walls
// stand on the face's boundary.
#include <vector>
#include "ExportedByQxScalarFieldsOperators.h"
#include "NoxSharedPtr.h"
#include "SFContextedObject.h"
#include "ZelDiagnostics.h"
#include "ZelLists.h"
#include "ZelMathTransformation.h"

class ZelBody;
class ZelFace;
class ZelIPolyMesh;
class ZelPolyBody;

class ExportedByQxScalarFieldsOperators ZelExtract2DBoundaries : public SF::SFContextedObject {
 public:
  // The body is borrowed: never retained nor released.
  ZelExtract2DBoundaries(const SF::SFSWContext& iContext, ZelBody* iBody);
  ZelExtract2DBoundaries(const ZelExtract2DBoundaries& iOther);
  ~ZelExtract2DBoundaries() override;

  // Aligns the face, thickens it and appends one extruded boundary. 0 or positive on
  // success; negative on failure (with a console line).
  HRESULT Run();
  ZelMathTransformation& GetAppliedTransformation() { return _appliedTransformation; }
  std::vector<nox::SharedPtr<ZelPolyBody>>& GetExtrudedBoundaries() { return _extrudedBoundaries; }
  // The turned body that the last Run made in the input body's factory, null when the
  // face needed no turn. It is removed from the factory once the extruded boundary
  // exists, so only its address remains.
  const ZelBody* GetLastTurnedBody() const { return _lastTurnedBody; }

 private:
  HRESULT AlignBodyToZ(ZelBody*& iBody, ZelBody*& oBody);
  ZelListPtrZelCell GetShellsFromBody(ZelBody& iBody);
  HRESULT ComputeMaxHight(double& oMaxHight);
  HRESULT GetMeshFromFace(ZelFace* iFace, ZelIPolyMesh*& oMesh);
  HRESULT Builder(std::vector<ZelIPolyMesh*> iMeshes, double iMaxHight);
  HRESULT RunThicknessOper(ZelPolyBody* iPolyBody, double iThickness1, double iThickness2, ZelPolyBody*& oPolyBody);

  ZelBody* _inputBody;
  std::vector<nox::SharedPtr<ZelPolyBody>> _extrudedBoundaries;
  ZelMathTransformation _appliedTransformation;
  const ZelBody* _lastTurnedBody = nullptr;
};
