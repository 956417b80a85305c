// The create-implicit-body operator: its run, dump, record and loader.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include "ZelCells.h"
#include "ZelCreateImplicitBodyTopExt.h"
#include "ZelCreateImplicitBodyTopOperImpl.h"
#include "ZelError.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitResource.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelTopData.h"
#include "ZelTopOperator.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {

// Drives the operator that attaches an implicit expression to a volume of a body, and checks the
// new body it returns, its failure paths, its text dump and its byte record. The fixture builds
// one body from two boxes, and helpers configure an operator, run it and reduce the outcome to
// volume tags and expression text. A derived fixture reads the recorded bytes into a second
// factory, where pointers differ and persistent tags carry the comparison. Volume and expression
// are set before a run, and the replay frame is read before the loader takes over the stream.
constexpr const char* kCylinder = "- r + q X q Y f1.1 ";

class CountedResource : public ZelImplicitResource {
 public:
  const char* GetResourceKind() const override { return "TestCounted"; }
};

// Holds tags and text instead of pointers, so a group from a replay in another factory can equal
// the group that was recorded. The defaulted comparison goes member by member, and the order of
// the tags counts.
struct GroupView {
  std::vector<unsigned> volumeTags;
  std::string text;
  bool operator==(const GroupView&) const = default;
};

// Gives an empty list for a body without implicit data, because the loop condition tests the
// pointer before it asks for the group count.
std::vector<GroupView> Groups(const ZelBody& iBody) {
  std::vector<GroupView> out;
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  for (int g = 0; data && g < data->GetVolumeGroupsCount(); ++g) {
    const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
    GroupView view;
    // Groups are indexed from 0 but the volumes inside a group from 1, hence the inclusive upper
    // bound.
    for (int v = 1; v <= group->GetVolumeCount(); ++v) view.volumeTags.push_back(group->GetVolume(v)->GetPersistentTag());
    view.text = group->GetImplicitSurface()->GetExpression().str();
    out.push_back(view);
  }
  return out;
}

// Positions start at 1, following the list's own indexing. The helper does not check the position,
// so the caller must know how many volumes the body has.
ZelVolume* VolumeOf(ZelBody& iBody, int iPosition) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return volumes[iPosition];
}

// A body of two box volumes (8000 and 1000) and the operator on it.
class CreateImplicitBody : public ::testing::Test {
 protected:
  // Each box is first made as a body of its own, and its domain is then shared with the input
  // body. The boxes are 20 and 10 units wide and lie apart in x (0 to 20 and 30 to 40), so their
  // volumes differ and a mix-up would show.
  void SetUp() override {
    ZelBody* big = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 20, 0, 20, 0, 20));
    ZelBody* small = ZelTopTools::CreateBoxBody(factory, ZelMathBox(30, 40, 0, 10, 0, 10));
    input = factory.CreateBody();
    input->AddDomain(big->GetDomain(0));
    input->AddDomain(small->GetDomain(0));
    // The box bodies go after their domains have been added to the input. The tests keep using
    // both volumes from here on, so these must live on through the input body.
    factory.Remove(big, 1);
    factory.Remove(small, 1);
    // Volumes come back in the order in which the domains were added: position 1 is the box of
    // 8000, position 2 the box of 1000.
    target = VolumeOf(*input, 1);
    other = VolumeOf(*input, 2);
    op = Make(input);
  }

  // The caller owns the operator, while the factory and the top data are passed by address and
  // must outlive it.
  std::unique_ptr<ZelCreateImplicitBodyTopOper> Make(ZelBody* iBody) {
    return std::unique_ptr<ZelCreateImplicitBodyTopOper>(ZelCreateCreateImplicitBodyTopOper(&factory, &topData, iBody));
  }
  // The downcast is unchecked and relies on the operator having been made for this extension type.
  ZelCreateImplicitBodyTopExt& Ext(ZelCreateImplicitBodyTopOper& iOp) {
    return *static_cast<ZelCreateImplicitBodyTopExt*>(iOp.GetImplicitExtension());
  }
  // Runs an operator that attaches iText to iVolume of iBody; its result.
  ZelBody* Attach(ZelBody* iBody, ZelVolume* iVolume, const char* iText) {
    // The operator is destroyed when this helper returns, but its result stays in the factory, so
    // callers can go on using the returned body and feed it to the next run.
    auto attach = Make(iBody);
    attach->SetVolume(iVolume);
    attach->SetExpression(iText);
    if (attach->Run() != 0) return nullptr;
    return attach->GetResult();
  }
  // The operator's record through its replay stream factory.
  std::vector<uint8_t> Record(ZelCreateImplicitBodyTopOper& iOp) {
    short level = 0, version = 0;
    // The replay object is handed out with a reference that the caller gives back, hence the
    // Release after writing.
    ZelExtNoxReplay* replay = Ext(iOp).IsRecordableExt(level, version);
    // A fatal gtest assertion needs a function that returns void, so this helper, which returns
    // bytes, uses EXPECT.
    EXPECT_NE(replay, nullptr);
    ZelNoxStream stream(&factory);
    EXPECT_EQ(replay->WriteOperator(stream, iOp), S_OK);
    replay->Release();
    return stream.GetBytes();
  }

  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* input = nullptr;
  ZelVolume* target = nullptr;
  ZelVolume* other = nullptr;
  // Declared last, so it is destroyed before the top data and the factory whose addresses it was
  // given.
  std::unique_ptr<ZelCreateImplicitBodyTopOper> op;
};

