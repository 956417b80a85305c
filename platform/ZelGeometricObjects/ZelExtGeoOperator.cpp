#include "ZelExtGeoOperator.h"
#include "ZelBody.h"
#include "ZelBodyArchive.h"
#include "ZelGeoFactory.h"
#include "ZelNoxOperator.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelSoftwareConfiguration.h"

ZelExtGeoOperator::~ZelExtGeoOperator() = default;

void ZelExtGeoOperator::AddInputObject(ZelINoxObject* iObject, int iCheckType) {
  _inputObjects.push_back({iObject, iCheckType});
}

void ZelExtGeoOperator::AddInputBodyEntry(ZelBody* iBody, int iCheckType) { _inputBodies.push_back({iBody, iCheckType}); }

void ZelExtGeoOperator::ClearInputDeclarations() {
  _inputBodies.clear();
  _inputObjects.clear();
}

void ZelExtGeoOperator::AppendWarning(ZelNoxDiagnosis* iWarning) {
  std::unique_ptr<ZelNoxDiagnosis> owned(iWarning);
  if (owned && _warningMode == ZelNoxWarningModeKeep) _warnings.push_back(std::move(owned));
}

void ZelExtGeoOperator::DumpOutputExt(ZelNoxOutput& ioOut) {
  ioOut << "# Warnings = " << _warnings.size() << "\n";
}

ZelSoftwareConfiguration* ZelExtGeoOperator::GetRecordedConfiguration() const {
  return _operator ? _operator->GetSoftwareConfiguration() : nullptr;
}

namespace {
// Objects the archive carries are written by tag; others (0) come back as null.
uint32_t RecordedTag(const ZelINoxObject* iObject) {
  if (!iObject) return 0;
  if (iObject->IsATypeOf(ZelBodyType) || iObject->IsATypeOf(ZelCellType)) return iObject->GetPersistentTag();
  ZEL_DIAG_WARNING(std::string("input object ") + iObject->IsA() + "#" + std::to_string(iObject->GetPersistentTag()) +
                   " is not recorded");
  return 0;
}

void WriteEntries(ZelNoxStream& ioStream, const char* iCountLabel, const std::vector<ZelExtGeoOperator::InputEntry>& iEntries) {
  ioStream.WriteULong(iCountLabel, iEntries.size());
  for (const auto& e : iEntries) {
    ioStream.WriteObjectTag("Object", RecordedTag(e.object));
    ioStream.WriteShort("CheckType", static_cast<short>(e.checkType));
  }
}
}  // namespace

void ZelExtGeoOperator::WriteInputExt(ZelNoxStream& ioStream) {
  size_t position = 0;
  short header = 0;
  if (ioStream.OpenWriteStreamHeader(position, header, 1, "ZelExtGeoOperator") < 0) return;
  ioStream.WriteShort("NoxLevel", GetNoxLevel(GetRecordedConfiguration(), "ZelExtGeoOperator::WriteInputExt"));
  ioStream.WriteShort("FreezeMode", static_cast<short>(GetRecordedFreezeMode()));
  ioStream.WriteLong("FactoryScale", _operator ? _operator->GetFactory().GetScale() : 1);
  std::vector<ZelINoxObject*> roots;
  for (const auto* list : {&_inputBodies, &_inputObjects})
    for (const auto& e : *list) roots.push_back(e.object);
  ZelBodyArchive::Write(ioStream, roots);
  WriteEntries(ioStream, "NbInputBodies", _inputBodies);
  WriteEntries(ioStream, "NbInputObjects", _inputObjects);
  ioStream.CloseWriteStreamHeader(position, header);
}

void ZelExtGeoOperator::WriteOutputExt(ZelNoxStream& ioStream) {
  ZelBody* result = GetResultBody();
  ioStream.OpenWriteHeader(1, "ZelExtGeoOperatorOutput");
  ioStream.WriteObjectTag("ResultBody", result ? result->GetPersistentTag() : 0u);
  ioStream.CloseWriteHeader();
}

unsigned char ZelExtGeoOperator::ValidateOutputExt(ZelNoxStream& ioStream, ZelNoxOutput&, int) {
  uint32_t tag = 0;
  if (!ioStream.OpenReadHeader(1, "ZelExtGeoOperatorOutput")) return 0;
  const bool read = ioStream.ReadObjectTag("ResultBody", tag);
  return ioStream.CloseReadHeader() && read ? 1 : 0;
}

int ZelExtGeoOperator::CheckInputExt(ZelNoxOutput&) {
  for (const auto* list : {&_inputBodies, &_inputObjects})
    for (const auto& e : *list)
      if (!e.object || !e.object->GetFactory()) return 2;
  return 0;
}

int ZelExtGeoOperator::CheckOutputExt(ZelNoxOutput&) {
  ZelBody* result = GetResultBody();
  if (!result) return 0;
  return result->GetNumberOfDomains() > 0 ? 0 : 1;
}
