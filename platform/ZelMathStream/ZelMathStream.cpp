#include "ZelMathStream.h"
#include "ZelAtomicFile.h"
#include <algorithm>
#include <boost/crc.hpp>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

namespace {
template <class T>
void Put(std::vector<uint8_t>& ioBuf, const T& iValue) {
  const auto* p = reinterpret_cast<const uint8_t*>(&iValue);
  ioBuf.insert(ioBuf.end(), p, p + sizeof(T));
}
template <class T>
bool Get(const std::vector<uint8_t>& iBuf, size_t iLimit, size_t& ioPos, T& oValue) {
  if (iLimit > iBuf.size() || iLimit < ioPos || iLimit - ioPos < sizeof(T)) return false;
  std::memcpy(&oValue, iBuf.data() + ioPos, sizeof(T));
  ioPos += sizeof(T);
  return true;
}
// A field's payload inside the stream's bytes.
struct Payload {
  const uint8_t* data = nullptr;
  size_t size = 0;
};
template <class T>
bool FromPayload(const Payload& iPayload, T& oValue) {
  if (iPayload.size != sizeof(T)) return false;
  std::memcpy(&oValue, iPayload.data, sizeof(T));
  return true;
}
template <class T>
bool ArrayFromPayload(const Payload& iPayload, std::vector<T>& oValues) {
  if (iPayload.size % sizeof(T) != 0) return false;
  oValues.resize(iPayload.size / sizeof(T));
  if (!oValues.empty()) std::memcpy(oValues.data(), iPayload.data, iPayload.size);
  return true;
}

// Header payload: record version, header format, length of the group in bytes.
struct StreamHeaderPayload {
  int16_t version;
  int16_t format;
  uint32_t length;
};
static_assert(sizeof(StreamHeaderPayload) == 8, "packed header payload");

// Record files of the current layout carry a CRC-32 of their content; the older layout
// (kFileMagicUnchecked) had none and is still read.
constexpr char kFileMagic[8] = {'Z', 'E', 'L', 'N', 'O', 'X', 'R', '2'};
constexpr char kFileMagicUnchecked[8] = {'Z', 'E', 'L', 'N', 'O', 'X', 'R', '1'};

uint32_t Crc32(const uint8_t* iData, size_t iSize) {
  boost::crc_32_type crc;
  crc.process_bytes(iData, iSize);
  return crc.checksum();
}
}  // namespace

void ZelMathStream::PutField(FieldType iType, const char* iLabel, const void* iPayload, size_t iSize) {
  const std::string label = iLabel ? iLabel : "";
  if (iSize > std::numeric_limits<uint32_t>::max() || label.size() > 0xFFFF) {
    _writeFailed = true;
    return;
  }
  _bytes.push_back(static_cast<uint8_t>(iType));
  Put(_bytes, static_cast<uint16_t>(label.size()));
  _bytes.insert(_bytes.end(), label.begin(), label.end());
  Put(_bytes, static_cast<uint32_t>(iSize));
  const auto* p = static_cast<const uint8_t*>(iPayload);
  if (iSize) _bytes.insert(_bytes.end(), p, p + iSize);
}

bool ZelMathStream::PeekField(FieldType& oType, std::string& oLabel) const {
  size_t pos = _pos;
  uint8_t type = 0;
  uint16_t len = 0;
  const size_t limit = Limit();
  if (!Get(_bytes, limit, pos, type) || !Get(_bytes, limit, pos, len) || limit - pos < len) return false;
  oType = static_cast<FieldType>(type);
  oLabel.assign(reinterpret_cast<const char*>(_bytes.data() + pos), len);
  return true;
}

bool ZelMathStream::TakeField(FieldType iType, const char* iLabel, const uint8_t*& oPayload, size_t& oSize) {
  const size_t limit = Limit();
  if (_pos > limit) return false;
  size_t pos = _pos;
  uint8_t type = 0;
  uint16_t len = 0;
  if (!Get(_bytes, limit, pos, type) || type != static_cast<uint8_t>(iType)) return false;
  if (!Get(_bytes, limit, pos, len) || limit - pos < len) return false;
  const char* label = iLabel ? iLabel : "";
  if (std::strlen(label) != len || std::memcmp(_bytes.data() + pos, label, len) != 0) return false;
  pos += len;
  uint32_t size = 0;
  if (!Get(_bytes, limit, pos, size) || limit - pos < size) return false;
  oPayload = _bytes.data() + pos;
  oSize = size;
  _pos = pos + size;
  return true;
}