TEST_F(CreateImplicitBody, TheResultIsADuplicateWithOneNewGroup) {
  ASSERT_NE(op, nullptr);
  op->SetVolume(target);
  op->SetExpression(kCylinder);
  ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
  ASSERT_EQ(op->Run(), 0);
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_NE(result, input);
  EXPECT_TRUE(factory.Holds(result));
  // The duplicate is a new body around the same domains, which is why the target's tag can be
  // looked up in the result's group below.
  EXPECT_EQ(result->GetDomain(0), input->GetDomain(0));
  EXPECT_DOUBLE_EQ(VolumeOf(*result, 1)->ComputeVolume(), 8000.0);
  EXPECT_EQ(Groups(*result), (std::vector<GroupView>{{{target->GetPersistentTag()}, kCylinder}}));
  // The run attaches the group to the duplicate; the input must come out without implicit data.
  EXPECT_EQ(ZelImplicitBody::GetImplicitBody(*input), nullptr);
  EXPECT_EQ(trace.Text(), "");
}

// Each run takes the previous result as input. After two runs the groups are X on the target, then
// Y on the other volume. The third run drops X, keeps Y in front and appends Z, so a replaced
// group moves to the end instead of keeping its place.
TEST_F(CreateImplicitBody, TheInputsOtherGroupsStayAndTheTargetsGroupIsReplaced) {
  ZelBody* once = Attach(input, target, "X ");
  ASSERT_NE(once, nullptr);
  ZelBody* twice = Attach(once, other, "Y ");
  ASSERT_NE(twice, nullptr);
  ZelBody* result = Attach(twice, target, "Z ");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(Groups(*result), (std::vector<GroupView>{{{other->GetPersistentTag()}, "Y "},
                                                     {{target->GetPersistentTag()}, "Z "}}));
  // The input of the last run keeps its own groups.
  EXPECT_EQ(Groups(*twice), (std::vector<GroupView>{{{target->GetPersistentTag()}, "X "},
                                                    {{other->GetPersistentTag()}, "Y "}}));
}

