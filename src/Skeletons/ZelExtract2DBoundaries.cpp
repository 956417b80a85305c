/*
 * Turns a face body into one thick polygon body that the distance map can measure against. Run
 * turns the body so that its first face looks along Z, gathers the polyhedral meshes of its faces,
 * merges copies of them and thickens the merged mesh by a size taken from the bounding box. The
 * alignment also stores the transformation, which callers need to carry points into the turned
 * frame and results back, so it is meaningful only after Run.
 */
#include "ZelExtract2DBoundaries.h"
#include <cmath>
#include <exception>
#include <sstream>
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelMath3x3Matrix.h"
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelPolyBody.h"
#include "ZelPolyBodyNormalComputer.h"
#include "ZelPolyBodyThicknessOperator.h"
#include "ZelPolyMeshCopier.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelSkeletonSwitches.h"
#include "ZelSkeletonText.h"
#include "ZelSurface.h"
#include "ZelTopMathEvalToolKit.h"
#include "ZelTransfoManager.h"

using ZelSkeletonText::Text;

ZelExtract2DBoundaries::ZelExtract2DBoundaries(const SF::SFSWContext& iContext, ZelBody* iBody)
    : SF::SFContextedObject(iContext), _inputBody(iBody) {}

// The copy points at the same input body and shares the extruded bodies through their reference
// counts; no geometry is duplicated.
ZelExtract2DBoundaries::ZelExtract2DBoundaries(const ZelExtract2DBoundaries& iOther)
    : SF::SFContextedObject(iOther),
      _inputBody(iOther._inputBody),
      _extrudedBoundaries(iOther._extrudedBoundaries),
      _appliedTransformation(iOther._appliedTransformation) {}

ZelExtract2DBoundaries::~ZelExtract2DBoundaries() {
  _extrudedBoundaries.clear();
  _inputBody = nullptr;
}

HRESULT ZelExtract2DBoundaries::Run() {
  ZEL_DIAG_RETURN_IF_NULL(_inputBody, E_FAIL);
  ZelBody* rotBody = nullptr;
  AlignBodyToZ(_inputBody, rotBody);
  ZEL_DIAG_RETURN_IF_NULL(rotBody, E_FAIL);
  // The turned body serves until its meshes are copied into the boundary: it leaves the
  // factory on every exit unless it is the input itself.
  _lastTurnedBody = rotBody != _inputBody ? rotBody : nullptr;
  struct TurnedBodyRemover {
    ZelBody* body;
    ~TurnedBodyRemover() {
      if (body)
        if (ZelGeoFactory* factory = body->GetFactory()) factory->Remove(body, 0);
    }
  } remover{rotBody != _inputBody ? rotBody : nullptr};
  ZelListPtrZelCell faces = GetShellsFromBody(*rotBody);
  ZEL_DIAG_INFO("nb de Shells est : " + std::to_string(faces.Size()));
  // The height is measured on the input body, not on the turned one. An empty bounding box is no
  // error and leaves h at 0.
  double h = 0.0;
  HRESULT hr = ComputeMaxHight(h);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  std::vector<ZelIPolyMesh*> meshes;
  try {
    for (int i = 1; i <= faces.Size(); ++i) {
      auto* face = dynamic_cast<ZelFace*>(faces[i]);
      // Cells that are not faces are skipped, whereas a face without a polyhedral mesh ends the
      // run with an error.
      if (!face) continue;
      ZelIPolyMesh* mesh = nullptr;
      hr = GetMeshFromFace(face, mesh);
      ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
      if (mesh) meshes.push_back(mesh);
    }
  } catch (const std::exception&) {
    ZEL_DIAG_FAILED(E_FAIL);
    return E_FAIL;
  }
  hr = Builder(meshes, h);
  if (hr < 0) ZEL_DIAG_FAILED(hr);
  return hr;
}