bool ZelMathStream::Seek(size_t iPosition) {
  if (iPosition > Limit()) return false;
  while (!_groups.empty() && iPosition < _groups.back().start) _groups.pop_back();
  _pos = iPosition;
  return true;
}

size_t ZelMathStream::RemainingInGroup() const {
  const size_t limit = Limit();
  return _pos < limit ? limit - _pos : 0;
}

void ZelMathStream::WriteShort(const char* l, short v) { PutField(FieldType::Short, l, &v, sizeof v); }
void ZelMathStream::WriteUShort(const char* l, unsigned short v) { PutField(FieldType::UShort, l, &v, sizeof v); }
void ZelMathStream::WriteLong(const char* l, int64_t v) { PutField(FieldType::Long, l, &v, sizeof v); }
void ZelMathStream::WriteULong(const char* l, uint64_t v) { PutField(FieldType::ULong, l, &v, sizeof v); }
void ZelMathStream::WriteDouble(const char* l, double v) { PutField(FieldType::Double, l, &v, sizeof v); }
void ZelMathStream::WriteBoolean(const char* l, bool v) {
  const uint8_t b = v ? 1 : 0;
  PutField(FieldType::Boolean, l, &b, 1);
}
void ZelMathStream::WriteString(const char* l, const ZelUnicodeString& v) {
  PutField(FieldType::String, l, v.str().data(), v.str().size());
}
void ZelMathStream::WritePoint(const char* l, const ZelMathPoint& v) {
  const double c[3] = {v.x, v.y, v.z};
  PutField(FieldType::Point, l, c, sizeof c);
}
void ZelMathStream::WriteVector(const char* l, const ZelMathVector& v) {
  const double c[3] = {v.x, v.y, v.z};
  PutField(FieldType::Vector, l, c, sizeof c);
}
void ZelMathStream::WriteTransformation(const char* l, const ZelMathTransformation& v) {
  double c[12];
  v.GetCoefficients(c, 12);
  PutField(FieldType::Transformation, l, c, sizeof c);
}
void ZelMathStream::WriteObjectTag(const char* l, uint32_t t) { PutField(FieldType::ObjectTag, l, &t, sizeof t); }
void ZelMathStream::WriteDoubleArray(const char* l, const std::vector<double>& v) {
  PutField(FieldType::DoubleArray, l, v.data(), v.size() * sizeof(double));
}
void ZelMathStream::WriteIntArray(const char* l, const std::vector<int32_t>& v) {
  PutField(FieldType::IntArray, l, v.data(), v.size() * sizeof(int32_t));
}

bool ZelMathStream::ReadShort(const char* l, short& o) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::Short, l, p.data, p.size) || !FromPayload(p, o)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::ReadUShort(const char* l, unsigned short& o) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::UShort, l, p.data, p.size) || !FromPayload(p, o)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::ReadLong(const char* l, int64_t& o) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::Long, l, p.data, p.size) || !FromPayload(p, o)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::ReadULong(const char* l, uint64_t& o) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::ULong, l, p.data, p.size) || !FromPayload(p, o)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::ReadDouble(const char* l, double& o) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::Double, l, p.data, p.size) || !FromPayload(p, o)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::ReadBoolean(const char* l, bool& o) {
  Payload p;
  const size_t back = _pos;
  uint8_t b = 0;
  if (!TakeField(FieldType::Boolean, l, p.data, p.size) || !FromPayload(p, b) || b > 1) { _pos = back; return false; }
  o = b == 1;
  return true;
}
bool ZelMathStream::ReadString(const char* l, ZelUnicodeString& o) {
  Payload p;
  if (!TakeField(FieldType::String, l, p.data, p.size)) return false;
  o = ZelUnicodeString(std::string(reinterpret_cast<const char*>(p.data), p.size));
  return true;
}
bool ZelMathStream::ReadPoint(const char* l, ZelMathPoint& o) {
  Payload p;
  const size_t back = _pos;
  double c[3];
  if (!TakeField(FieldType::Point, l, p.data, p.size) || p.size != sizeof c) { _pos = back; return false; }
  std::memcpy(c, p.data, sizeof c);
  o = {c[0], c[1], c[2]};
  return true;
}
bool ZelMathStream::ReadVector(const char* l, ZelMathVector& o) {
  Payload p;
  const size_t back = _pos;
  double c[3];
  if (!TakeField(FieldType::Vector, l, p.data, p.size) || p.size != sizeof c) { _pos = back; return false; }
  std::memcpy(c, p.data, sizeof c);
  o = {c[0], c[1], c[2]};
  return true;
}
bool ZelMathStream::ReadTransformation(const char* l, ZelMathTransformation& o) {
  Payload p;
  const size_t back = _pos;
  double c[12];
  if (!TakeField(FieldType::Transformation, l, p.data, p.size) || p.size != sizeof c) { _pos = back; return false; }
  std::memcpy(c, p.data, sizeof c);
  if (!o.SetCoefficients(c, 12)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::ReadObjectTag(const char* l, uint32_t& o) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::ObjectTag, l, p.data, p.size) || !FromPayload(p, o)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::ReadDoubleArray(const char* l, std::vector<double>& o) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::DoubleArray, l, p.data, p.size) || !ArrayFromPayload(p, o)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::ReadIntArray(const char* l, std::vector<int32_t>& o) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::IntArray, l, p.data, p.size) || !ArrayFromPayload(p, o)) { _pos = back; return false; }
  return true;
}

