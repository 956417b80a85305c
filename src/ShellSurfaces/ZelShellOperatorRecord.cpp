/*
 * Writes and reads the shell operators' replay fields as one block under a stream header. Both
 * directions must keep the same field order, and the two optional fields depend on conditions that
 * writer and reader have to judge alike: whether cavities were declared and whether the operator
 * has a component count. After Read, Cavities turns the loaded input objects back into the cavity
 * list, checked against the count.
 */
#include "ZelShellOperatorRecord.h"
#include <string>
#include "ZelCells.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"

namespace {
// The label serves only the message; iRead does the reading. Callers chain the calls with ||, so
// the first failure stops all further reads.
template <class Read>
bool ReadField(const char* iLoader, const char* iLabel, Read&& iRead) {
  if (iRead()) return true;
  ZelDiag::Error(iLoader, ZEL_FILE_STEM, __LINE__, std::string("cannot read \"") + iLabel + "\"");
  return false;
}
}  // namespace

void ZelShellOperatorRecord::Write(ZelNoxStream& ioStream, const ZelListPtrZelVolume& iCavities,
                                   bool iWithComponents) const {
  // Named so that it lives until the last field is written; a temporary would be destroyed before
  // the first one.
  const ZelImplicitRecordHeaderWriter header(ioStream);
  // Narrowed to 16 bits, so only modes from 0 to 65535 come back unchanged.
  ioStream.WriteUShort("SmoothingMode", static_cast<unsigned short>(smoothingMode));
  ioStream.WriteDouble("SmoothingAmplitude", smoothingAmplitude);
  ioStream.WriteUShort("DiscretizationAccuracyLevel", static_cast<unsigned short>(accuracyLevel));
  // Only declared cavities are counted: the loader reads the count only when it got
  // cavity objects back, so null entries would put the fields out of step.
  uint64_t declared = 0;
  for (ZelVolume* cavity : iCavities)
    if (cavity) ++declared;
  if (declared != 0) ioStream.WriteULong("nbCavitiesToLattice", declared);
  if (iWithComponents) ioStream.WriteLong("NBConnectedComponents", components);
}

bool ZelShellOperatorRecord::Read(ZelNoxStream& ioStream, bool iHasObjects, bool iWithComponents, const char* iLoader) {
  size_t position = 0;
  short header = 0;
  if (ioStream.OpenReadStreamHeader(position, header, 1, "") < 0) {
    ZelDiag::NotSatisfied(iLoader, ZEL_FILE_STEM, __LINE__, "OpenReadStreamHeader(position, header, 1, \"\") >= 0");
    return false;
  }
  unsigned short mode = 0, level = 2;
  // Stays -1 when no component count is read, which passes the range check and leaves components
  // at its default.
  int64_t count = -1;
  if (!ReadField(iLoader, "SmoothingMode", [&] { return ioStream.ReadUShort("SmoothingMode", mode); }) ||
      !ReadField(iLoader, "SmoothingAmplitude", [&] { return ioStream.ReadDouble("SmoothingAmplitude", smoothingAmplitude); }) ||
      !ReadField(iLoader, "DiscretizationAccuracyLevel",
                 [&] { return ioStream.ReadUShort("DiscretizationAccuracyLevel", level); }))
    return false;
  // When skipped, a fresh record keeps a count of 0 and Cavities answers an empty list.
  if (iHasObjects && !ReadField(iLoader, "nbCavitiesToLattice",
                                [&] { return ioStream.ReadULong("nbCavitiesToLattice", cavityCount); }))
    return false;
  if (iWithComponents &&
      !ReadField(iLoader, "NBConnectedComponents", [&] { return ioStream.ReadLong("NBConnectedComponents", count); }))
    return false;
  if (ioStream.CloseReadStreamHeader(position, header) < 0) {
    ZelDiag::NotSatisfied(iLoader, ZEL_FILE_STEM, __LINE__, "CloseReadStreamHeader(position, header) >= 0");
    return false;
  }
  // The field is read as 64 bits but kept as int: 3000000000 is refused here instead of being
  // narrowed to another value.
  if (count < INT32_MIN || count > INT32_MAX) {
    ZelDiag::NotSatisfied(iLoader, ZEL_FILE_STEM, __LINE__, "components >= INT32_MIN && components <= INT32_MAX");
    return false;
  }
  smoothingMode = mode;
  accuracyLevel = level;
  components = static_cast<int>(count);
  return true;
}

ZelListPtrZelVolume ZelShellOperatorRecord::Cavities(const ZelListPtrZelINoxObject& iObjects) const {
  ZelListPtrZelVolume cavities;
  if (cavityCount == 0 || cavityCount != static_cast<uint64_t>(iObjects.Size())) return cavities;
  for (ZelINoxObject* object : iObjects)
    if (object && object->IsATypeOf(ZelVolumeType)) cavities.Append(static_cast<ZelVolume*>(object));
  // All or nothing: with three objects of which one is null or no volume, two are appended, 2
  // differs from 3, and the list is emptied.
  if (cavities.Size() != iObjects.Size()) cavities = ZelListPtrZelVolume();
  return cavities;
}
