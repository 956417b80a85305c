#pragma once
// The maths stream: replay records as a binary stream of labelled, typed fields.
//
// Each field is [type:u8][label length:u16][label][payload size:u32][payload], in the
// byte order of the machine (little-endian on every supported platform). A read names
// the label and type it expects; a mismatch, a short payload or the end of the stream
// fails cleanly (false or a negative code) and leaves the read position where it was.
// Counts read from a record are checked against what the innermost open stream header
// can still hold (ReadCount) before any loop or allocation.
//
// Stream headers frame a group of fields with a name, a version and the byte length of
// the group: a reader checks that the group lies inside the stream and, on closing,
// steps over fields of the group it did not read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "ZelDiagnostics.h"
#include "ZelMathPoint.h"
#include "ZelMathTransformation.h"
#include "ZelUnicodeString.h"

class ZelMathStream {
 public:
  enum class FieldType : uint8_t {
    Short = 1, Long = 2, ULong = 3, Double = 4, Boolean = 5, String = 6,
    Point = 7, Vector = 8, Transformation = 9, ObjectTag = 10, HeaderOpen = 11, HeaderClose = 12,
    UShort = 13, DoubleArray = 14, IntArray = 15, StreamHeader = 16, StreamHeaderEnd = 17,
  };
  // Format of the stream headers written by OpenWriteStreamHeader.
  static constexpr short kStreamHeaderFormat = 1;
  // Largest record file LoadFromFile accepts.
  static constexpr uint64_t kMaxFileBytes = uint64_t(1) << 30;

  ZelMathStream() = default;
  explicit ZelMathStream(std::vector<uint8_t> iBytes) : _bytes(std::move(iBytes)) {}
  ZelMathStream(const ZelMathStream&) = default;
  ZelMathStream& operator=(const ZelMathStream&) = default;
  virtual ~ZelMathStream() = default;

  const std::vector<uint8_t>& GetBytes() const { return _bytes; }
  // Replaces the content and rewinds.
  void SetBytes(std::vector<uint8_t> iBytes) { _bytes = std::move(iBytes); _pos = 0; _groups.clear(); }
  size_t GetPosition() const { return _pos; }
  size_t Remaining() const { return _bytes.size() - _pos; }
  // What is left of the innermost stream header open for reading (of the stream when none is).
  size_t RemainingInGroup() const;
  void Rewind() { _pos = 0; _groups.clear(); }
  // Moves the read position; false (and no move) beyond the end of the stream or of the
  // innermost open group. Moving back before a group's start leaves that group.
  bool Seek(size_t iPosition);
  bool AtEnd() const { return _pos >= _bytes.size(); }
  // False once a write could not be represented (a payload above 4 GiB); nothing of
  // that field was written.
  bool IsWriteGood() const { return !_writeFailed; }
  // A writer that cannot represent what it has to write marks the stream failed.
  void MarkWriteFailed() { _writeFailed = true; }

  void WriteShort(const char* iLabel, short iValue);
  void WriteUShort(const char* iLabel, unsigned short iValue);
  void WriteLong(const char* iLabel, int64_t iValue);
  void WriteULong(const char* iLabel, uint64_t iValue);
  void WriteDouble(const char* iLabel, double iValue);
  void WriteBoolean(const char* iLabel, bool iValue);
  void WriteString(const char* iLabel, const ZelUnicodeString& iValue);
  void WritePoint(const char* iLabel, const ZelMathPoint& iValue);
  void WriteVector(const char* iLabel, const ZelMathVector& iValue);
  void WriteTransformation(const char* iLabel, const ZelMathTransformation& iValue);
  // Persistent tag of an object (0 for none).
  void WriteObjectTag(const char* iLabel, uint32_t iTag);
  void WriteDoubleArray(const char* iLabel, const std::vector<double>& iValues);
  void WriteIntArray(const char* iLabel, const std::vector<int32_t>& iValues);