bool ZelMathStream::ReadCount(const char* iLabel, size_t iMinBytesPerItem, size_t& oCount) {
  const size_t back = _pos;
  uint64_t count = 0;
  if (!ReadULong(iLabel, count)) return false;
  const uint64_t perItem = iMinBytesPerItem ? iMinBytesPerItem : 1;
  if (count > RemainingInGroup() / perItem) {
    _pos = back;
    return false;
  }
  oCount = static_cast<size_t>(count);
  return true;
}

HRESULT ZelMathStream::OpenWriteStreamHeader(size_t& oPosition, short& oHeaderVersion, short iVersion,
                                             const char* iName) {
  const StreamHeaderPayload payload{iVersion, kStreamHeaderFormat, 0};
  const size_t before = _bytes.size();
  PutField(FieldType::StreamHeader, iName, &payload, sizeof payload);
  if (_bytes.size() == before) return E_INVALIDARG;
  oPosition = _bytes.size() - sizeof(uint32_t);
  oHeaderVersion = kStreamHeaderFormat;
  return S_OK;
}

HRESULT ZelMathStream::CloseWriteStreamHeader(size_t iPosition, short iHeaderVersion) {
  if (iHeaderVersion != kStreamHeaderFormat || iPosition < sizeof(StreamHeaderPayload) ||
      iPosition > _bytes.size() || _bytes.size() - iPosition < sizeof(uint32_t))
    return E_INVALIDARG;
  const size_t start = iPosition + sizeof(uint32_t);
  const size_t length = _bytes.size() - start;
  if (length > std::numeric_limits<uint32_t>::max()) {
    _writeFailed = true;
    return E_FAIL;
  }
  const uint32_t length32 = static_cast<uint32_t>(length);
  std::memcpy(_bytes.data() + iPosition, &length32, sizeof length32);
  PutField(FieldType::StreamHeaderEnd, "", nullptr, 0);
  return S_OK;
}

HRESULT ZelMathStream::OpenReadStreamHeader(size_t& oPosition, short& oHeaderVersion, short iVersion,
                                            const char* iName) {
  const size_t back = _pos;
  Payload p;
  StreamHeaderPayload payload{};
  if (!TakeField(FieldType::StreamHeader, iName, p.data, p.size) || !FromPayload(p, payload) ||
      payload.format != kStreamHeaderFormat || payload.version != iVersion || payload.length > RemainingInGroup()) {
    _pos = back;
    return E_FAIL;
  }
  oPosition = _pos + payload.length;
  oHeaderVersion = payload.format;
  _groups.push_back({_pos, oPosition});
  return S_OK;
}

HRESULT ZelMathStream::CloseReadStreamHeader(size_t iPosition, short iHeaderVersion) {
  if (iHeaderVersion != kStreamHeaderFormat || iPosition > _bytes.size() || _pos > iPosition) return E_FAIL;
  // The group's own bound is lifted before its end mark, which follows the group.
  const auto open = std::find_if(_groups.rbegin(), _groups.rend(), [&](const Group& g) { return g.end == iPosition; });
  if (open == _groups.rend()) return E_FAIL;
  const std::vector<Group> groupsBefore = _groups;
  _groups.erase(std::next(open).base(), _groups.end());
  const size_t back = _pos;
  _pos = iPosition;
  Payload p;
  if (!TakeField(FieldType::StreamHeaderEnd, "", p.data, p.size) || p.size != 0) {
    _pos = back;
    _groups = groupsBefore;
    return E_FAIL;
  }
  return S_OK;
}

