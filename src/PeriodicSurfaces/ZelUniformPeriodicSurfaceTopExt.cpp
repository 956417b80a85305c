#include "ZelUniformPeriodicSurfaceTopExt.h"
#include <string>
#include "ZelCreateTPMSLimits.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelMathConstants.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelPeriodicSurfaceSupport.h"

using namespace ZelPeriodicSurfaceSupport;

// ---- parameters

void ZelUniformPeriodicSurfaceTopExt::SetPeriodicity(double iPeriodicity) { _periodicity = iPeriodicity; }
void ZelUniformPeriodicSurfaceTopExt::SetThickness(double iThickness) { _thickness = iThickness; }
void ZelUniformPeriodicSurfaceTopExt::SetCylindricalTransformation(unsigned char iOn) {
  _cylindricalTransformation = iOn;
}
void ZelUniformPeriodicSurfaceTopExt::SetCylindricalTransformationAxisOrigin(const ZelMathPoint& iOrigin) {
  _cylindricalAxisOrigin = iOrigin;
}
void ZelUniformPeriodicSurfaceTopExt::SetCylindricalTransformationAxisOrientation(const ZelMathVector& iOrientation) {
  _cylindricalAxisOrientation = iOrientation;
}
void ZelUniformPeriodicSurfaceTopExt::SetCylindricalTransformationPeriodicity(double iPeriodicity) {
  _cylindricalPeriodicity = iPeriodicity;
}
void ZelUniformPeriodicSurfaceTopExt::SetPatternLength(double iLength) { _periodicity = 2.0 * ZelPI / iLength; }
void ZelUniformPeriodicSurfaceTopExt::SetNbOfAngularRepetitions(int iCount) {
  _cylindricalPeriodicity = _periodicity / static_cast<double>(iCount);
}

// ---- limit queries

void ZelUniformPeriodicSurfaceTopExt::ConfigureLimits(ZelCreateTPMSLimits& ioLimits, bool iWithPeriodicity) const {
  ioLimits.SetVolume(_volume);
  ioLimits.SetTPMSType(_tpmsType);
  ioLimits.SetThickness(_thickness);
  if (iWithPeriodicity) ioLimits.SetPeriodicity(_periodicity);
}

HRESULT ZelUniformPeriodicSurfaceTopExt::GetPeriodicityLimits(double& oMin, double& oMax) {
  const HRESULT hr = WithLimits(false, [&](ZelCreateTPMSLimits& iLimits) { return iLimits.GetPeriodicityLimits(oMin, oMax); });
  if (hr < 0) ZelDiag::Failed("GetPeriodicityLimits", _stem, __LINE__, hr);
  return hr;
}

HRESULT ZelUniformPeriodicSurfaceTopExt::GetThicknessLimits(double& oMin, double& oMax) {
  const HRESULT hr = WithLimits(true, [&](ZelCreateTPMSLimits& iLimits) { return iLimits.GetThicknessLimits(oMin, oMax); });
  if (hr < 0) ZelDiag::Failed("GetThicknessLimits", _stem, __LINE__, hr);
  return hr;
}

bool ZelUniformPeriodicSurfaceTopExt::IsSupportedTPMSType(ZelTPMSType iType) {
  return WithLimits(true, [&](ZelCreateTPMSLimits& iLimits) { return iLimits.IsSupportedTPMSType(iType); });
}

// ---- record and dump

void ZelUniformPeriodicSurfaceTopExt::WriteUniformFields(ZelNoxStream& ioStream) const {
  ioStream.WriteULong("TPMSType", static_cast<uint32_t>(_tpmsType));
  ioStream.WriteDouble("Periodicity", _periodicity);
  ioStream.WriteDouble("Thickness", _thickness);
  WriteArgs(ioStream);
  WriteOpenFaceCounts(ioStream);
  WriteCylindrical(ioStream);
}

void ZelUniformPeriodicSurfaceTopExt::WriteCylindrical(ZelNoxStream& ioStream) const {
  ioStream.WriteBoolean("CylindricalTransformation", _cylindricalTransformation != 0);
  ioStream.WriteDouble("CylindricalPeriodicity", _cylindricalPeriodicity);
  ioStream.WritePoint("CylindricalAxisOrigin", _cylindricalAxisOrigin);
  ioStream.WriteVector("CylindricalAxisOrientation", _cylindricalAxisOrientation);
}

void ZelUniformPeriodicSurfaceTopExt::DumpUniformFields(ZelNoxOutput& ioOut) const {
  DumpInputs(ioOut);
  ioOut << "  Periodicity    = " << noxsetw(6) << _periodicity << "\n";
  ioOut << "  Thickness      = " << noxsetw(6) << _thickness << "\n";
  DumpArgs(ioOut);
  DumpOpenFaces(ioOut);
  ioOut << "  CylindricalTransformation = " << noxsetw(6) << static_cast<int>(_cylindricalTransformation) << "\n";
  ioOut << "  CylindricalPeriodicity = " << noxsetw(6) << _cylindricalPeriodicity << "\n";
  ioOut << "  CylindricalAxisOrigin = " << noxsetw(6) << _cylindricalAxisOrigin << "\n";
  ioOut << "  CylindricalAxisOrientation = " << noxsetw(6) << _cylindricalAxisOrientation << "\n";
}

// ---- loading

namespace {
// Reads fields of a record, each failure after a line naming the loader and the field.
struct FieldReader {
  ZelNoxStream& stream;
  const char* loader;
  std::string_view stem;

