/*
 * Turns a duplicated body into a lattice result by giving one volume an implicit surface whose
 * formula refers to a bar-graph resource. PrepareGroup supplies the factory, implicit body and
 * group that later steps use, CreateSurface makes the surface that dependencies and resources hang
 * on, and Finish joins surface, group and body. Ownership moves only at the end: until then the
 * members and the body guard hold everything, so a caller may stop after any failed step and just
 * destroy the assembly.
 */
#include "ZelLatticeResultAssembly.h"
#include <new>
#include "LatticeNBModel.h"
#include "QxScalarFieldsContext.h"
#include "ZelBody.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitExpressionBuilder.h"
#include "ZelImplicitManager.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelQxBarGraph.h"

// These are macros so that __LINE__ gives the place of use and #expr prints the tested expression
// as text. They read _file, which is why the static BuildBarGraphFormula calls ZelDiag directly.
#define ZEL_ASSEMBLY_NULL(expr) ZelDiag::NullPtr("RunOperator", _file, __LINE__, #expr)
#define ZEL_ASSEMBLY_FAILED(hr) ZelDiag::Failed("RunOperator", _file, __LINE__, (hr))

ZelLatticeResultAssembly::ZelLatticeResultAssembly(ZelGeoFactory& iFactory, ZelBody* iResultBody,
                                                   std::string_view iFile)
    : _factory(iFactory), _file(iFile), _resultBody(iResultBody), _guard(iFactory, iResultBody) {}

// The surface goes before the group and the body, in that order, so that nothing it
// depends on is gone while it is released.
ZelLatticeResultAssembly::~ZelLatticeResultAssembly() {
  _surface = nullptr;
  _group.reset();
}

int ZelLatticeResultAssembly::TransferOtherImplicits(ZelSoftwareConfiguration* iConfig, ZelBody& iInput,
                                                     ZelVolume* iVolume, ZelNoxJournalList* iJournal) {
  // An input without implicit data has nothing to transfer, which counts as success.
  if (!ZelImplicitBody::GetImplicitBody(iInput)) return 0;
  ZelImplicitManager manager(&_factory, iConfig, iInput, *_resultBody, iJournal);
  ZelListPtrZelVolume filteredOut;
  // The target volume is left out because this run gives it a new surface of its own.
  filteredOut.Append(iVolume);
  HRESULT hr = manager.AddToVolumesToBeFilteredOut(filteredOut);
  if (hr < 0) {
    ZEL_ASSEMBLY_FAILED(hr);
    return 1;
  }
  hr = manager.TransferImplicits();
  if (hr < 0) {
    ZEL_ASSEMBLY_FAILED(hr);
    return 1;
  }
  return 0;
}

int ZelLatticeResultAssembly::PrepareGroup() {
  ZelGeoImplicitFactory* implicitFactory = ZelGeoImplicitFactory::GetImplicitFactory(&_factory, true);
  if (!implicitFactory) {
    ZEL_ASSEMBLY_NULL(implicitFactory);
    return 1;
  }
  _implicitFactory = implicitFactory;
  // The transfer may already have given the result implicit data; that is reused, and new data is
  // created only when none is found.
  ZelImplicitBody* implicitBodyAttribute = ZelImplicitBody::GetImplicitBody(*_resultBody);
  if (!implicitBodyAttribute) {
    const HRESULT hr = ZelImplicitBody::CreateImplicitBody(*_resultBody, implicitBodyAttribute);
    if (hr < 0) {
      ZEL_ASSEMBLY_FAILED(hr);
      return 1;
    }
  }
  if (!implicitBodyAttribute) {
    ZEL_ASSEMBLY_NULL(implicitBodyAttribute);
    return 1;
  }
  _implicitBody = implicitBodyAttribute;
  std::unique_ptr<ZelImplicitVolumeGroup> volumeGroup(new ZelImplicitVolumeGroup);
  if (!volumeGroup) {
    ZEL_ASSEMBLY_NULL(volumeGroup);
    return 1;
  }
  // The group is set last, so a non-null _group implies that _implicitFactory and _implicitBody
  // were set too. Finish relies on this when it uses _implicitBody without a test.
  _group = std::move(volumeGroup);
  return 0;
}

