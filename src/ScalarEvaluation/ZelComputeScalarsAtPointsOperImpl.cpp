/*
 * Exposes the evaluation of scalars at points as an operator that can be created by a caller or
 * replayed from a recorded stream. The operator keeps no inputs itself: volume, points and output
 * buffer go straight to its extension, which the evaluation reads later. The loader checks the
 * record, copies the points into memory of its own, creates the operator through the same factory
 * function as other callers and then sets its inputs in a fixed order.
 */
#include "ZelComputeScalarsAtPointsOperImpl.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelComputeScalarsAtPointsExt.h"
#include "ZelDiagnostics.h"
#include "ZelGeoOperatorCreation.h"
#include "ZelGeoFactory.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelNoxQrtScaleManager.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelSoftwareConfiguration.h"

// The second metaclass names the first as its parent, so type queries on the implementation also
// recognize the abstract operator and ZelNoxOperator.
ZEL_DEFINE_METACLASS(ZelComputeScalarsAtPointsOper, ZelNoxOperator::StaticMetaClass())
ZEL_DEFINE_METACLASS(ZelComputeScalarsAtPointsOperImpl, ZelComputeScalarsAtPointsOper::StaticMetaClass())

ZelComputeScalarsAtPointsOper::ZelComputeScalarsAtPointsOper(ZelGeoFactory& iFactory,
                                                             ZelComputeScalarsAtPointsExt& iExtension)
    : ZelImplicitGeoOperator(iFactory, iExtension) {
  iExtension.SetOperator(this);
}

ZelComputeScalarsAtPointsOper::~ZelComputeScalarsAtPointsOper() = default;

ZelComputeScalarsAtPointsOperImpl::ZelComputeScalarsAtPointsOperImpl(ZelGeoFactory& iFactory,
                                                                     ZelComputeScalarsAtPointsExt& iExtension)
    : ZelComputeScalarsAtPointsOper(iFactory, iExtension) {}

ZelComputeScalarsAtPointsOperImpl::~ZelComputeScalarsAtPointsOperImpl() = default;

ZelComputeScalarsAtPointsOperImpl* ZelComputeScalarsAtPointsOperImpl::New(ZelGeoFactory& iFactory,
                                                                          ZelComputeScalarsAtPointsExt& iExtension) {
  return new ZelComputeScalarsAtPointsOperImpl(iFactory, iExtension);
}

// The id comes from the extension, so both sides of the pair answer with the same one.
const ZelString* ZelComputeScalarsAtPointsOperImpl::GetDefaultOperatorId() {
  return ZelComputeScalarsAtPointsExt::GetDefaultOperatorId();
}

// The cast is unchecked. It holds because both constructors accept nothing but a
// ZelComputeScalarsAtPointsExt.
ZelComputeScalarsAtPointsExt& ZelComputeScalarsAtPointsOperImpl::GetExtension() const {
  return *static_cast<ZelComputeScalarsAtPointsExt*>(_extension);
}

long ZelComputeScalarsAtPointsOperImpl::SetVolume(ZelVolume* iVolume) { return GetExtension().SetVolume(iVolume); }
// Points are packed as three doubles each, so iPoints must hold 3 * iPointCount values.
long ZelComputeScalarsAtPointsOperImpl::SetPoints(int iPointCount, double* iPoints) {
  return GetExtension().SetPoints(iPointCount, iPoints);
}
// iBufferSize is in bytes, not in values: 4 points need 32. Set the points first, as the extension
// drops a buffer when the points change after it.
long ZelComputeScalarsAtPointsOperImpl::SetOutputBufferForScalars(int iBufferSize, double* iBuffer) {
  return GetExtension().SetOutputBufferForScalars(iBufferSize, iBuffer);
}
void ZelComputeScalarsAtPointsOperImpl::FreePointsAndScalarsWhenDone(int iFree) {
  GetExtension().FreePointsAndScalarsWhenDone(iFree);
}
int ZelComputeScalarsAtPointsOperImpl::GetPointCount() { return GetExtension().GetPointCount(); }
double* ZelComputeScalarsAtPointsOperImpl::GetPoints() { return GetExtension().GetPoints(); }
double* ZelComputeScalarsAtPointsOperImpl::GetScalars() { return GetExtension().GetScalars(); }

ZelComputeScalarsAtPointsOperImpl* ZelCreateComputeScalarsAtPointsOperImpl(ZelGeoFactory* iFactory,
                                                                           ZelSoftwareConfiguration* iConfiguration,
                                                                           ZelBody* iBody) {
  return ZelGeoOperatorCreation::CreateImpl<ZelComputeScalarsAtPointsOperImpl, ZelComputeScalarsAtPointsExt>(
      iFactory, iConfiguration, iBody);
}