  template <class Read>
  bool Field(const char* iLabel, Read&& iRead) const {
    if (iRead()) return true;
    ZelDiag::Error(loader, stem, __LINE__, std::string("cannot read \"") + iLabel + "\"");
    return false;
  }
  bool Check(bool iHolds, const char* iCondition) const {
    if (!iHolds) ZelDiag::NotSatisfied(loader, stem, __LINE__, iCondition);
    return iHolds;
  }
  bool UInt32(const char* iLabel, uint32_t& oValue) const {
    uint64_t value = 0;
    if (!Field(iLabel, [&] { return stream.ReadULong(iLabel, value); })) return false;
    if (!Check(value <= UINT32_MAX, "value <= UINT32_MAX")) return false;
    oValue = static_cast<uint32_t>(value);
    return true;
  }
  bool Double(const char* iLabel, double& oValue) const {
    return Field(iLabel, [&] { return stream.ReadDouble(iLabel, oValue); });
  }
  bool Boolean(const char* iLabel, bool& oValue) const {
    return Field(iLabel, [&] { return stream.ReadBoolean(iLabel, oValue); });
  }
};
}  // namespace

bool ZelUniformPeriodicSurfaceTopExt::ReadRecord(ZelNoxStream& ioStream, const char* iLoader, std::string_view iStem,
                                                 short iVersion, short iAffineVersion, short iLimitsModeVersion,
                                                 Record& oRecord) {
  const FieldReader read{ioStream, iLoader, iStem};
  size_t position = 0;
  short header = 0;
  if (!ZelImplicitRecordLoad::OpenHeader(ioStream, position, header, iLoader, iStem)) return false;
  uint32_t argCount = 0;
  if (!read.UInt32("TPMSType", oRecord.type) || !read.Double("Periodicity", oRecord.periodicity) ||
      !read.Double("Thickness", oRecord.thickness) || !read.UInt32("ArgumentsCount", argCount))
    return false;
  // Each argument takes at least a label and a double: a count beyond what the operator
  // accepts is refused before any loop.
  if (!read.Check(argCount <= static_cast<uint32_t>(ZelCreateTPMSLimits::kMaxArgCount),
                  "argCount <= ZelCreateTPMSLimits::kMaxArgCount"))
    return false;
  for (uint32_t i = 1; i <= argCount; ++i) {
    const std::string key = "arg" + Text(static_cast<int>(i));
    double value = 0.0;
    if (!read.Double(key.c_str(), value)) return false;
    oRecord.args.push_back(value);
  }
  if (!read.UInt32("SubDomain1OpenFacesCount", oRecord.count1) ||
      !read.UInt32("SubDomain2OpenFacesCount", oRecord.count2))
    return false;
  if (iVersion >= 2) {
    if (!read.Boolean("CylindricalTransformation", oRecord.cylindrical) ||
        !read.Double("CylindricalPeriodicity", oRecord.cylindricalPeriodicity) ||
        !read.Field("CylindricalAxisOrigin", [&] { return ioStream.ReadPoint("CylindricalAxisOrigin", oRecord.origin); }) ||
        !read.Field("CylindricalAxisOrientation",
                    [&] { return ioStream.ReadVector("CylindricalAxisOrientation", oRecord.orientation); }))
      return false;
  }
  if (iAffineVersion > 0 && iVersion >= iAffineVersion) {
    if (!read.Boolean("AffineTransformation", oRecord.affine) ||
        !read.Field("AffineTransformationMatrix",
                    [&] { return ioStream.ReadTransformation("AffineTransformationMatrix", oRecord.matrix); }))
      return false;
  }
  if (iVersion >= iLimitsModeVersion) {
    if (!read.Field("LimitsMode", [&] { return ioStream.ReadLong("LimitsMode", oRecord.limitsMode); })) return false;
    if (!read.Check(oRecord.limitsMode >= INT32_MIN && oRecord.limitsMode <= INT32_MAX,
                    "limitsMode >= INT32_MIN && limitsMode <= INT32_MAX"))
      return false;
  }
  return read.Check(ioStream.CloseReadStreamHeader(position, header) >= 0,
                    "ioStream.CloseReadStreamHeader(position, header) >= 0");
}

bool ZelUniformPeriodicSurfaceTopExt::CollectInputs(const ZelImplicitRecordLoad& iLoad, const Record& iRecord,
                                                    const char* iLoader, std::string_view iStem,
                                                    ZelBody*& oInputBody, ZelVolume*& oVolume,
                                                    ZelListPtrZelFace& oFaces1, ZelListPtrZelFace& oFaces2) {
  const ZelListPtrZelINoxObject& objects = iLoad.inputObjects;
  oVolume = objects.Size() > 0 && objects[1] && objects[1]->IsATypeOf(ZelVolumeType)
                ? static_cast<ZelVolume*>(objects[1])
                : nullptr;
  // Summed in 64 bits: two counts near 2^32 must not wrap onto the list's size.
  if (static_cast<uint64_t>(objects.Size()) == 1u + uint64_t{iRecord.count1} + uint64_t{iRecord.count2}) {
    auto collect = [&](int iFirst, int iLast, ZelListPtrZelFace& oFaces) {
      for (int i = iFirst; i <= iLast; ++i)
        if (objects[i] && objects[i]->IsATypeOf(ZelFaceType)) oFaces.Append(static_cast<ZelFace*>(objects[i]));
    };
    collect(2, static_cast<int>(iRecord.count1) + 1, oFaces1);
    collect(static_cast<int>(iRecord.count1) + 2, static_cast<int>(iRecord.count1 + iRecord.count2) + 1, oFaces2);
  }
  oInputBody = ZelImplicitRecordLoad::SingleBody(iLoad.inputBodies);
  if (!oInputBody) {
    ZelDiag::NullPtr(iLoader, iStem, __LINE__, "inputBody");
    return false;
  }
  if (!oVolume) {
    ZelDiag::NullPtr(iLoader, iStem, __LINE__, "volume");
    return false;
  }
  return true;
}