int ZelLatticeResultAssembly::BuildBarGraphFormula(ZelUnicodeString& oText, std::string_view iFile) {
  QxScalarFieldsContext context;
  ZelImplicitExpressionBuilder builder(context);
  // The whole expression is one reference to the bar-graph key, so the formula does not depend on
  // the lattice. The resource must later be added under that same key for the reference to
  // resolve.
  builder.SetRoot(builder.GetRef(kBarGraphKey, nullptr));
  const HRESULT hr = builder.Build(oText);
  if (hr < 0) ZelDiag::Failed("RunOperator", iFile, __LINE__, hr);
  // Negative codes are returned unchanged and any other status becomes 0, so callers can test for
  // a value below zero.
  return hr < 0 ? hr : 0;
}

int ZelLatticeResultAssembly::CreateSurface(ZelVolume* iVolume, const ZelUnicodeString& iText) {
  if (!_implicitFactory) {
    ZEL_ASSEMBLY_NULL(_implicitFactory);
    return 1;
  }
  // Adopt takes over the reference returned by the factory, so the surface is released with the
  // last shared pointer.
  auto implicitSurface =
      nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(_implicitFactory->CreateImplicitSurface(iVolume, iText, 0.0));
  if (!implicitSurface) {
    ZEL_ASSEMBLY_NULL(implicitSurface);
    return 1;
  }
  _surface = std::move(implicitSurface);
  return 0;
}

int ZelLatticeResultAssembly::AddDependencyOnResult() {
  // Without a surface, meaning CreateSurface was not called or failed, E_FAIL stands in for the
  // call and takes the same error path.
  const HRESULT hr = _surface ? _surface->AddDependency(ZelUnicodeString(kResultBodyKey), _resultBody) : E_FAIL;
  if (hr < 0) {
    ZEL_ASSEMBLY_FAILED(hr);
    return 1;
  }
  return 0;
}

int ZelLatticeResultAssembly::AddResource(const char* iKey, ZelImplicitResource* iResource) {
  const HRESULT hr = _surface ? _surface->AddResource(ZelUnicodeString(iKey), iResource) : E_FAIL;
  if (hr < 0) {
    ZEL_ASSEMBLY_FAILED(hr);
    return 1;
  }
  return 0;
}

int ZelLatticeResultAssembly::AttachBarGraph(const std::shared_ptr<LatticeNBModel>& iLattice,
                                             const char* iCheckText, const char* iRefusedText) {
  auto barGraph = nox::SharedPtr<ZelQxBarGraph>::Adopt(new (std::nothrow) ZelQxBarGraph(iLattice));
  if (!barGraph) {
    ZEL_ASSEMBLY_NULL(barGraph);
    return 1;
  }
  // This compares the shared pointers, not the contents: an equal copy of the lattice would be
  // refused.
  if (!(iLattice == barGraph->GetLatticeNBModel())) {
    ZelDiag::NotSatisfied("RunOperator", _file, __LINE__, iCheckText);
    return 1;
  }
  // The local reference to the bar graph ends with this function; the surface keeps the resource
  // through a reference of its own.
  const HRESULT hr = _surface ? _surface->AddResource(ZelUnicodeString(kBarGraphKey), barGraph.get()) : E_FAIL;
  if (hr < 0) {
    if (iRefusedText && *iRefusedText) ZelDiag::Error("RunOperator", _file, __LINE__, iRefusedText);
    ZEL_ASSEMBLY_FAILED(hr);
    return 1;
  }
  return 0;
}

int ZelLatticeResultAssembly::Finish(ZelBody*& oResult) {
  oResult = nullptr;
  // The tests stop at the first null, so the surface is handed to the group only when both exist.
  // After a successful Finish both are null, and a second call would therefore return 1.
  const bool done = _group && _surface && _group->SetImplicitSurface(_surface.get());
  if (!done) {
    ZelDiag::NotSatisfied("RunOperator", _file, __LINE__, "done");
    return 1;
  }
  const HRESULT hr = _implicitBody->AddImplicitVolumeGroup(_group.get());
  if (hr < 0) {
    ZEL_ASSEMBLY_FAILED(hr);
    return 1;
  }
  // Released only after the implicit body has accepted the group. Releasing earlier would leak it
  // on failure, and not releasing it would delete a group that the body now uses.
  _group.release();
  _surface = nullptr;  // the group holds its own reference
  // Keep ends the guard's hold, so destroying the assembly no longer removes the body from the
  // factory.
  oResult = _guard.Keep();
  return 0;
}
