/*
 * Builds a conformal lattice in the solid swept by turning a cross-section of wires about an axis.
 * CheckInputs makes sure there are enough wires, then BuildCylinder derives a section count from
 * the swept arc and the bar length and has the cylinder model made by revolution. The wire list is
 * reached through a pointer that may refer to a list owned elsewhere or to one adopted by the
 * extension, as happens after loading. The record stores the rotation and the number of wires,
 * while the wires themselves are declared as objects.
 */
#include "ZelCreateConformalGCRadialWiresLatticeTopExt.h"
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>
#include "GeneralizedCylinderRevolution.h"
#include "LatticeNBModel.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelLatticeRecordLoad.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelQxBarGraph.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateConformalGCRadialWiresLatticeTopExt)

namespace {

// Kept at namespace scope because RunOptions returns a reference to it, which must outlive the
// call.
constexpr ZelConformalGCRunOptions kOptions =
    ZelConformalGCRunOptions::AlongWires("clean generated GCConformalNBLattice is empty.", false);

}  // namespace

using Ext = ZelCreateConformalGCRadialWiresLatticeTopExt;

Ext::ZelCreateConformalGCRadialWiresLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                   ZelBody* iInputBody)
    : ZelConformalGCLatticeRun(iFactory, iTopData, iInputBody) {}

Ext::~ZelCreateConformalGCRadialWiresLatticeTopExt() = default;

const ZelString* Ext::GetOperatorId() {
  return ZelCreateConformalGCRadialWiresLatticeTopOperImpl::GetDefaultOperatorId();
}

std::string_view Ext::File() const { return ZEL_FILE_STEM; }

const ZelConformalGCRunOptions& Ext::RunOptions() const { return kOptions; }

// Takes over the list and points the working pointer at it, so the wires stay reachable after the
// loader's local variable is gone. A list adopted earlier is freed by the assignment.
void Ext::AdoptRefCrossSection(std::unique_ptr<ZelListPtrZelWire> iWires) {
  _ownedRefCrossSection = std::move(iWires);
  _refCrossSection = _ownedRefCrossSection.get();
}

// Divides the arc length by the bar length, rounds down and keeps at least 3 sections. An angle
// span of 3 at radius 10 with bar length 4 gives 30 / 4 = 7.5, so 7; with bar length 20 it gives
// 1, raised to 3. A quotient that is not finite, as with bar length 0, also yields 3. False means
// too many sections, and the limit is tested before the cast so that a large quotient cannot
// overflow the int.
bool Ext::SectionCount(double iStart, double iEnd, double iRadius, double iBarLength, int& oCount) {
  const double quotient = std::floor(std::abs(iEnd - iStart) * iRadius / iBarLength);
  oCount = 3;
  if (!std::isfinite(quotient)) return true;
  if (quotient > static_cast<double>(std::min<long long>(kMaxSections, INT32_MAX))) return false;
  oCount = std::max(3, static_cast<int>(quotient));
  return true;
}

// ---- run variant

int Ext::CheckInputs() {
  // A single wire is refused just like an unset or empty list; at least two are needed.
  if (!_refCrossSection || _refCrossSection->Size() < 2) {
    RaiseError("QxSFInDegeneratedCrossSection_ERR_9360", true);
    ZelDiag::Error("RunOperator", File(), __LINE__,
                   "List of ZelWires representing the Generalized Cylinder Cross Section is empty.");
    return 1;
  }
  return 0;
}

int Ext::BuildCylinder(HRESULT, lattice::qx::GCModel& oModel) {
  // The line comes in as a parameter because __LINE__ inside the lambda would name the lambda's
  // own line for each failure.
  auto refuse = [&](int iLine, HRESULT iStatus) {
    RaiseError("QxSFIntUnableToCreateIntermediateGCModel_ERR_9353", false);
    ZelDiag::Error("RunOperator", File(), iLine, "Failed to create GeneralizedCylinder model from Revolution data");
    ZelDiag::Failed("RunOperator", File(), iLine, iStatus);
    return 1;
  };
  std::vector<ZelWire*> wires(_refCrossSection->begin(), _refCrossSection->end());
  // No sweep about a zero axis: refused before the centroid is asked.
  const double axisLength = _rotationAxis.Norm();
  // The negated comparison also refuses a NaN length, which a test for zero would let through to
  // the division below.
  if (!(axisLength > 0.0)) return refuse(__LINE__, E_INVALIDARG);
  ZelTopData topData(GetTopData());
  ZelMathPoint centroid(0, 0, 0);
  lattice::qx::GetGCCrossSectionCentroid(_factory, &topData, wires, centroid);
  // Distance of the centroid from the axis line: the cross product's length divided by the axis
  // length, so the axis need not be a unit vector. Axis (0, 0, 2) and offset (3, 4, 7) give (-8,
  // 6, 0), length 10, hence radius 5.
  const double radius = _rotationAxis.Cross(centroid - _rotationOrigin).Norm() / axisLength;
  int count = 3;
  if (!SectionCount(_rotationStartAngle, _rotationEndAngle, radius, _barLength, count))
    return RefuseBarLength(__LINE__, "Bar Length asks for more sections than 222222");
  const HRESULT hr = lattice::qx::CreateGeneralyzedCylinderByCrossSectionRevolution(
      _factory, &topData, wires, count, _rotationOrigin, _rotationAxis, _rotationStartAngle, _rotationEndAngle, oModel);
  if (hr < 0) return refuse(__LINE__, hr);
  return 0;
}