TEST_F(CreateImplicitBody, DependenciesAndResourcesKeepTheirOrder) {
  ZelBody* a = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  ZelBody* b = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  // Adopt takes over the reference that comes with the new object, so the test holds one reference
  // to each resource until it ends.
  auto grid = nox::SharedPtr<ZelImplicitResource>::Adopt(new CountedResource);
  auto bars = nox::SharedPtr<ZelImplicitResource>::Adopt(new CountedResource);
  op->SetVolume(target);
  op->SetExpression(kCylinder);
  // Name 3 is set before name 1 on purpose: the surface must list dependencies in the order they
  // were set, not sorted by name.
  op->SetDependency("#BPH.3", b);
  op->SetDependency("#BPH.1", a);
  // The input body may itself be a dependency, and it is stored as the input, not as the duplicate
  // that the run creates.
  op->SetDependency("#BPH.self", input);
  op->SetResource("#SG.Thickness", grid.get());
  op->SetResource("#BG.1", bars.get());
  ASSERT_EQ(op->Run(), 0);
  const ZelGeoImplicitSurface* surface =
      ZelImplicitBody::GetImplicitBody(*op->GetResult())->GetVolumeGroupByIndex(0)->GetImplicitSurface();
  ASSERT_EQ(surface->GetDependencyCount(), 3);
  const std::pair<const char*, ZelINoxObject*> dependencies[] = {{"#BPH.3", b}, {"#BPH.1", a}, {"#BPH.self", input}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(surface->GetDependencyName(i).str(), dependencies[i].first);
    EXPECT_EQ(surface->GetDependencyObject(i), dependencies[i].second);
  }
  ASSERT_EQ(surface->GetResourceCount(), 2);
  EXPECT_EQ(surface->GetResourceName(0).str(), "#SG.Thickness");
  EXPECT_EQ(surface->GetResource(0), grid.get());
  EXPECT_EQ(surface->GetResource(1), bars.get());
}

// Each failing run returns its code after its line and leaves no body behind.
TEST_F(CreateImplicitBody, AFailedRunLeavesNoBodyInTheFactory) {
  // Built before the loop takes its body counts, so this extra body does not disturb the before
  // and after comparison.
  ZelBody* elsewhere = ZelTopTools::CreateBoxBody(factory, ZelMathBox(50, 51, 0, 1, 0, 1));
  // Its address stands in for a pointer that does not lead to a resource.
  int notAResource = 0;
  struct Case {
    const char* what;
    std::function<void(ZelCreateImplicitBodyTopOper&)> set;
    // The expected return value of Run. The first three cases end with 1, whereas a volume outside
    // the body passes the HRESULT itself on. The number in the messages is E_INVALIDARG printed as
    // a signed value: 0x80070057 is 2147942487, and minus 4294967296 gives -2147024809.
    int code;
    const char* line;
  };
  const Case cases[] = {
      {"null volume", [](ZelCreateImplicitBodyTopOper&) {}, 1, "RunOperator at ZelCreateImplicitBodyTopExt:"},
      {"refused dependency", [&](ZelCreateImplicitBodyTopOper& o) { o.SetVolume(target); o.SetDependency("#BPH.1", nullptr); },
       1, " failed with hr: -2147024809"},
      {"refused resource", [&](ZelCreateImplicitBodyTopOper& o) { o.SetVolume(target); o.SetResource("#BG.1", &notAResource); },
       1, " failed with hr: -2147024809"},
      {"volume outside the body", [&](ZelCreateImplicitBodyTopOper& o) { o.SetVolume(VolumeOf(*elsewhere, 1)); },
       E_INVALIDARG, " failed with hr: -2147024809"},
  };
  for (const Case& c : cases) {
    // A new operator for each case keeps the refused volume, dependency or resource of one case
    // out of the next.
    auto failing = Make(input);
    c.set(*failing);
    // A valid expression is set in each case, so the failure can be put down to the case's own
    // setting.
    failing->SetExpression(kCylinder);
    // Counted after the operator is made, so the comparison covers what the run itself adds and
    // takes away.
    const int before = factory.GetBodyCount();
    zeltest::StdoutCapture capture;
    EXPECT_EQ(failing->Run(), c.code) << c.what;
    const std::string lines = capture.Text();
    EXPECT_NE(lines.find(c.line), std::string::npos) << c.what << ": " << lines;
    EXPECT_NE(lines.find("ZelImplicitOperTopExt::ImplicitThrow for ZelCreateImplicitBody"), std::string::npos);
    EXPECT_EQ(failing->GetResult(), nullptr) << c.what;
    EXPECT_EQ(factory.GetBodyCount(), before) << c.what;
  }
}