ZelComputeScalarsAtPointsOper* ZelCreateComputeScalarsAtPointsOper(ZelGeoFactory* iFactory,
                                                                   ZelSoftwareConfiguration* iConfiguration,
                                                                   ZelBody* iBody) {
  return ZelGeoOperatorCreation::Create<ZelComputeScalarsAtPointsOperImpl, ZelComputeScalarsAtPointsExt>(
      iFactory, iConfiguration, iBody);
}

// Rebuilds an operator from a record and returns null on any failure. Everything is read and
// checked before memory is allocated or the operator created, so a bad record leaves nothing to
// undo.
ZelComputeScalarsAtPointsOper* ZelLoadZelComputeScalarsAtPoints(ZelNoxStream& ioStream, void*, short iVersion) {
  // A record version this loader does not know is refused; the host process goes on.
  ZEL_DIAG_RETURN_UNLESS(iVersion == 1, nullptr);
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  ZelBody* body = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(body, nullptr);
  ZelVolume* volume = nullptr;
  // The list counts from 1, so index 1 is its single entry. Any other number of objects, or an
  // object of another type, leaves the volume null, and the operator is still created.
  if (load.inputObjects.Size() == 1 && load.inputObjects[1] && load.inputObjects[1]->IsATypeOf(ZelVolumeType))
    volume = static_cast<ZelVolume*>(load.inputObjects[1]);

  size_t position = 0;
  short header = 0;
  if (ioStream.OpenReadStreamHeader(position, header, 1, "ZelComputeScalarsAtPoints") < 0) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.OpenReadStreamHeader(position, header, 1, "ZelComputeScalarsAtPoints") >= 0);
    return nullptr;
  }
  int64_t count = 0;
  std::vector<double> points;
  // The range tests come before the size comparison, so the cast and the product work on a valid
  // count. A count of 4 needs exactly 12 doubles. The upper limit is there because SetPoints takes
  // an int.
  if (!ioStream.ReadLong("PointCount", count) || !ioStream.ReadDoubleArray("Points", points) || count < 0 ||
      count > INT32_MAX || points.size() != 3 * static_cast<size_t>(count)) {
    ZEL_DIAG_NOT_SATISFIED(points.size() == 3 * PointCount);
    return nullptr;
  }
  if (ioStream.CloseReadStreamHeader(position, header) < 0) {
    ZEL_DIAG_NOT_SATISFIED(ioStream.CloseReadStreamHeader(position, header) >= 0);
    return nullptr;
  }

  // The replayed operator owns its copy of the points and a buffer of its own.
  double* ownPoints = nullptr;
  double* ownScalars = nullptr;
  // With zero points both pointers stay null, and the setters below are skipped.
  if (count > 0) {
    ownPoints = static_cast<double*>(std::malloc(points.size() * sizeof(double)));
    // calloc makes the scalars start at 0.0 instead of undefined values.
    ownScalars = static_cast<double*>(std::calloc(static_cast<size_t>(count), sizeof(double)));
    if (!ownPoints || !ownScalars) {
      // Either allocation may have failed alone; free accepts null, so both can be released
      // without a test.
      std::free(ownPoints);
      std::free(ownScalars);
      ZEL_DIAG_NULL(ownPoints);
      return nullptr;
    }
    std::memcpy(ownPoints, points.data(), points.size() * sizeof(double));
  }

  ZelComputeScalarsAtPointsOper* op =
      ZelCreateComputeScalarsAtPointsOper(load.factory, load.topData.GetSoftwareConfiguration(), body);
  if (!op) {
    // No operator exists to take the arrays over, so they are released here.
    std::free(ownPoints);
    std::free(ownScalars);
    ZEL_DIAG_NULL(op);
    return nullptr;
  }
  op->SetNoxQrtScaleManager(new ZelNoxQrtScaleManager);
  op->SetVolume(volume);
  if (count > 0) {
    // Hands the release of both arrays to the operator, which is why this function does not free
    // them after this point.
    op->FreePointsAndScalarsWhenDone(1);
    // The points must go in before the buffer: with the order reversed, the evaluation would find
    // no buffer to write to.
    op->SetPoints(static_cast<int>(count), ownPoints);
    op->SetOutputBufferForScalars(static_cast<int>(count * static_cast<int64_t>(sizeof(double))), ownScalars);
  }
  // Reached only on success; the failure paths above return without it, and the record loader is
  // then destroyed without having been told to keep anything.
  load.Keep();
  return op;
}