// Without a turn oBody is iBody itself, otherwise a new body in the same factory, so the caller
// must compare the two pointers before removing anything. The direction comes from the first face
// alone, which suits planar input.
HRESULT ZelExtract2DBoundaries::AlignBodyToZ(ZelBody*& iBody, ZelBody*& oBody) {
  ZEL_DIAG_RETURN_IF_NULL(iBody, E_INVALIDARG);
  ZEL_DIAG_RETURN_IF_NULL(_inputBody, E_INVALIDARG);
  ZelListPtrZelCell faces = GetShellsFromBody(*_inputBody);
  if (faces.Size() < 1) return E_FAIL;
  auto* face = dynamic_cast<ZelFace*>(faces[1]);
  ZelMathPoint c(0, 0, 0);
  ZelMathVector n(1, 0, 0);
  ZelTopMathEvalToolKit toolkit(iBody->GetFactory(), nullptr);
  HRESULT result = toolkit.EstimateCenterPointAndNormalOnFaceSupport(face, c, n);
  const ZelMathVector Z(0, 0, 1);
  const double angle = n.GetAngleTo(Z);
  ZelMath3x3Matrix R;
  const bool parallel = n.IsParallel(Z);
  if (parallel) {
    oBody = iBody;
  } else {
    // Cross product of n and Z, the axis that carries n onto Z. For n = (1, 0, 0) it is (0, -1, 0)
    // with an angle of 90 degrees, which turns X into Z. It vanishes when n is parallel to Z,
    // hence the separate branch.
    const ZelMathVector a(n.y * Z.z - n.z * Z.y, n.z * Z.x - n.x * Z.z, n.x * Z.y - n.y * Z.x);
    R = ZelMath3x3Matrix(a, angle);
    ZelTransfoManager manager(ZelMathTransformation(R, ZelMathVector()), iBody->GetFactory(),
                              ZelTransfoManager::kNewBodyImage, nullptr);
    manager.Add(iBody, nullptr);
    manager.Run();
    oBody = manager.ReadImage(static_cast<const ZelBody*>(iBody));
  }
  if (oBody) {
    double xmin, xmax, ymin, ymax, zmin, zmax;
    oBody->GetBoundingBox().GetLimits(xmin, xmax, ymin, ymax, zmin, zmax);
    // Picks the z limit closer to zero: limits 2 and 5 give t = 2 and a shift of -2. The shift
    // goes into the stored transformation only; oBody itself is turned but not moved.
    const double t = std::abs(zmax) > std::abs(zmin) ? zmin : zmax;
    _appliedTransformation = ZelMathTransformation(R, ZelMathVector(0, 0, -t));
  }
  if (!parallel && oBody) {
    ZelListPtrZelCell turned = GetShellsFromBody(*oBody);
    if (turned.Size() < 1) return E_FAIL;
    ZelMathPoint c2(0, 0, 0);
    ZelMathVector n2(1, 0, 0);
    ZelTopMathEvalToolKit toolkit2(oBody->GetFactory(), nullptr);
    result = toolkit2.EstimateCenterPointAndNormalOnFaceSupport(dynamic_cast<ZelFace*>(turned[1]), c2, n2);
  }
  ZEL_DIAG_RETURN_IF_NULL(oBody, E_FAIL);
  return result;
}

// Returns the cells of the two-dimensional domains, so faces rather than shells. Domains are
// fetched from index 0 but cells from index 1, as are the entries of the returned list.
ZelListPtrZelCell ZelExtract2DBoundaries::GetShellsFromBody(ZelBody& iBody) {
  ZelListPtrZelCell cells;
  for (int i = 1; i <= iBody.GetNumberOfDomains(); ++i) {
    ZelCell* domain = iBody.GetDomain(i - 1);
    if (!domain || domain->GetDimension() != 2) continue;
    for (int j = 1; j <= domain->GetNumberOfCells(); ++j)
      if (ZelCell* cell = domain->GetCell(j)) cells.Append(cell);
  }
  return cells;
}

HRESULT ZelExtract2DBoundaries::ComputeMaxHight(double& oMaxHight) {
  ZEL_DIAG_RETURN_IF_NULL(_inputBody, E_INVALIDARG);
  ZelMathBox box = _inputBody->GetBoundingBox();
  if (box.IsEmpty()) return 0;
  box.LocalScale(1.0);
  ZelMathPoint low, high;
  // Joining the codes with a bitwise or keeps the sign bit, so hr is negative if either call
  // failed.
  const HRESULT hr = box.GetLowLimit(low) | box.GetHighLimit(high);
  if (hr < 0) return hr;
  ZEL_DIAG_INFO("Origin: : " + Text(low));
  ZEL_DIAG_INFO("Other corner: : " + Text(high));
  const double dx = high.x - low.x;
  // A box 3 wide in x and 8 in y gives 8 at this level and 3 below it, so older levels keep their
  // former results.
  if (GetContext().IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation))
    oMaxHight = std::max(high.y - low.y, dx);
  else
    oMaxHight = dx;
  return hr;
}

