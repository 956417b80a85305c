// Labelled typed fields, stream headers and record files of the maths stream.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include "ZelMathStream.h"
#include "ZelNoxStream.h"

namespace {

// Compares doubles by their bits, because == calls -0.0 and 0.0 equal and a NaN unequal to itself.
uint64_t Bits(double iValue) {
  uint64_t b;
  std::memcpy(&b, &iValue, sizeof b);
  return b;
}

TEST(MathStreamFields, EveryTypeRoundTripsBitForBit) {
  const double doubles[] = {-0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(), 0.1};
  // The length is passed because of the zero byte after "a", where a plain C string would end. It
  // is 7 bytes up to the second space plus 11 for "#BPH.Cavity"; the accented letter takes two.
  const std::string text("a\0b \xC3\xA9 #BPH.Cavity", 18);
  ZelMathStream out;
  // The same label is used six times. Fields are read in sequence, so a label confirms the next
  // field rather than looking one up.
  for (double d : doubles) out.WriteDouble("D", d);
  out.WriteShort("S", -32768);
  out.WriteUShort("U", 65535);
  out.WriteLong("L", std::numeric_limits<int64_t>::min());
  out.WriteULong("UL", std::numeric_limits<uint64_t>::max());
  out.WriteBoolean("B", true);
  out.WriteString("T", ZelUnicodeString(text));
  out.WriteString("Empty", ZelUnicodeString(""));
  out.WritePoint("P", {1e-300, -2.5, 3});
  out.WriteVector("V", {0, -0.0, 7});
  // This tag does not fit in a signed 32-bit integer, so passing through one would show.
  out.WriteObjectTag("Tag", 0xFFFFFFFEu);
  out.WriteDoubleArray("DA", {1.5, -0.0, 1e300});
  out.WriteIntArray("IA", {-1, 0, std::numeric_limits<int32_t>::max()});
  out.WriteDoubleArray("EmptyArray", {});
  ASSERT_TRUE(out.IsWriteGood());

  ZelMathStream in(out.GetBytes());
  for (double d : doubles) {
    double r = 0;
    ASSERT_TRUE(in.ReadDouble("D", r));
    EXPECT_EQ(Bits(r), Bits(d));
  }
  short s = 0;
  unsigned short u = 0;
  int64_t l = 0;
  uint64_t ul = 0;
  bool b = false;
  // Starts with text in it, as emptyArray below starts with an element, so an empty field must
  // clear its target instead of leaving it alone.
  ZelUnicodeString t, empty("x");
  ZelMathPoint p;
  ZelMathVector v;
  uint32_t tag = 0;
  std::vector<double> da, emptyArray{1.0};
  std::vector<int32_t> ia;
  // The reads follow the order of the writes, and && stops at the first one that fails.
  ASSERT_TRUE(in.ReadShort("S", s) && in.ReadUShort("U", u) && in.ReadLong("L", l) && in.ReadULong("UL", ul) &&
              in.ReadBoolean("B", b) && in.ReadString("T", t) && in.ReadString("Empty", empty) && in.ReadPoint("P", p) &&
              in.ReadVector("V", v) && in.ReadObjectTag("Tag", tag) && in.ReadDoubleArray("DA", da) &&
              in.ReadIntArray("IA", ia) && in.ReadDoubleArray("EmptyArray", emptyArray));
  EXPECT_EQ(s, -32768);
  EXPECT_EQ(u, 65535);
  EXPECT_EQ(l, std::numeric_limits<int64_t>::min());
  EXPECT_EQ(ul, std::numeric_limits<uint64_t>::max());
  EXPECT_TRUE(b);
  EXPECT_EQ(t.str(), text);
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(p, ZelMathPoint(1e-300, -2.5, 3));
  EXPECT_EQ(Bits(v.y), Bits(-0.0));
  EXPECT_EQ(tag, 0xFFFFFFFEu);
  ASSERT_EQ(da.size(), 3u);
  EXPECT_EQ(Bits(da[1]), Bits(-0.0));
  EXPECT_EQ(ia, (std::vector<int32_t>{-1, 0, std::numeric_limits<int32_t>::max()}));
  EXPECT_TRUE(emptyArray.empty());
  EXPECT_TRUE(in.AtEnd());
}

// A refused read leaves the position where it was, so the caller can try another label or type on
// the same field. The successful reads after the refusals depend on this.
TEST(MathStreamFields, AReadUnderAnotherLabelOrTypeFailsWithoutMoving) {
  ZelMathStream out;
  out.WriteShort("Count", 3);
  out.WriteIntArray("Ints", {1, 2, 3});
  ZelMathStream in(out.GetBytes());
  short s = 0;
  int64_t l = 0;
  std::vector<double> d;
  EXPECT_FALSE(in.ReadShort("count", s));      // label differs in case
  EXPECT_FALSE(in.ReadShort("Coun", s));       // label is a prefix
  EXPECT_FALSE(in.ReadShort("CountX", s));     // label is longer
  EXPECT_FALSE(in.ReadLong("Count", l));       // type differs
  EXPECT_EQ(in.GetPosition(), 0u);
  ASSERT_TRUE(in.ReadShort("Count", s));
  EXPECT_FALSE(in.ReadDoubleArray("Ints", d));  // 12 bytes are not whole doubles
  const size_t at = in.GetPosition();
  std::vector<int32_t> ints;
  EXPECT_TRUE(in.ReadIntArray("Ints", ints));
  EXPECT_GT(in.GetPosition(), at);
  EXPECT_FALSE(in.ReadShort("Count", s));  // past the end
}

// Checks a count against the bytes left before anyone allocates for it. The second argument is the
// least size of one item.
TEST(MathStreamFields, ACountMustFitInWhatRemains) {
  ZelMathStream out;
  out.WriteULong("N", 4);
  out.WriteULong("Huge", std::numeric_limits<uint64_t>::max());
  for (int i = 0; i < 4; ++i) out.WriteShort("X", 1);
  ZelMathStream in(out.GetBytes());
  size_t n = 0;
  EXPECT_FALSE(in.ReadCount("N", 1000, n));  // four items of 1000 bytes cannot follow
  EXPECT_EQ(in.GetPosition(), 0u);
  // The same field is read again, now with 4 * 8 = 32 bytes required, which the rest of the record
  // covers.
  ASSERT_TRUE(in.ReadCount("N", 8, n));
  EXPECT_EQ(n, 4u);
  // 2^64 - 1 items cannot fit even at one byte each.
  EXPECT_FALSE(in.ReadCount("Huge", 1, n));
}

// A record of two headers, the first holding a nested one.
ZelMathStream NestedRecord() {
  // Open fills in the position and header format, and the matching Close needs both. The inner
  // group therefore closes before the outer one, each with its own pair of variables.
  ZelMathStream out;
  size_t outer = 0, inner = 0;
  short outerHeader = 0, innerHeader = 0;
  EXPECT_EQ(out.OpenWriteStreamHeader(outer, outerHeader, 3, "Outer"), S_OK);
  out.WriteShort("A", 1);
  // An empty name is valid for a header, and the reader must then ask for the empty name too.
  EXPECT_EQ(out.OpenWriteStreamHeader(inner, innerHeader, 1, ""), S_OK);
  out.WriteString("Text", ZelUnicodeString("abc"));
  out.WriteDouble("Later", 2.0);
  EXPECT_EQ(out.CloseWriteStreamHeader(inner, innerHeader), S_OK);
  out.WriteShort("B", 2);
  EXPECT_EQ(out.CloseWriteStreamHeader(outer, outerHeader), S_OK);
  // Lies after both groups, so reading it shows that closing the outer group ended at the right
  // place.
  out.WriteShort("After", 9);
  return out;
}

// Closing a group moves to its recorded end, wherever the reader stopped. Fields can thus be added
// at the end of a group without breaking readers that do not know them.
TEST(MathStreamHeaders, ReadersStepOverFieldsTheyDoNotRead) {
  ZelMathStream in(NestedRecord().GetBytes());
  size_t outer = 0, inner = 0;
  short outerHeader = 0, innerHeader = 0, v = 0;
  ASSERT_EQ(in.OpenReadStreamHeader(outer, outerHeader, 3, "Outer"), S_OK);
  ASSERT_TRUE(in.ReadShort("A", v));
  ASSERT_EQ(in.OpenReadStreamHeader(inner, innerHeader, 1, ""), S_OK);
  ZelUnicodeString text;
  ASSERT_TRUE(in.ReadString("Text", text));
  EXPECT_EQ(in.CloseReadStreamHeader(inner, innerHeader), S_OK);  // "Later" is stepped over
  ASSERT_TRUE(in.ReadShort("B", v));
  EXPECT_EQ(v, 2);
  ASSERT_EQ(in.CloseReadStreamHeader(outer, outerHeader), S_OK);
  ASSERT_TRUE(in.ReadShort("After", v));
  EXPECT_EQ(v, 9);
}

TEST(MathStreamHeaders, HeadersOfAnotherNameOrVersionAreRefused) {
  struct Case {
    short version;
    const char* name;
  };
  // Each case differs from the written header in one respect: the version, the case of the name,
  // or a missing name. None may move the stream.
  for (const Case c : {Case{2, "Outer"}, Case{3, "outer"}, Case{3, ""}}) {
    ZelMathStream in(NestedRecord().GetBytes());
    size_t position = 0;
    short header = 0;
    EXPECT_EQ(in.OpenReadStreamHeader(position, header, c.version, c.name), E_FAIL) << c.name << " " << c.version;
    EXPECT_EQ(in.GetPosition(), 0u);
  }
}

TEST(MathStreamHeaders, AGroupLongerThanTheStreamOrOverrunIsRefused) {
  const std::vector<uint8_t> bytes = NestedRecord().GetBytes();
  // Cut inside the outer group: the header claims more than remains.
  ZelMathStream cut(std::vector<uint8_t>(bytes.begin(), bytes.end() - 30));
  size_t position = 0;
  short header = 0;
  EXPECT_EQ(cut.OpenReadStreamHeader(position, header, 3, "Outer"), E_FAIL);
  EXPECT_EQ(cut.GetPosition(), 0u);

  // A group claiming fewer bytes than its fields take: a field beyond its end cannot be
  // read, and the group cannot be closed.
  std::vector<uint8_t> shorter = bytes;
  const size_t lengthAt = 1 + 2 + 5 + 4 + 4;  // type, label length, "Outer", size, version and format
  const uint32_t four = 4;
  // The length sits at 1 + 2 + 5 + 4 + 4 = 16. Writing 4 there leaves the header itself valid, so
  // opening succeeds and the trouble appears at the first field.
  std::memcpy(shorter.data() + lengthAt, &four, sizeof four);
  ZelMathStream in(shorter);
  short v = 0;
  ASSERT_EQ(in.OpenReadStreamHeader(position, header, 3, "Outer"), S_OK);
  EXPECT_FALSE(in.ReadShort("A", v));
  EXPECT_EQ(in.CloseReadStreamHeader(position, header), E_FAIL);
  EXPECT_EQ(in.CloseReadStreamHeader(position, 7), E_FAIL);  // unknown header format
}

// The chain below reads the record up to its last field. Even with just one byte cut off, the
// value of "After" is incomplete, so no strict prefix can pass.
TEST(MathStreamHeaders, TruncatedRecordsFailCleanlyAtEveryLength) {
  const std::vector<uint8_t> bytes = NestedRecord().GetBytes();
  for (size_t n = 0; n < bytes.size(); ++n) {
    ZelMathStream in(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    size_t outer = 0, inner = 0;
    short outerHeader = 0, innerHeader = 0, v = 0;
    ZelUnicodeString text;
    const bool all = in.OpenReadStreamHeader(outer, outerHeader, 3, "Outer") == S_OK && in.ReadShort("A", v) &&
                     in.OpenReadStreamHeader(inner, innerHeader, 1, "") == S_OK && in.ReadString("Text", text) &&
                     in.CloseReadStreamHeader(inner, innerHeader) == S_OK && in.ReadShort("B", v) &&
                     in.CloseReadStreamHeader(outer, outerHeader) == S_OK && in.ReadShort("After", v);
    EXPECT_FALSE(all) << n;
  }
}

TEST(MathStreamHeaders, WritingCloseRefusesAPositionThatIsNotAHeader) {
  ZelMathStream out;
  out.WriteShort("A", 1);
  // Position 1000 is far past the few bytes written; the next call instead passes a position
  // inside the field and a header format that is not the known one.
  EXPECT_EQ(out.CloseWriteStreamHeader(1000, ZelMathStream::kStreamHeaderFormat), E_INVALIDARG);
  EXPECT_EQ(out.CloseWriteStreamHeader(2, 5), E_INVALIDARG);
}

class RecordFiles : public ::testing::Test {
 protected:
  std::string Path(const char* iName) const { return ::testing::TempDir() + "/zel_record_" + iName; }
  // Binary mode keeps newline bytes unchanged. The temporary stream closes at the end of the
  // statement, so the file is complete before it is read.
  static void WriteRaw(const std::string& iPath, const std::string& iBytes) {
    std::ofstream(iPath, std::ios::binary) << iBytes;
  }
};

TEST_F(RecordFiles, ARecordFileRoundTrips) {
  const ZelMathStream record = NestedRecord();
  ASSERT_EQ(record.SaveToFile(Path("roundtrip")), S_OK);
  // Loads through another stream class than the one that saved. The position must be 0 afterwards,
  // ready for the first field.
  ZelNoxStream loaded(nullptr);
  ASSERT_EQ(loaded.LoadFromFile(Path("roundtrip")), S_OK);
  EXPECT_EQ(loaded.GetBytes(), record.GetBytes());
  EXPECT_EQ(loaded.GetPosition(), 0u);
}

TEST_F(RecordFiles, FilesThatAreNotWholeRecordsAreRefused) {
  const ZelMathStream record = NestedRecord();
  ASSERT_EQ(record.SaveToFile(Path("whole")), S_OK);
  // Stream buffer iterators copy every byte, whereas formatted reading would skip white space.
  std::ifstream whole(Path("whole"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(whole)), std::istreambuf_iterator<char>());
  std::string badMagic = bytes;
  badMagic[0] = 'X';
  std::string longer = bytes;
  // One more than the limit, written over the 64-bit length at offset 8, so the refusal must come
  // from the claimed size rather than from reading that much.
  const uint64_t huge = ZelMathStream::kMaxFileBytes + 1;
  std::memcpy(longer.data() + 8, &huge, sizeof huge);
  // "cut" and "extra" miss the recorded length by one byte either way, and "prefix" ends at byte
  // 12, halfway through the length field at 8 to 15.
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""}, {"magic", badMagic}, {"cut", bytes.substr(0, bytes.size() - 1)},
      {"extra", bytes + "x"}, {"huge", longer}, {"prefix", bytes.substr(0, 12)}};
  for (const auto& [name, content] : cases) {
    WriteRaw(Path(name), content);
    // Starts with known bytes to show that a failed load leaves the earlier contents in place.
    ZelMathStream in(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(in.LoadFromFile(Path(name)), E_FAIL) << name;
    EXPECT_EQ(in.GetBytes(), (std::vector<uint8_t>{1, 2, 3})) << name;
  }
  // A missing file must also be named on the error stream, which is captured here so that the
  // message can be checked.
  ZelMathStream in;
  testing::internal::CaptureStderr();
  EXPECT_EQ(in.LoadFromFile(Path("does_not_exist/none")), E_FAIL);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot open record file"), std::string::npos);
}

}  // namespace