  bool ReadShort(const char* iLabel, short& oValue);
  bool ReadUShort(const char* iLabel, unsigned short& oValue);
  bool ReadLong(const char* iLabel, int64_t& oValue);
  bool ReadULong(const char* iLabel, uint64_t& oValue);
  bool ReadDouble(const char* iLabel, double& oValue);
  bool ReadBoolean(const char* iLabel, bool& oValue);
  bool ReadString(const char* iLabel, ZelUnicodeString& oValue);
  bool ReadPoint(const char* iLabel, ZelMathPoint& oValue);
  bool ReadVector(const char* iLabel, ZelMathVector& oValue);
  bool ReadTransformation(const char* iLabel, ZelMathTransformation& oValue);
  bool ReadObjectTag(const char* iLabel, uint32_t& oTag);
  bool ReadDoubleArray(const char* iLabel, std::vector<double>& oValues);
  bool ReadIntArray(const char* iLabel, std::vector<int32_t>& oValues);
  // A ULong count of items that each take at least iMinBytesPerItem bytes of the stream;
  // false when the field is missing or the items cannot fit in what remains of the
  // innermost open stream header.
  bool ReadCount(const char* iLabel, size_t iMinBytesPerItem, size_t& oCount);

  // Stream headers. Opening for writing hands back the position of the header's length
  // and the header format, which the close takes back to record the group's length.
  HRESULT OpenWriteStreamHeader(size_t& oPosition, short& oHeaderVersion, short iVersion, const char* iName);
  HRESULT CloseWriteStreamHeader(size_t iPosition, short iHeaderVersion);
  // Opening for reading fails (E_FAIL, nothing read) unless the next field is a header
  // of that version and name whose group fits in the enclosing group; it hands back the end of
  // the group and the header format, which the close takes back. Closing steps over
  // the unread rest of the group and fails when reading went past its end.
  HRESULT OpenReadStreamHeader(size_t& oPosition, short& oHeaderVersion, short iVersion, const char* iName);
  HRESULT CloseReadStreamHeader(size_t iPosition, short iHeaderVersion);

  // Simple headers without length (kept for existing records).
  void OpenWriteHeader(short iVersion, const char* iName);
  void CloseWriteHeader();
  // False when the next field is not a header of that version and name.
  bool OpenReadHeader(short iVersion, const char* iName);
  bool OpenReadHeaderAnyVersion(short& oVersion, const char* iName);
  bool CloseReadHeader();

  // The type and label of the next field, without moving; false at the end.
  bool PeekField(FieldType& oType, std::string& oLabel) const;

  // Record files: a magic text, the content length, a CRC-32 of the content, then the
  // content. Saving writes a temporary file beside the target and renames it, so the
  // target is either the whole record or untouched. Loading refuses files that are not
  // records, that are truncated, damaged (checksum) or longer than kMaxFileBytes; files of
  // the older layout without checksum are read with a line saying they are unchecked.
  // Failures are reported with one line on standard error; the stream is unchanged then.
  HRESULT SaveToFile(const std::string& iPath) const;
  // The same bytes as a record file, onto an open binary stream.
  HRESULT SaveToStream(std::ostream& ioStream) const;
  HRESULT LoadFromFile(const std::string& iPath);

 private:
  void PutField(FieldType iType, const char* iLabel, const void* iPayload, size_t iSize);
  // Payload of the next field when its type and label match; moves past it only then.
  bool TakeField(FieldType iType, const char* iLabel, const uint8_t*& oPayload, size_t& oSize);
  // End of the readable bytes: the innermost open group's end, or the stream's.
  size_t Limit() const { return _groups.empty() ? _bytes.size() : _groups.back().end; }

  struct Group {
    size_t start, end;  // the group's bytes, after its header field
  };
  std::vector<uint8_t> _bytes;
  size_t _pos = 0;
  std::vector<Group> _groups;  // the stream headers open for reading, innermost last
  bool _writeFailed = false;
};