TEST_F(CreateImplicitBody, ANullVolumeIsRefusedWithItsLine) {
  op->SetExpression(kCylinder);
  zeltest::StdoutCapture capture;
  EXPECT_EQ(op->Run(), 1);
  const std::string lines = capture.Text();
  // A reverse search limited to position 0 can match at the very start and nowhere else, so this
  // tests that the output begins with the text.
  EXPECT_EQ(lines.rfind("Error in RunOperator at ZelCreateImplicitBodyTopExt:", 0), 0u) << lines;
  EXPECT_NE(lines.find(" _volume is nullptr\n"), std::string::npos) << lines;
}

// The dump needs no run: it shows the settings as they stand on the operator.
TEST_F(CreateImplicitBody, TheDumpShowsBodyVolumeAndExpression) {
  op->SetVolume(target);
  op->SetExpression("X ");
  std::ostringstream text;
  ZelNoxOutput out(&text);
  Ext(*op).Dump(out);
  // The tag is right-aligned in six columns: a tag of 42 gets four spaces in front. The padding is
  // computed by unsigned subtraction, so this expectation holds for tags of up to six digits.
  const std::string volumeTag = std::to_string(target->GetPersistentTag());
  const std::string expected = "# -------------------------------------\n"
                               "#     ZelCreateImplicitBody         \n"
                               "# -------------------------------------\n\n"
                               "#  Contextual SoftwareConfig - NoxLevel =   8711\n\n"
                               "  * Body to lattice  = ZelBody#" + std::to_string(input->GetPersistentTag()) + "\n"
                               "  Volume = " + std::string(6 - volumeTag.size(), ' ') + volumeTag + "\n"
                               "  Expression   =     X \n";
  EXPECT_EQ(text.str(), expected);
}

TEST_F(CreateImplicitBody, ItRecordsAtLevelOneVersionOne) {
  // Both start at 0, so reading 1 afterwards proves that the call filled them in.
  short level = 0, version = 0;
  ZelExtNoxReplay* replay = Ext(*op).IsRecordableExt(level, version);
  ASSERT_NE(replay, nullptr);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(version, 1);
  EXPECT_STREQ(replay->IsA(), "ZelImplicitTopOpFactory");
  replay->Release();
}

// Replays happen in a fresh factory: the input comes back under its tags.
class Replay : public CreateImplicitBody {
 protected:
  // Reads the frame first and then hands the stream, now at the operator's data, to the loader.
  // The version comes from the caller and not from the frame, so a test can offer a version that
  // the record does not carry. Null means that either the frame or the loader refused.
  std::unique_ptr<ZelCreateImplicitBodyTopOper> Load(const std::vector<uint8_t>& iBytes, short iVersion,
                                                     ZelNoxStream** oStream = nullptr) {
    stream = std::make_unique<ZelNoxStream>(&replayFactory, iBytes);
    // Set before anything is read, so the caller can inspect the stream even after a refusal. The
    // pointer is valid until the next call, which replaces the stream.
    if (oStream) *oStream = stream.get();
    ZelNoxReplayFrame frame;
    ZelImplicitTopOpFactory reader;
    if (reader.ReadOperator(*stream, frame) < 0) return nullptr;
    return std::unique_ptr<ZelCreateImplicitBodyTopOper>(ZelLoadCreateImplicitBody(*stream, nullptr, iVersion));
  }
  ZelGeoFactory replayFactory;
  // Declared after the replay factory, whose address it holds, so it is destroyed first.
  std::unique_ptr<ZelNoxStream> stream;
};