// Accepts only faces lying on a polyhedral surface; an exact surface gives E_FAIL because nothing
// here tessellates it.
HRESULT ZelExtract2DBoundaries::GetMeshFromFace(ZelFace* iFace, ZelIPolyMesh*& oMesh) {
  ZEL_DIAG_RETURN_IF_NULL(iFace, E_INVALIDARG);
  ZelSurface* surface = iFace->GetGeometry(0);
  if (!surface || !surface->IsATypeOf(ZelPolyhedralSurfaceType)) return E_FAIL;
  ZelPolyhedralSupport* S = surface->GetPolyhedralSupport();
  ZEL_DIAG_RETURN_IF_NULL(S, E_FAIL);
  oMesh = S->GetMesh();
  return oMesh ? 0 : E_FAIL;
}

// All meshes are copied into a single mesh, so a successful call adds one entry to the boundaries
// however many faces came in. The source meshes are no longer needed afterwards, which lets Run
// remove the turned body.
HRESULT ZelExtract2DBoundaries::Builder(std::vector<ZelIPolyMesh*> iMeshes, double iMaxHight) {
  nox::SharedPtr<ZelPolyBody> pbo = nox::SharedPtr<ZelPolyBody>::Adopt(ZelPolyBody::New(false));
  ZEL_DIAG_RETURN_IF_NULL(pbo.get(), E_OUTOFMEMORY);
  auto copiedMesh = nox::SharedPtr<ZelIPolyMesh>::Adopt(ZelPolyMeshImpl::New(0, false, false));
  ZEL_DIAG_RETURN_IF_NULL(copiedMesh, E_FAIL);
  for (ZelIPolyMesh* mesh : iMeshes)
    if (mesh) ZelPolyMeshCopier::Copy(mesh, copiedMesh.get(), nullptr, nullptr, true);
  pbo->MakeFace(copiedMesh.get());
  ZelPolyBodyNormalComputer::ComputeVertexNormals(pbo.get(), -1.0, 0);
  ZelPolyBody* extruded = nullptr;
  const HRESULT hr = RunThicknessOper(pbo.get(), 2.0 * iMaxHight, 2.0 * iMaxHight, extruded);
  // Adopted before the status is tested, so a body produced by a failed thickening is released
  // too.
  auto extrudedRef = nox::SharedPtr<ZelPolyBody>::Adopt(extruded);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  const std::string& folder = ZelSkeletonSwitches::Extract2DBoundariesDumpPath();
  if (!folder.empty() && extruded) {
    const std::string path = ZelSkeletonSwitches::DumpPath(folder, "extrudedBoundaries.poly");
    ZelDiag::Write(ZelDiag::Location(__func__, ZEL_FILE_STEM, __LINE__, ZelDiagLocation::Ln) +
                   "  dumping PolyBody extrudedBoundaries to " + path);
    // A failed dump is logged but does not fail the build.
    const HRESULT dump = ZelPolyStreamPolyBody(ZelUnicodeString(path.c_str()), extruded, 1, 0x2fffffff, nullptr);
    if (dump < 0) ZEL_DIAG_FAILED(dump);
  }
  _extrudedBoundaries.push_back(extrudedRef);
  return hr;
}

// The caller owns the reference returned in oPolyBody and receives it even when the operator
// fails. A null input returns 0 and leaves oPolyBody as it was.
HRESULT ZelExtract2DBoundaries::RunThicknessOper(ZelPolyBody* iPolyBody, double iThickness1, double iThickness2,
                                                 ZelPolyBody*& oPolyBody) {
  if (!iPolyBody) return 0;
  ZelPolyBody* output = ZelPolyBody::NewNative(false);
  ZelPolyBodyThicknessOperator thickness;
  thickness.SetOutputPolyBody(output);
  thickness.SetOrthogonalBorderShift(false);
  ZelNoxOutput::GetQrt() << "thick: " << iThickness1 << " ,  " << iThickness2 << "\n";
  thickness.SetThicknessValues(iThickness1, iThickness2);
  const HRESULT hr = thickness.Run(iPolyBody, nullptr, nullptr, nullptr);
  thickness.GetResult();
  oPolyBody = output;
  return hr;
}
