#include "ZelImplicitRecordLoad.h"
#include <algorithm>
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelNoxStream.h"
#include "ZelTopOperator.h"

ZelImplicitRecordLoad::ZelImplicitRecordLoad(ZelNoxStream& ioStream)
    : _stream(ioStream), _scaleManager(new ZelNoxQrtScaleManager) {
  if (ZelGeoFactory* streamFactory = ioStream.GetFactory()) _before = streamFactory->GetBodies();
}

ZelImplicitRecordLoad::~ZelImplicitRecordLoad() {
  if (_kept || !factory) return;
  for (ZelBody* body : factory->GetBodies())
    if (std::find(_before.begin(), _before.end(), body) == _before.end()) factory->Remove(body, 1);
}

HRESULT ZelImplicitRecordLoad::Read(const char* iLoader) {
  ZelBody* resultBody = nullptr;
  const HRESULT loaded = ZelTopOperator::LoadInOutput(_stream, &factory, &topData, &freezeMode, &inputBodies,
                                                      &inputObjects, &resultBody, nullptr, _scaleManager.get(), nullptr);
  if (loaded < 0) ZelDiag::Failed(iLoader, ZEL_FILE_STEM, __LINE__, loaded);
  return loaded;
}

ZelBody* ZelImplicitRecordLoad::SingleBody(const ZelListPtrZelINoxObject& iList) {
  if (iList.Size() != 1 || !iList[1] || !iList[1]->IsATypeOf(ZelBodyType)) return nullptr;
  return static_cast<ZelBody*>(iList[1]);
}

bool ZelImplicitRecordHeader::Open(const char* iLoader) {
  if (_stream.OpenReadStreamHeader(_position, _header, 1, "") < 0) {
    ZelDiag::NotSatisfied(iLoader, ZEL_FILE_STEM, __LINE__, "OpenReadStreamHeader(position, header, 1, \"\") >= 0");
    return false;
  }
  _open = true;
  return true;
}

bool ZelImplicitRecordHeader::Close() {
  if (!_open) return true;
  _open = false;
  return _stream.CloseReadStreamHeader(_position, _header) >= 0;
}

ZelImplicitRecordHeaderWriter::ZelImplicitRecordHeaderWriter(ZelNoxStream& ioStream, short iVersion)
    : _stream(ioStream) {
  _stream.OpenWriteStreamHeader(_position, _header, iVersion, "");
}

ZelImplicitRecordHeaderWriter::~ZelImplicitRecordHeaderWriter() { _stream.CloseWriteStreamHeader(_position, _header); }

bool ZelImplicitRecordLoad::OpenHeader(ZelNoxStream& ioStream, size_t& oPosition, short& oHeader, const char* iLoader,
                                       std::string_view iStem) {
  if (ioStream.OpenReadStreamHeader(oPosition, oHeader, 1, "") >= 0) return true;
  ZelDiag::NotSatisfied(iLoader, iStem, __LINE__, "ioStream.OpenReadStreamHeader(position, header, 1, \"\") >= 0");
  return false;
}