TEST_F(Replay, ARecordedRunRunsAgainWithTheSameResult) {
  ZelBody* dependency = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 1, 0, 1, 0, 1));
  op->SetVolume(target);
  op->SetExpression(kCylinder);
  op->SetDependency("#BPH.1", dependency);
  ASSERT_EQ(op->Run(), 0);
  // Taken as tags and text, because the replayed run builds its bodies in another factory.
  const std::vector<GroupView> expected = Groups(*op->GetResult());
  const std::vector<uint8_t> bytes = Record(*op);

  auto loaded = Load(bytes, 1);
  ASSERT_NE(loaded, nullptr);
  ZelCreateImplicitBodyTopExt& ext = Ext(*loaded);
  ASSERT_NE(ext.GetVolume(), nullptr);
  EXPECT_EQ(ext.GetVolume()->GetPersistentTag(), target->GetPersistentTag());
  EXPECT_EQ(ext.GetInputBody()->GetPersistentTag(), input->GetPersistentTag());
  EXPECT_EQ(ext.GetExpression().str(), kCylinder);
  // The dependency set before recording does not come back with the loaded operator, and the count
  // of one body below confirms that just the input was rebuilt. The groups still match, since they
  // are compared by tags and expression.
  EXPECT_EQ(ext.GetDependencyCount(), 0);
  EXPECT_EQ(replayFactory.GetBodyCount(), 1);
  ASSERT_EQ(loaded->Run(), 0);
  EXPECT_EQ(Groups(*loaded->GetResult()), expected);
  EXPECT_DOUBLE_EQ(VolumeOf(*loaded->GetResult(), 1)->ComputeVolume(), 8000.0);
}

TEST_F(Replay, TheOperatorsFieldsFollowTheBaseRecord) {
  op->SetVolume(target);
  op->SetExpression("X ");
  ZelNoxStream written(&factory);
  // The input and output objects are defined before the extension writes its part, so the record
  // holds the base data that is skipped below.
  Ext(*op).RequireDefinitionOfInputAndOutputObjects();
  Ext(*op).WriteInputExt(written);
  // Skip the base record as a loader does, then read the operator's own fields.
  ZelNoxStream in(&replayFactory, written.GetBytes());
  ZelListPtrZelINoxObject bodies, objects;
  // The null arguments are outputs this test has no use for. The call moves the stream past the
  // base record, which lists one body, the input, and no further objects.
  ASSERT_EQ(ZelTopOperator::LoadInOutput(in, nullptr, nullptr, nullptr, &bodies, &objects, nullptr, nullptr, nullptr,
                                         nullptr),
            S_OK);
  ASSERT_EQ(bodies.Size(), 1);
  EXPECT_EQ(objects.Size(), 0);
  size_t position = 0;
  short header = 0;
  uint64_t volumeTag = 0;
  ZelUnicodeString text;
  ASSERT_EQ(in.OpenReadStreamHeader(position, header, 1, ""), S_OK);
  // Fields are read in the order they were written. The volume is stored as its persistent tag, a
  // plain number, and not as an object of its own.
  ASSERT_TRUE(in.ReadULong("Volume", volumeTag));
  ASSERT_TRUE(in.ReadString("Expression", text));
  EXPECT_EQ(in.CloseReadStreamHeader(position, header), S_OK);
  // Nothing may follow the closed header; a field added to the record would show up here.
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(volumeTag, target->GetPersistentTag());
  EXPECT_EQ(text.str(), "X ");
}

TEST_F(Replay, AnUnknownVersionIsRefusedBeforeAnythingIsRead) {
  op->SetVolume(target);
  op->SetExpression("X ");
  const std::vector<uint8_t> bytes = Record(*op);
  // Values on both sides of the accepted version 1, including a negative one.
  for (short version : {0, 2, -1}) {
    ZelNoxStream* s = nullptr;
    zeltest::StdoutCapture capture;
    auto loaded = Load(bytes, version, &s);
    const std::string lines = capture.Text();
    EXPECT_EQ(loaded, nullptr) << version;
    EXPECT_NE(lines.find("Error in ZelLoadCreateImplicitBody at ZelCreateImplicitBodyTopExt:"), std::string::npos);
    EXPECT_NE(lines.find(" iVersion == 1 not satisfied.\n"), std::string::npos) << lines;
    EXPECT_EQ(replayFactory.GetBodyCount(), 0);
    std::string label;
    ZelMathStream::FieldType type;
    // The frame has been consumed, but the next field waiting is still the first of the operator's
    // data. That shows the version check comes before the first read.
    ASSERT_TRUE(s->PeekField(type, label));
    EXPECT_EQ(label, "ZelExtGeoOperator");
  }
}