// ---- inputs, record, dump

void Ext::RequireDefinitionOfInputAndOutputObjects() {
  std::vector<ZelINoxObject*> objects;
  // Null wires are passed on as well: the recorded count includes them, and the loader finds wire
  // k at position k + 1, so leaving one out would shift those behind it.
  if (_refCrossSection) objects.assign(_refCrossSection->begin(), _refCrossSection->end());
  RequireGCInputs(objects, NullInputs::Declare);
}

void Ext::WriteInputExt(ZelNoxStream& ioStream) {
  const int n = _refCrossSection ? _refCrossSection->Size() : 0;
  // The count is narrowed to 16 bits below, where 65536 wires would be recorded as 0. Refusing
  // before the record is opened keeps a partial record out of the stream.
  if (n > 65535) {
    ZelDiag::Error("WriteInputExt", File(), __LINE__, "more than 65535 wires in the cross-section cannot be recorded");
    ioStream.MarkWriteFailed();
    return;
  }
  size_t position = 0;
  short header = 0;
  OpenGCRecord(ioStream, position, header);
  ioStream.WritePoint("RotationOrigin", _rotationOrigin);
  ioStream.WriteVector("RotationAxis", _rotationAxis);
  ioStream.WriteDouble("RotationStartAngle", _rotationStartAngle);
  ioStream.WriteDouble("RotationEndAngle", _rotationEndAngle);
  ioStream.WriteUShort("NbWiresInRefCS", static_cast<unsigned short>(n));
  CloseGCRecord(ioStream, position, header);
}

void Ext::Dump(ZelNoxOutput& ioOut) {
  DumpGCHead(ioOut, "ZelCreateConformalGCRadialWiresLattice", "ZelCreateConformalGCRadialWiresLatticeTopExt::Dump",
             "  PatternBarGraph       = ");
  ioOut << "  Rotation Origin       = " << noxsetw(6) << _rotationOrigin << "\n";
  ioOut << "  Rotation Axis         = " << noxsetw(6) << _rotationAxis << "\n";
  ioOut << "  Rotation Start Angle  = " << noxsetw(6) << _rotationStartAngle << "\n";
  ioOut << "  Rotation End Angle    = " << noxsetw(6) << _rotationEndAngle << "\n";
  // Returns early so that the wire label is not printed without tags behind it.
  if (!_refCrossSection || _refCrossSection->Size() == 0) return;
  ioOut << "  Reference Cross Section Wires = ";
  DumpWireTags(ioOut, *_refCrossSection);
  ioOut << "\n";
}

// ---- loader

ZelCreateConformalGCRadialWiresLatticeTopOper* ZelLoadZelCreateConformalGCRadialWiresLattice(ZelNoxStream& ioStream,
                                                                                            void*, short iVersion) {
  ZelLatticeRecordLoad record(ioStream, "ZelLoadZelCreateConformalGCRadialWiresLattice", ZEL_FILE_STEM);
  ZelConformalGCRecordCommon common;
  double start = 0.0, end = 0.0;
  ZelMathPoint origin(0, 0, 0);
  ZelMathVector axis(0, 0, 0);
  unsigned short n = 0;
  if (!common.ReadHead(record, iVersion) || !record.ReadPoint("RotationOrigin", origin) ||
      !record.ReadVector("RotationAxis", axis) || !record.ReadDouble("RotationStartAngle", start) ||
      !record.ReadDouble("RotationEndAngle", end) || !record.ReadUShort("NbWiresInRefCS", n) ||
      !common.ReadTail(record))
    return nullptr;
  auto wires = std::make_unique<ZelListPtrZelWire>();
  // Announced wires that are missing or not wires are dropped.
  for (int k = 1; k <= n; ++k)
    if (auto* wire = static_cast<ZelWire*>(record.ObjectAt(k + 1, ZelWireType))) wires->Append(wire);
  // Loading goes on even if fewer than two wires were found; CheckInputs refuses such an operator
  // when it runs.
  ZelCreateConformalGCRadialWiresLatticeTopOper* op =
      ZelCreateCreateConformalGCRadialWiresLatticeTopOper(record.Load().factory, &record.Load().topData,
                                                          common.inputBody);
  if (!op) return nullptr;
  common.Apply(*op);
  // This has to come before the list is moved below, since the unique_ptr is null afterwards. The
  // adoption then gives the extension ownership of the same list, which would otherwise be
  // destroyed when this function returns.
  op->SetRefCrossSection(*wires);
  op->SetRotationOrigin(origin);
  op->SetRotationAxis(axis);
  op->SetRotationStartAngle(start);
  op->SetRotationEndAngle(end);
  static_cast<Ext*>(op->GetImplicitExtension())->AdoptRefCrossSection(std::move(wires));
  record.Load().Keep();
  return op;
}