void ZelMathStream::OpenWriteHeader(short iVersion, const char* iName) {
  PutField(FieldType::HeaderOpen, iName, &iVersion, sizeof iVersion);
}
void ZelMathStream::CloseWriteHeader() { PutField(FieldType::HeaderClose, "", nullptr, 0); }

bool ZelMathStream::OpenReadHeaderAnyVersion(short& oVersion, const char* iName) {
  Payload p;
  const size_t back = _pos;
  if (!TakeField(FieldType::HeaderOpen, iName, p.data, p.size) || !FromPayload(p, oVersion)) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::OpenReadHeader(short iVersion, const char* iName) {
  const size_t back = _pos;
  short v = 0;
  if (!OpenReadHeaderAnyVersion(v, iName) || v != iVersion) { _pos = back; return false; }
  return true;
}
bool ZelMathStream::CloseReadHeader() {
  Payload p;
  return TakeField(FieldType::HeaderClose, "", p.data, p.size);
}

HRESULT ZelMathStream::SaveToFile(const std::string& iPath) const {
  ZelAtomicFile out(iPath);
  if (!out.IsOpen()) {
    std::cerr << "Cannot open record file \"" << iPath << "\" for writing: " << out.Error() << std::endl;
    return E_FAIL;
  }
  const uint64_t length = _bytes.size();
  const uint32_t crc = Crc32(_bytes.data(), _bytes.size());
  out.Write(kFileMagic, sizeof kFileMagic);
  out.Write(&length, sizeof length);
  out.Write(&crc, sizeof crc);
  out.Write(_bytes.data(), _bytes.size());
  if (!out.Commit()) {
    std::cerr << "Cannot write record file \"" << iPath << "\": " << out.Error() << std::endl;
    return E_FAIL;
  }
  return S_OK;
}

HRESULT ZelMathStream::SaveToStream(std::ostream& ioStream) const {
  const uint64_t length = _bytes.size();
  const uint32_t crc = Crc32(_bytes.data(), _bytes.size());
  ioStream.write(kFileMagic, sizeof kFileMagic);
  ioStream.write(reinterpret_cast<const char*>(&length), sizeof length);
  ioStream.write(reinterpret_cast<const char*>(&crc), sizeof crc);
  if (length) ioStream.write(reinterpret_cast<const char*>(_bytes.data()), static_cast<std::streamsize>(length));
  ioStream.flush();
  return ioStream ? S_OK : E_FAIL;
}

HRESULT ZelMathStream::LoadFromFile(const std::string& iPath) {
  auto refuse = [&](const char* iWhy) {
    std::cerr << "Record file \"" << iPath << "\" refused: " << iWhy << std::endl;
    return E_FAIL;
  };
  std::ifstream in(iPath, std::ios::binary);
  if (!in) {
    std::cerr << "Cannot open record file \"" << iPath << "\" for reading" << std::endl;
    return E_FAIL;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff fileSize = in.tellg();
  in.seekg(0, std::ios::beg);
  char magic[sizeof kFileMagic];
  uint64_t length = 0;
  if (fileSize < static_cast<std::streamoff>(sizeof magic + sizeof length)) return refuse("not a record file");
  in.read(magic, sizeof magic);
  in.read(reinterpret_cast<char*>(&length), sizeof length);
  const bool checked = in && std::memcmp(magic, kFileMagic, sizeof magic) == 0;
  const bool unchecked = in && std::memcmp(magic, kFileMagicUnchecked, sizeof magic) == 0;
  if (!checked && !unchecked) return refuse("not a record file");
  uint32_t crc = 0;
  if (checked && !in.read(reinterpret_cast<char*>(&crc), sizeof crc)) return refuse("truncated");
  const uint64_t prefix = sizeof magic + sizeof length + (checked ? sizeof crc : 0);
  if (length > kMaxFileBytes) return refuse("larger than a record may be");
  if (static_cast<uint64_t>(fileSize) < prefix || length != static_cast<uint64_t>(fileSize) - prefix)
    return refuse("truncated or with trailing bytes");
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  if (length && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(length)))
    return refuse("truncated");
  if (checked && Crc32(bytes.data(), bytes.size()) != crc) return refuse("damaged (checksum mismatch)");
  if (unchecked)
    std::cerr << "Record file \"" << iPath << "\" has no checksum (older layout): read unchecked" << std::endl;
  SetBytes(std::move(bytes));
  return S_OK;
}