// Recording succeeds without a volume; it is the loader that refuses, when it finds no object for
// the volume, and it must not leave the input body behind.
TEST_F(Replay, ARecordWithoutVolumeCannotBeReplayed) {
  op->SetExpression("X ");
  const std::vector<uint8_t> bytes = Record(*op);
  zeltest::StdoutCapture capture;
  auto loaded = Load(bytes, 1);
  const std::string lines = capture.Text();
  EXPECT_EQ(loaded, nullptr);
  EXPECT_NE(lines.find(" obj is nullptr\n"), std::string::npos) << lines;
  EXPECT_EQ(replayFactory.GetBodyCount(), 0);
}

TEST_F(Replay, ARecordOfAnotherLibraryIsNotRead) {
  op->SetVolume(target);
  const std::vector<uint8_t> bytes = Record(*op);
  // Rewrite the library name in place; the frame is refused.
  std::vector<uint8_t> foreign = bytes;
  const std::string name = "QxScalarFieldsOperators";
  // The name is searched as raw bytes. Changing one letter keeps the length, so the rest of the
  // record stays where the reader expects it.
  auto at = std::search(foreign.begin(), foreign.end(), name.begin(), name.end());
  ASSERT_NE(at, foreign.end());
  *at = 'Z';
  ZelNoxStream in(&replayFactory, foreign);
  ZelImplicitTopOpFactory reader;
  ZelNoxReplayFrame frame;
  zeltest::StdoutCapture capture;
  EXPECT_EQ(reader.ReadOperator(in, frame), E_FAIL);
  capture.Text();
  // A refused frame leaves the stream at its start, not somewhere inside the frame.
  EXPECT_EQ(in.GetPosition(), 0u);
}

// Every cut and every damaged byte of a record gives null or an operator, never a crash,
// and a refused record leaves the replay factory empty.
TEST_F(Replay, DamagedRecordsAreRefusedCleanly) {
  op->SetVolume(target);
  op->SetExpression(kCylinder);
  const std::vector<uint8_t> bytes = Record(*op);
  zeltest::StdoutCapture capture;
  // The cuts run from 0 bytes to one byte short of the full record, so the complete record is not
  // among them.
  for (size_t n = 0; n < bytes.size(); ++n) {
    ZelGeoFactory fresh;
    ZelNoxStream in(&fresh, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)));
    ZelImplicitTopOpFactory reader;
    ZelNoxReplayFrame frame;
    std::unique_ptr<ZelCreateImplicitBodyTopOper> loaded;
    if (reader.ReadOperator(in, frame) >= 0) loaded.reset(ZelLoadCreateImplicitBody(in, nullptr, frame.version));
    // A cut near the end may still yield an operator, because the loader does not read the closing
    // part. Such a record counts as whole only if closing the frame succeeds too, which must fail
    // for each cut.
    const bool whole = loaded && ZelExtNoxReplay::CloseOperator(in, frame) >= 0;
    EXPECT_FALSE(whole) << "cut at " << n;
    // A loaded operator has its input body in the factory, so the count must be 0 just when
    // loading was refused.
    if (!loaded) {
      EXPECT_EQ(fresh.GetBodyCount(), 0) << "cut at " << n;
    }
  }
  for (size_t n = 0; n < bytes.size(); ++n) {
    std::vector<uint8_t> damaged = bytes;
    // XOR with a nonzero value changes the byte whatever it holds: 0x00 becomes 0x5A and 0x51
    // becomes 0x0B.
    damaged[n] ^= 0x5A;
    ZelGeoFactory fresh;
    ZelNoxStream in(&fresh, damaged);
    ZelImplicitTopOpFactory reader;
    ZelNoxReplayFrame frame;
    if (reader.ReadOperator(in, frame) < 0) continue;
    std::unique_ptr<ZelCreateImplicitBodyTopOper> loaded(ZelLoadCreateImplicitBody(in, nullptr, frame.version));
    if (!loaded) {
      EXPECT_EQ(fresh.GetBodyCount(), 0) << "damaged at " << n;
      continue;
    }
    try {
      // Damage inside a value, such as the expression text, can still load. The run may then
      // return a code, which is not checked, or throw an error by pointer, which is caught here.
      loaded->Run();
    } catch (ZelError* e) {
      e->Flush();
    }
  }
  capture.Text();
}

}  // namespace
