/*
 * Reads a lattice operator's record step by step and reports a refusal under the loader's name.
 * Open must succeed first, then the fields are read in the order they were written, then Close
 * ends the header; bodies and objects come from the base record that Open has read. The _open flag
 * ties these steps to the destructor, which closes a header that an early return left behind.
 * Keeping what was loaded is left to the caller, through Load().
 */
#include "ZelLatticeRecordLoad.h"
#include <new>
#include "LatticeNBModel.h"
#include "NoxSharedPtr.h"
#include "ZelDiagnostics.h"
#include "ZelINoxObject.h"
#include "ZelNoxStream.h"
#include "ZelQxBarGraph.h"

// The stream is held by reference and must outlive this object, while the loader and file names
// are copied.
ZelLatticeRecordLoad::ZelLatticeRecordLoad(ZelNoxStream& ioStream, const char* iLoader, std::string_view iFile)
    : _stream(ioStream), _load(ioStream), _loader(iLoader), _file(iFile) {}

// A header left open by a refusal is closed so the stream stays consistent.
ZelLatticeRecordLoad::~ZelLatticeRecordLoad() {
  // This runs before the member _load is destroyed, so the header is closed before the base load
  // does its own cleanup.
  if (_open) _stream.CloseReadStreamHeader(_position, _header);
}

bool ZelLatticeRecordLoad::Open(short iVersion) {
  if (_load.Read(_loader.c_str()) < 0) return false;
  if (_stream.OpenReadStreamHeader(_position, _header, 1, "") < 0) {
    ZelDiag::NotSatisfied(_loader, _file, __LINE__, "OpenReadStreamHeader(1) >= 0");
    return false;
  }
  // Set before the version test, so that a refused version, for instance 2, still gets its header
  // closed by the destructor.
  _open = true;
  if (iVersion != 1) {
    ZelDiag::NotSatisfied(_loader, _file, __LINE__, "iVersion == 1");
    return false;
  }
  return true;
}

bool ZelLatticeRecordLoad::ReadDouble(const char* iLabel, double& oValue) {
  if (_stream.ReadDouble(iLabel, oValue)) return true;
  ZelDiag::Error(_loader, _file, __LINE__, std::string("cannot read \"") + iLabel + "\"");
  return false;
}

bool ZelLatticeRecordLoad::ReadUShort(const char* iLabel, unsigned short& oValue) {
  if (_stream.ReadUShort(iLabel, oValue)) return true;
  ZelDiag::Error(_loader, _file, __LINE__, std::string("cannot read \"") + iLabel + "\"");
  return false;
}

bool ZelLatticeRecordLoad::ReadULong(const char* iLabel, uint64_t& oValue) {
  if (_stream.ReadULong(iLabel, oValue)) return true;
  ZelDiag::Error(_loader, _file, __LINE__, std::string("cannot read \"") + iLabel + "\"");
  return false;
}

bool ZelLatticeRecordLoad::ReadPoint(const char* iLabel, ZelMathPoint& oValue) {
  if (_stream.ReadPoint(iLabel, oValue)) return true;
  ZelDiag::Error(_loader, _file, __LINE__, std::string("cannot read \"") + iLabel + "\"");
  return false;
}

bool ZelLatticeRecordLoad::ReadVector(const char* iLabel, ZelMathVector& oValue) {
  if (_stream.ReadVector(iLabel, oValue)) return true;
  ZelDiag::Error(_loader, _file, __LINE__, std::string("cannot read \"") + iLabel + "\"");
  return false;
}

bool ZelLatticeRecordLoad::ReadOptionalUShort(const char* iLabel, unsigned short& oValue) {
  ZelMathStream::FieldType type{};
  std::string label;
  // Peeking lets an absent field be detected before ReadUShort is called. A false result leaves
  // oValue as it was when the label differs, so the caller can preset a default; a matching field
  // that cannot be read also gives false, but with a line.
  if (!_stream.PeekField(type, label) || label != iLabel) return false;
  return ReadUShort(iLabel, oValue);
}

bool ZelLatticeRecordLoad::ReadLattice(const char* iCondition, std::shared_ptr<LatticeNBModel>& oLattice) {
  oLattice.reset();
  const auto barGraph =
      nox::SharedPtr<ZelQxBarGraph>::Adopt(new (std::nothrow) ZelQxBarGraph(ImplicitResourceOwnershipResource));
  // A failed allocation, a failed read and a bar graph without a lattice all leave oLattice null
  // and share the one refusal below.
  if (barGraph && barGraph->UnStream(_stream) >= 0) oLattice = barGraph->GetLatticeNBModel();
  if (!oLattice) {
    ZelDiag::NotSatisfied(_loader, _file, __LINE__, iCondition);
    return false;
  }
  return true;
}

bool ZelLatticeRecordLoad::Close() {
  // Cleared before the attempt, so the destructor does not close the header a second time even
  // when this close fails.
  _open = false;
  if (_stream.CloseReadStreamHeader(_position, _header) >= 0) return true;
  ZelDiag::NotSatisfied(_loader, _file, __LINE__, "CloseReadStreamHeader() >= 0");
  return false;
}

ZelBody* ZelLatticeRecordLoad::InputBody() {
  ZelBody* inputBody = ZelImplicitRecordLoad::SingleBody(_load.inputBodies);
  if (!inputBody) Null("inputBody");
  return inputBody;
}

ZelINoxObject* ZelLatticeRecordLoad::ObjectAt(int iPosition, unsigned iType) const {
  const ZelListPtrZelINoxObject& objects = _load.inputObjects;
  // Positions start at 1: with two objects, 1 and 2 are accepted while 0 and 3 give null.
  if (iPosition < 1 || iPosition > objects.Size()) return nullptr;
  ZelINoxObject* object = objects[iPosition];
  return object && object->IsATypeOf(iType) ? object : nullptr;
}

void ZelLatticeRecordLoad::Null(const char* iExpression) const { ZelDiag::NullPtr(_loader, _file, __LINE__, iExpression); }

void ZelLatticeRecordLoad::NotSatisfied(const char* iCondition) const {
  ZelDiag::NotSatisfied(_loader, _file, __LINE__, iCondition);
}
