// The TPMS shell-surface operator: parameters, dump, record and loader, and its run.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "SFEvaluator.h"
#include "SFDagFromExpression.h"
#include "ZelCells.h"
#include "ZelCreateTPMSShellSurfaceTopExt.h"
#include "ZelCreateTPMSShellSurfaceTopOperImpl.h"
#include "ZelError.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitResolver.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelMathConstants.h"
#include "ZelMathDebug.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {

using Op = ZelCreateTPMSShellSurfaceTopOper;
using Ext = ZelCreateTPMSShellSurfaceTopExt;

// Both constants feed the refusal cases. A NaN compares false with any bound, so a range test
// alone would not catch it; these cases need the operator's separate isfinite checks.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs the work while stdout is captured and returns what was printed. The work must return
// normally for the text to come back, so callers that expect an exception catch it inside their
// lambda. A gtest ASSERT inside the lambda leaves the lambda and not the test.
std::string Captured(const std::function<void()>& iWork) {
  zeltest::StdoutCapture capture;
  iWork();
  return capture.Text();
}

// The resource ids ("#...") of an expression text.
std::vector<std::string> ResourceIds(const std::string& iText) {
  // Ids are kept in text order with repeats. Extraction with >> yields at least one character per
  // token, so reading token[0] needs no empty check.
  std::vector<std::string> ids;
  std::istringstream tokens(iText);
  for (std::string token; tokens >> token;)
    if (token[0] == '#') ids.push_back(token);
  return ids;
}

// The field of a text resolved on a surface; null when an id does not resolve.
std::shared_ptr<const SF::SFEvaluator> Resolved(const ZelGeoImplicitSurface& iSurface, const std::string& iText) {
  // The resolver takes a non-const surface, hence the cast. It is a local that the tree is built
  // through, so the ids are looked up during BuildFromExpression, against the dependencies
  // recorded on this surface.
  ZelImplicitResolver resolver(nullptr, const_cast<ZelGeoImplicitSurface*>(&iSurface), nullptr);
  std::shared_ptr<SF::SFDagNode> root = SF::SFDagFromExpression::BuildFromExpression(iText, &resolver);
  return root ? SF::SFEvaluator::Compile(root) : nullptr;
}

// Builds the field with no resolver at all. It suits texts without "#" ids, such as those of a
// surface whose dependency count is 0. Null means that no tree could be built.
std::shared_ptr<const SF::SFEvaluator> Unresolved(const std::string& iText) {
  std::shared_ptr<SF::SFDagNode> root = SF::SFDagFromExpression::BuildFromExpression(iText, nullptr);
  return root ? SF::SFEvaluator::Compile(root) : nullptr;
}

// A 20 x 20 x 20 box body and a shell-surface operator on it.
class TPMSShellSurface : public ::testing::Test {
 protected:
  // Prepares the box, its volume, its faces and a first operator with no parameters set yet. Tests
  // that need a second, independent operator call Make() again on the same input.
  void SetUp() override {
    input = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 20, 0, 20, 0, 20));
    ZelListPtrZelVolume volumes;
    input->GetVolumes(volumes);
    // The library's lists count from 1, so this is the first volume. The std::vector of faces
    // below counts from 0, and both conventions meet in several tests.
    volume = volumes[1];
    std::vector<ZelCell*> cells;
    // Dimension 2 selects the faces of the volume, which is what makes the static_cast to ZelFace
    // in the next step valid.
    volume->GetCells(cells, 2);
    for (ZelCell* cell : cells) faces.push_back(static_cast<ZelFace*>(cell));
    op = Make();
  }

  // The caller owns the operator. Operators made here share the fixture's factory, so bodies made
  // by one run show up in the body count that another test step reads.
  std::unique_ptr<Op> Make() { return std::unique_ptr<Op>(ZelCreateCreateTPMSShellSurfaceTopOper(&factory, &topData, input)); }
  static Ext& ExtOf(Op& iOp) { return *static_cast<Ext*>(iOp.GetImplicitExtension()); }

  // SchwarzP, p = 1, wall 0.4: admitted by the limits of the box.
  void SetValid(Op& ioOp) {
    // Tests call this first and then change a single setting. Calling it later would overwrite the
    // type, periodicity, thickness and volume already chosen.
    ioOp.SetVolume(volume);
    ioOp.SetTPMSType(ZelTPMSTypeSchwarzP);
    ioOp.SetPeriodicity(1.0);
    ioOp.SetThickness(0.4);
  }
  // Opens one face per sub-domain, a different one each. Of the six faces of the box, each
  // sub-domain keeps the other five as walls.
  void SetSubDomains(Op& ioOp) {
    ZelListPtrZelFace first, second;
    first.Append(faces[0]);
    second.Append(faces[1]);
    ioOp.SetSubDomain1OpenFaces(first);
    ioOp.SetSubDomain2OpenFaces(second);
  }

  // Gives the surface when the body has exactly one implicit group, and null in any other case. A
  // body with two groups therefore has to be read group by group, as in TheInputsOtherGroupsStay.
  static const ZelGeoImplicitSurface* SurfaceOf(const ZelBody& iBody) {
    const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
    const ZelImplicitVolumeGroup* group = data && data->GetVolumeGroupsCount() == 1 ? data->GetVolumeGroupByIndex(0) : nullptr;
    return group ? group->GetImplicitSurface() : nullptr;
  }

  // Writes the operator through its own replay object, at the current version 3. The checks are
  // EXPECT and not ASSERT because an ASSERT can't be used in a function that returns a value. The
  // replay object is released once the bytes are written.
  std::vector<uint8_t> Record(Op& iOp) {
    short level = 0, version = 0;
    ZelExtNoxReplay* replay = ExtOf(iOp).IsRecordableExt(level, version);
    EXPECT_EQ(level, 1);
    EXPECT_EQ(version, 3);
    ZelNoxStream stream(&factory);
    EXPECT_EQ(replay->WriteOperator(stream, iOp), S_OK);
    replay->Release();
    return stream.GetBytes();
  }

  // A record as the writers of versions 1 and 2 made it: no limits mode, and at version
  // 1 no cylindrical wrap. iCount1 replaces the first face count when not negative.
  std::vector<uint8_t> OlderRecord(Op& iOp, short iVersion, int iCount1 = -1) {
    // Writes the frame by hand, since the operator's own writer produces version 3. Order and
    // field names are the format: library, operator id, level, version, then the inputs, then a
    // nested block with the parameters.
    Ext& ext = ExtOf(iOp);
    ZelNoxStream stream(&factory);
    // An operator may arrive here after a run or an earlier record, as in
    // RecordsOfOlderVersionsReplay, so old declarations are cleared before the inputs are declared
    // for this frame.
    ext.ClearInputDeclarations();
    ext.DeclareInputs();
    size_t frame = 0, fields = 0;
    short frameHeader = 0, fieldsHeader = 0;
    // The offset and header filled in here are needed again by the matching close call, which is
    // why the frame and the inner block each keep their own pair.
    stream.OpenWriteStreamHeader(frame, frameHeader, 1, "ZelNoxReplayRecord");
    stream.WriteString("Library", ZelUnicodeString("QxScalarFieldsOperators"));
    stream.WriteString("OperatorId", ZelUnicodeString("ZelCreateTPMSShellSurface"));
    stream.WriteShort("Level", 1);
    stream.WriteShort("Version", iVersion);
    // The qualified name calls the base class version directly, past any override in the
    // extension.
    ext.ZelExtGeoOperator::WriteInputExt(stream);
    stream.OpenWriteStreamHeader(fields, fieldsHeader, 1, "");
    stream.WriteULong("TPMSType", static_cast<uint32_t>(ext.GetTPMSType()));
    stream.WriteDouble("Periodicity", ext.GetPeriodicity());
    stream.WriteDouble("Thickness", ext.GetThickness());
    // The count goes before the values so that a reader knows how many follow. The values are
    // named arg1, arg2 and so on, matching the list's count from 1.
    stream.WriteULong("ArgumentsCount", static_cast<uint32_t>(ext.GetArgs().Size()));
    for (int i = 1; i <= ext.GetArgs().Size(); ++i)
      stream.WriteDouble(("arg" + std::to_string(i)).c_str(), ext.GetArgs()[i]);
    // The fields hold the numbers of open faces and not the faces. A forced count, such as 2 for a
    // list of one face, therefore makes a record whose counts disagree with its objects.
    stream.WriteULong("SubDomain1OpenFacesCount",
                      iCount1 >= 0 ? iCount1 : static_cast<uint32_t>(ext.GetSubDomain1OpenFaces().Size()));
    stream.WriteULong("SubDomain2OpenFacesCount", static_cast<uint32_t>(ext.GetSubDomain2OpenFaces().Size()));
    // These four fields exist from version 2 on. A version 1 record ends with the face counts, and
    // its loader has to fall back on the defaults for the wrap.
    if (iVersion >= 2) {
      stream.WriteBoolean("CylindricalTransformation", ext.GetCylindricalTransformation() != 0);
      stream.WriteDouble("CylindricalPeriodicity", ext.GetCylindricalPeriodicity());
      stream.WritePoint("CylindricalAxisOrigin", ext.GetCylindricalAxisOrigin());
      stream.WriteVector("CylindricalAxisOrientation", ext.GetCylindricalAxisOrientation());
    }
    // The inner block must be closed before the frame that encloses it.
    stream.CloseWriteStreamHeader(fields, fieldsHeader);
    stream.CloseWriteStreamHeader(frame, frameHeader);
    return stream.GetBytes();
  }

  // The loaded inputs live in a factory of their own, as in a replay session.
  struct Loaded {
    // Members are destroyed in reverse order: the operator goes first, then the stream, then the
    // factory that both were given. Moving the factory below them would leave them with a dead
    // factory during destruction.
    std::unique_ptr<ZelGeoFactory> factory;
    std::unique_ptr<ZelNoxStream> stream;
    std::unique_ptr<Op> op;
    short version = 0;
  };
  // Reads the frame and hands the stream to the loader with the frame's version, or
  // with iVersion when given.
  Loaded Load(const std::vector<uint8_t>& iBytes, short iVersion = 0) {
    // Returns early with a null operator and version 0 when the frame can't be read, so callers
    // check op before using anything else.
    Loaded out;
    out.factory = std::make_unique<ZelGeoFactory>();
    // The stream is bound to the new factory, not the fixture's. Loaded objects thus have other
    // addresses than the originals, and tests compare persistent tags in place of pointers.
    out.stream = std::make_unique<ZelNoxStream>(out.factory.get(), iBytes);
    ZelNoxReplayFrame frame;
    ZelImplicitTopOpFactory reader;
    if (reader.ReadOperator(*out.stream, frame) < 0) return out;
    out.version = frame.version;
    // An iVersion of 0 stands for "use the frame's version", so version 0 itself can't be forced
    // through this parameter.
    out.op.reset(ZelLoadZelCreateTPMSShellSurface(*out.stream, nullptr, iVersion ? iVersion : frame.version));
    // The frame is closed only after a successful load. When the loader refuses, the stream may be
    // anywhere inside the frame and the check would say nothing useful.
    if (out.op) {
      EXPECT_GE(ZelExtNoxReplay::CloseOperator(*out.stream, frame), 0);
    }
    return out;
  }

  // The factory and topData are declared before op so that they outlive it: the operator was
  // created with their addresses.
  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* input = nullptr;
  ZelVolume* volume = nullptr;
  std::vector<ZelFace*> faces;
  std::unique_ptr<Op> op;
};

// ---- parameters

TEST_F(TPMSShellSurface, ANewOperatorHoldsItsDefaults) {
  ASSERT_NE(op, nullptr);
  const Ext& ext = ExtOf(*op);
  EXPECT_EQ(ext.GetInputBody(), input);
  // No volume is chosen by default, even though the body has just one. A run without SetVolume is
  // refused, as the "no volume" case shows.
  EXPECT_EQ(ext.GetVolume(), nullptr);
  EXPECT_EQ(ext.GetTPMSType(), ZelTPMSTypeGyroidDefault);
  EXPECT_EQ(ext.GetPeriodicity(), 0.0);
  EXPECT_EQ(ext.GetThickness(), 0.0);
  // Mode 1 is also what records of versions 1 and 2 load with, because they carry no limits mode.
  // Changing this default changes how those records replay.
  EXPECT_EQ(ext.GetLimitsMode(), 1);
  EXPECT_EQ(ext.GetArgs().Size(), 0);
  EXPECT_EQ(ext.GetSubDomain1OpenFaces().Size(), 0);
  EXPECT_EQ(ext.GetSubDomain2OpenFaces().Size(), 0);
  EXPECT_EQ(ext.GetCylindricalTransformation(), 0);
  EXPECT_EQ(ext.GetCylindricalPeriodicity(), 0.0);
  EXPECT_EQ(ext.GetCylindricalAxisOrigin(), ZelMathPoint(0, 0, 0));
  EXPECT_EQ(ext.GetCylindricalAxisOrientation(), ZelMathVector(0, 0, 0));
  // The id is read both from the object and from the static default; the two must agree, and
  // OlderRecord writes the same text into its frames.
  EXPECT_EQ(ExtOf(*op).GetOperatorId()->str(), "ZelCreateTPMSShellSurface");
  EXPECT_EQ(ZelCreateTPMSShellSurfaceTopOperImpl::GetDefaultOperatorId()->str(), "ZelCreateTPMSShellSurface");
}

TEST_F(TPMSShellSurface, TheCreatorRefusesNullArgumentsAndNonSolids) {
  EXPECT_EQ(ZelCreateCreateTPMSShellSurfaceTopOper(nullptr, &topData, input), nullptr);
  EXPECT_EQ(ZelCreateCreateTPMSShellSurfaceTopOper(&factory, nullptr, input), nullptr);
  EXPECT_EQ(ZelCreateCreateTPMSShellSurfaceTopOper(&factory, &topData, nullptr), nullptr);
  // A body fresh from the factory has no domain and so no volume, which makes it a non-solid
  // input.
  ZelBody* empty = factory.CreateBody();
  EXPECT_EQ(ZelCreateCreateTPMSShellSurfaceTopOper(&factory, &topData, empty), nullptr);
  // The same empty body is accepted by the Impl creator. The refusal of non-solids thus belongs to
  // the public creator, and code that calls the Impl creator has to do without it.
  std::unique_ptr<ZelCreateTPMSShellSurfaceTopOperImpl> impl(
      ZelCreateCreateTPMSShellSurfaceTopOperImpl(&factory, &topData, empty));
  EXPECT_NE(impl, nullptr);
}

TEST_F(TPMSShellSurface, ArgumentsPadAndLengthsBecomePeriodicities) {
  // Setting index 3 on an empty list fills places 1 and 2 with zeros.
  op->SetArg(3, 7.0);
  EXPECT_EQ(std::vector<double>(ExtOf(*op).GetArgs().begin(), ExtOf(*op).GetArgs().end()),
            (std::vector<double>{0.0, 0.0, 7.0}));
  // The list already has three values, and the expected result keeps them all and gains 5 at the
  // end: index 1 does not replace the first value. Callers that want a given order set their
  // arguments in rising order from 1, as the dump and record tests do.
  op->SetArg(1, 5.0);
  EXPECT_EQ(std::vector<double>(ExtOf(*op).GetArgs().begin(), ExtOf(*op).GetArgs().end()),
            (std::vector<double>{0.0, 0.0, 7.0, 5.0}));
  // The numbers fit periodicity = 2 pi / length, so a length of 2 pi gives 1, and cylindrical
  // periodicity = 1 / repetitions, so 4 gives 0.25. Zero for either leads to a value that is not
  // finite, which the run refuses.
  op->SetPatternLength(2.0 * ZelPI);
  EXPECT_DOUBLE_EQ(ExtOf(*op).GetPeriodicity(), 1.0);
  ExtOf(*op).SetNbOfAngularRepetitions(4);
  EXPECT_DOUBLE_EQ(ExtOf(*op).GetCylindricalPeriodicity(), 0.25);
}

TEST_F(TPMSShellSurface, TheDumpListsEveryParameter) {
  SetValid(*op);
  SetSubDomains(*op);
  // Rising indices from 1 put each value in its own place with no padding, giving 0.5, 1 and 1.5.
  for (int i = 1; i <= 3; ++i) op->SetArg(i, 0.5 * i);
  op->SetCylindricalTransformation(1);
  op->SetCylindricalTransformationPeriodicity(0.25);
  ZelNoxOutputCapture out(ZelNoxOutput::GetOut());
  ExtOf(*op).Dump(ZelNoxOutput::GetOut());
  const std::string text = out.Text();
  // Fragments are searched one by one, so their relative order is not checked. The ones whose
  // value depends on the environment or on formatting stop right after the equals sign.
  for (const std::string& line :
       {std::string("# -------------------------------------\n#     ZelCreateTPMSShellSurface         \n"
                    "# -------------------------------------\n\n#  Contextual SoftwareConfig - NoxLevel = "),
        std::string("  ArgumentsCount = 3\narg1 = 0.5\narg2 = 1\narg3 = 1.5\n"),
        std::string("SubDomain1OpenFace_1 = ") + std::to_string(faces[0]->GetPersistentTag()) + "\n",
        std::string("SubDomain2OpenFace_1 = ") + std::to_string(faces[1]->GetPersistentTag()) + "\n",
        std::string("  Volume = "), std::string("  CylindricalPeriodicity = "), std::string("  CylindricalAxisOrientation = ")})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

// ---- run

TEST_F(TPMSShellSurface, WithoutSubDomainsTheSurfaceIsTheOffsetPattern) {
  SetValid(*op);
  // The expression goes to this Nox stream and the error and info lines go to stdout. They are
  // captured apart so that each can be compared exactly.
  ZelNoxOutputCapture qrt(ZelNoxOutput::GetQrt());
  std::string lines;
  int code = -1;
  lines = Captured([&] { code = op->Run(); });
  ASSERT_EQ(code, 0) << lines;
  ZelBody* result = op->GetResult();
  ASSERT_NE(result, nullptr);
  // The run must build a new body and leave the input without implicit data.
  EXPECT_NE(result, input);
  EXPECT_EQ(ZelImplicitBody::GetImplicitBody(*input), nullptr);
  const ZelGeoImplicitSurface* surface = SurfaceOf(*result);
  ASSERT_NE(surface, nullptr);
  // With no dependencies the text holds no reference to another body, which is why it can be
  // compiled below without a resolver.
  EXPECT_EQ(surface->GetDependencyCount(), 0);
  const std::string text = surface->GetExpression().str();
  EXPECT_EQ(qrt.Text(), "TPMSTopOper Expression : " + text + "\n");
  EXPECT_NE(text.find("periodicityParam"), std::string::npos) << text;
  // SchwarzP moved by half the wall to one side, as a distance: f / |grad f| - 0.2 with
  // f = cos X + cos Y + cos Z.
  auto field = Unresolved(text);
  ASSERT_NE(field, nullptr);
  // The distance is f / |grad f| less half the wall of 0.4. At (0.3, 0.7, 1.1), f is about 2.174
  // and the gradient about 1.139, so the expected value is about 1.909 - 0.2 = 1.709.
  auto expected = [](const ZelMathPoint& p) {
    const double f = std::cos(p.x) + std::cos(p.y) + std::cos(p.z);
    const double g = std::sqrt(std::pow(std::sin(p.x), 2) + std::pow(std::sin(p.y), 2) + std::pow(std::sin(p.z), 2));
    return f / g - 0.2;
  };
  // Every coordinate is an odd multiple of pi / 2, so all cosines vanish and f = 0, while the
  // gradient is sqrt(3) and the division is well defined. What is left is the offset, -0.2.
  const ZelMathPoint onSurface[] = {{0.5 * ZelPI, 0.5 * ZelPI, 0.5 * ZelPI}, {0.5 * ZelPI, 1.5 * ZelPI, 4.5 * ZelPI}};
  for (const ZelMathPoint& p : onSurface) EXPECT_NEAR(field->Evaluate(p), -0.2, 1e-9) << p;
  for (const ZelMathPoint& p : {ZelMathPoint(0.3, 0.7, 1.1), ZelMathPoint(19, 1, 7)})
    EXPECT_NEAR(field->Evaluate(p), expected(p), 1e-6) << p;
  // Inside a cell (SchwarzP = -3) and at its corner (3) the sign follows SchwarzP.
  EXPECT_LT(field->Evaluate({ZelPI + 0.1, ZelPI, ZelPI}), 0.0);
  // The shift of 0.1 matters here and in the check before: at the exact corner or centre all sines
  // are 0 and the quotient has no finite value. At (0.1, 0, 0), f is about 2.995 and the gradient
  // about 0.0998, giving about 29.8.
  EXPECT_GT(field->Evaluate({0.1, 0, 0}), 0.0);
  // A run with an explicit type prints nothing on stdout. Type zero is the contrast: it succeeds
  // too, but announces itself.
  EXPECT_EQ(lines, "");
}

TEST_F(TPMSShellSurface, TypeZeroIsAnnouncedAndBuildsAGyroid) {
  SetValid(*op);
  // Must follow SetValid, which sets SchwarzP.
  op->SetTPMSType(ZelTPMSTypeGyroidDefault);
  auto gyroid = Make();
  SetValid(*gyroid);
  gyroid->SetTPMSType(ZelTPMSTypeGyroid);
  std::string lines;
  lines = Captured([&] { ASSERT_EQ(op->Run(), 0); });
  EXPECT_NE(lines.find("Info from RunOperator at ZelCreateTPMSShellSurfaceTopExt:"), std::string::npos) << lines;
  EXPECT_NE(lines.find(" TPMS Type has not been specified.\n"), std::string::npos) << lines;
  ASSERT_EQ(gyroid->Run(), 0);
  // Equal texts prove more than equal values at sample points: the default type takes the same
  // path as the explicit gyroid, with the same parameters.
  EXPECT_EQ(SurfaceOf(*op->GetResult())->GetExpression().str(), SurfaceOf(*gyroid->GetResult())->GetExpression().str());
}

TEST_F(TPMSShellSurface, TheInputsOtherGroupsStay) {
  // A second volume with its own implicit group, away from the first.
  ZelBody* two = factory.CreateBody();
  ZelBody* other = ZelTopTools::CreateBoxBody(factory, ZelMathBox(30, 40, 0, 10, 0, 10));
  // The new body takes the fixture's domain and the second box's domain in this order, so
  // volumes[1] is the fixture's box and volumes[2] the one that gets a group beforehand.
  two->AddDomain(input->GetDomain(0));
  two->AddDomain(other->GetDomain(0));
  ZelListPtrZelVolume volumes;
  two->GetVolumes(volumes);
  ZelImplicitBody* data = nullptr;
  ASSERT_GE(ZelImplicitBody::CreateImplicitBody(*two, data), 0);
  ZelGeoImplicitFactory* implicitFactory = ZelGeoImplicitFactory::GetImplicitFactory(&factory, true);
  // Adopt takes over the reference that the creating call hands out, so the surface is released
  // when the pointer leaves the test.
  auto kept = nox::SharedPtr<ZelGeoImplicitSurface>::Adopt(
      implicitFactory->CreateImplicitSurface(volumes[2], ZelUnicodeString("X "), 0.0));
  auto* group = new ZelImplicitVolumeGroup;
  ASSERT_TRUE(group->SetImplicitSurface(kept.get()));
  ASSERT_GE(data->AddImplicitVolumeGroup(group), 0);

  std::unique_ptr<Op> onTwo(ZelCreateCreateTPMSShellSurfaceTopOper(&factory, &topData, two));
  SetValid(*onTwo);
  // Set after SetValid, which would otherwise leave the volume as found through the fixture's own
  // body and not through this one.
  onTwo->SetVolume(volumes[1]);
  ASSERT_EQ(onTwo->Run(), 0);
  const ZelImplicitBody* result = ZelImplicitBody::GetImplicitBody(*onTwo->GetResult());
  ASSERT_NE(result, nullptr);
  // The old group keeps index 0 and its text "X ", and the run adds its own group behind it.
  // SurfaceOf would return null for this body.
  ASSERT_EQ(result->GetVolumeGroupsCount(), 2);
  EXPECT_EQ(result->GetVolumeGroupByIndex(0)->GetImplicitSurface()->GetExpression().str(), "X ");
  EXPECT_EQ(result->GetVolumeGroupByIndex(1)->GetVolume(1), volumes[1]);
}

TEST_F(TPMSShellSurface, TheCylindricalWrapTakesItsLowerLimitForZero) {
  SetValid(*op);
  op->SetPeriodicity(1.0);
  // The wrap is switched on but its periodicity stays 0, which asks the run to put in the lower
  // limit. The axis has to be set because its default is the zero vector.
  op->SetCylindricalTransformation(1);
  op->SetCylindricalTransformationAxisOrigin(ZelMathPoint(10, 10, 0));
  op->SetCylindricalTransformationAxisOrientation(ZelMathVector(0, 0, 1));
  ASSERT_EQ(op->Run(), 0);
  // p / 10, kept for later runs and records.
  EXPECT_DOUBLE_EQ(ExtOf(*op).GetCylindricalPeriodicity(), 0.1);
  auto plain = Make();
  SetValid(*plain);
  ASSERT_EQ(plain->Run(), 0);
  const std::string wrapped = SurfaceOf(*op->GetResult())->GetExpression().str();
  const std::string flat = SurfaceOf(*plain->GetResult())->GetExpression().str();
  EXPECT_NE(wrapped, flat);
  auto wrappedField = Unresolved(wrapped);
  auto flatField = Unresolved(flat);
  ASSERT_NE(wrappedField, nullptr);
  ASSERT_NE(flatField, nullptr);
  // Rotating about the axis by one angular period (2 pi * c) leaves the wrapped field
  // unchanged, while the flat field changes.
  const double angle = 2.0 * ZelPI * 0.1 * 2.0;
  // The angle is 2 pi * 0.1 * 2 = 0.4 pi, or 72 degrees: two periods of 36 degrees each. The point
  // is offset (4, 1) from the axis. On the axis itself the rotation would not move it, and the
  // comparison with the flat field would fail.
  const ZelMathPoint p(14.0, 11.0, 3.0);
  const double dx = p.x - 10.0, dy = p.y - 10.0;
  const ZelMathPoint turned(10.0 + dx * std::cos(angle) - dy * std::sin(angle),
                            10.0 + dx * std::sin(angle) + dy * std::cos(angle), p.z);
  EXPECT_NEAR(wrappedField->Evaluate(turned), wrappedField->Evaluate(p), 1e-6);
  // Guards against an empty success: if the flat field were also unchanged by this rotation, the
  // equality above would not show that the wrap works.
  EXPECT_GT(std::abs(flatField->Evaluate(turned) - flatField->Evaluate(p)), 1e-3);
}

TEST_F(TPMSShellSurface, ACylindricalPeriodicityOutOfRangeStoresItsError) {
  struct Case {
    // The value is tried as the cylindrical periodicity, and the texts after it are the parts of
    // the expected diagnostic: the relation, the name of the bound and the bound's value. The last
    // field is a line sought in stdout.
    double value;
    const char* relation;
    const char* bound;
    const char* boundText;
    const char* line;
  };
  const Case cases[] = {
      {0.6, ">", "Max", "0.5", "TPMS CylindricalPeriodicity value is too big for explicit geometry generation."},
      {0.05, "<", "Min", "0.1", "TPMS CylindricalPeriodicity value is too small for explicit geometry generation."},
  };
  for (const Case& c : cases) {
    auto failing = Make();
    SetValid(*failing);
    // p = 1: the range is [0.1, 0.5].
    failing->SetCylindricalTransformation(1);
    // The axis must be valid here, so that the run gets as far as the range check and does not
    // stop at an earlier refusal.
    failing->SetCylindricalTransformationAxisOrientation(ZelMathVector(0, 0, 1));
    failing->SetCylindricalTransformationPeriodicity(c.value);
    const int before = factory.GetBodyCount();
    ZelError* thrown = nullptr;
    // The exception is caught inside the lambda so that Captured can still return the lines
    // printed before the throw. The error is thrown by pointer and must be caught as one.
    const std::string lines = Captured([&] {
      try {
        failing->Run();
      } catch (ZelError* error) {
        thrown = error;
      }
    });
    ASSERT_NE(thrown, nullptr) << c.value << "\n" << lines;
    EXPECT_EQ(thrown->GetId(), "QxSFInParameterOutOfRange_ERR_9321");
    EXPECT_EQ(thrown->GetCatalogue(), "QxScalarFieldsOperators");
    // The stream's default format gives "0.6" and "0.05", the same short form the error's
    // parameters use. std::to_string would give "0.600000" and fail the comparison.
    std::ostringstream value;
    value << c.value;
    EXPECT_EQ(thrown->GetNLSRequestParams(), (std::vector<ZelUnicodeString>{value.str(), "CylindricalPeriodicity"}));
    EXPECT_EQ(thrown->GetNLSDiagnosticParams(),
              (std::vector<ZelUnicodeString>{"CylindricalPeriodicity", value.str(), c.relation, c.bound, c.boundText}));
    EXPECT_EQ(thrown->GetNLSAdviceParams(), (std::vector<ZelUnicodeString>{"CylindricalPeriodicity"}));
    // Flushed only after the last getter has been read from the error.
    thrown->Flush();
    EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    EXPECT_EQ(failing->GetResult(), nullptr);
    // A body made before the failure must be gone again, so the count returns to its value before
    // the run.
    EXPECT_EQ(factory.GetBodyCount(), before);
  }
}

// Each refused run returns 1 after its line, stores no error and leaves no body behind.
TEST_F(TPMSShellSurface, RefusedParametersFailWithTheirLines) {
  struct Case {
    const char* what;
    // Changes a valid operator so that one check fails. The change should touch nothing else, or
    // an earlier check may print another line than the expected one.
    std::function<void(Op&)> set;
    const char* line;
  };
  const Case cases[] = {
      {"unknown type", [](Op& o) { o.SetTPMSType(static_cast<ZelTPMSType>(9)); },
       "TPMS Type has not been specified or is not available yet."},
      {"periodicity too small", [](Op& o) { o.SetPeriodicity(0.01); },
       "TPMS Periodicity value is too small for explicit geometry generation because equivalent wavelength has same "
       "order of magnitud as the bounding box diameter."},
      {"periodicity too big", [](Op& o) { o.SetPeriodicity(50.0); },
       "TPMS Periodicity value is too big for explicit geometry generation."},
      {"thickness too small", [](Op& o) { o.SetThickness(1e-6); },
       "TPMS Thickness value is too small for explicit geometry generation."},
      {"periodicity not a number", [](Op& o) { o.SetPeriodicity(kNaN); }, "std::isfinite(_periodicity) not satisfied."},
      {"thickness not a number", [](Op& o) { o.SetThickness(kNaN); }, "std::isfinite(_thickness) not satisfied."},
      {"infinite thickness", [](Op& o) { o.SetThickness(kInf); }, "std::isfinite(_thickness) not satisfied."},
      {"cylindrical periodicity not a number",
       [](Op& o) {
         // The wrap needs its switch on and a usable axis; then the NaN is the one thing left to
         // refuse.
         o.SetCylindricalTransformation(1);
         o.SetCylindricalTransformationAxisOrientation(ZelMathVector(0, 0, 1));
         o.SetCylindricalTransformationPeriodicity(kNaN);
       },
       "std::isfinite(_cylindricalPeriodicity) not satisfied."},
      {"pattern length 0", [](Op& o) { o.SetPatternLength(0.0); }, "std::isfinite(_periodicity) not satisfied."},
      {"no angular repetitions",
       [](Op& o) {
         o.SetCylindricalTransformation(1);
         o.SetCylindricalTransformationAxisOrientation(ZelMathVector(0, 0, 1));
         ExtOf(o).SetNbOfAngularRepetitions(0);
       },
       "std::isfinite(_cylindricalPeriodicity) not satisfied."},
      {"cylindrical axis not finite",
       [](Op& o) {
         o.SetCylindricalTransformation(1);
         o.SetCylindricalTransformationAxisOrientation(ZelMathVector(0, kInf, 1));
       },
       "IsFinite(_cylindricalAxisOrigin) && IsFinite(_cylindricalAxisOrientation) not satisfied."},
      {"no volume", [](Op& o) { o.SetVolume(nullptr); }, "_volume is nullptr"},
      {"one list of open faces",
       [&](Op& o) {
         // The second list stays empty. Both lists empty is a valid run without sub-domains; one
         // filled and one empty is not.
         ZelListPtrZelFace first;
         first.Append(faces[0]);
         o.SetSubDomain1OpenFaces(first);
       },
       "One of the input lists containing open faces is empty."},
      {"every face open",
       [&](Op& o) {
         // Opening all six faces leaves no wall for the first sub-domain. The second list gets one
         // face so that the refusal for an empty list does not come first.
         ZelListPtrZelFace all, one;
         for (ZelFace* f : faces) all.Append(f);
         one.Append(faces[1]);
         o.SetSubDomain1OpenFaces(all);
         o.SetSubDomain2OpenFaces(one);
       },
       "Unable to recover subdomain1's open faces from volume."},
      // The first sub-domain body is made, then removed with the failed run.
      {"every face open for the second sub-domain",
       [&](Op& o) {
         ZelListPtrZelFace one, all;
         one.Append(faces[0]);
         for (ZelFace* f : faces) all.Append(f);
         o.SetSubDomain1OpenFaces(one);
         o.SetSubDomain2OpenFaces(all);
       },
       "Unable to recover subdomain2's open faces from volume."},
  };
  for (const Case& c : cases) {
    auto failing = Make();
    SetValid(*failing);
    c.set(*failing);
    // Counted after the operator is made and set up, so that a difference can come only from the
    // run.
    const int before = factory.GetBodyCount();
    // Starts at -1, a value that matches neither success (0) nor refusal (1), so a run that throws
    // also fails the check on the code.
    int code = -1;
    const std::string lines = Captured([&] {
      try {
        code = failing->Run();
      } catch (ZelError* error) {
        ADD_FAILURE() << c.what << ": threw " << error->GetId();
        error->Flush();
      }
    });
    EXPECT_EQ(code, 1) << c.what;
    EXPECT_NE(lines.find("Error in RunOperator at ZelCreateTPMSShellSurfaceTopExt:"), std::string::npos)
        << c.what << "\n" << lines;
    EXPECT_NE(lines.find(c.line), std::string::npos) << c.what << "\n" << lines;
    EXPECT_EQ(failing->GetResult(), nullptr) << c.what;
    EXPECT_EQ(factory.GetBodyCount(), before) << c.what;
  }
}

TEST_F(TPMSShellSurface, BoundsArePartOfTheRange) {
  double pMin = 0.0, pMax = 0.0, tMin = 0.0, tMax = 0.0;
  SetValid(*op);
  // The limits are read from an operator with a volume, type and wall already set, the same
  // settings that the operators tried below begin with.
  ASSERT_GE(ExtOf(*op).GetPeriodicityLimits(pMin, pMax), 0);
  auto atMin = Make();
  SetValid(*atMin);
  atMin->SetPeriodicity(pMin);
  EXPECT_EQ(atMin->Run(), 0);
  // Read at periodicity 1, which is also what SetValid gives the operator that tries this
  // thickness.
  ASSERT_GE(ExtOf(*op).GetThicknessLimits(tMin, tMax), 0);
  ASSERT_GT(tMin, 0.0);
  auto atThicknessMin = Make();
  SetValid(*atThicknessMin);
  atThicknessMin->SetThickness(tMin);
  EXPECT_EQ(atThicknessMin->Run(), 0);
  auto below = Make();
  SetValid(*below);
  // A relative step of 1e-9 below the bound must already be refused, so any tolerance in the
  // comparison has to be smaller than that.
  below->SetPeriodicity(pMin * (1.0 - 1e-9));
  Captured([&] { EXPECT_EQ(below->Run(), 1); });
}

TEST_F(TPMSShellSurface, TwoSubDomainsAreRecordedOnTheSurface) {
  SetValid(*op);
  SetSubDomains(*op);
  const int before = factory.GetBodyCount();
  ZelNoxOutputCapture qrt(ZelNoxOutput::GetQrt());
  ASSERT_EQ(op->Run(), 0);
  // Unlike a run without sub-domains, this one prints no expression.
  EXPECT_EQ(qrt.Text(), "");
  // The result and the two sub-domain bodies.
  EXPECT_EQ(factory.GetBodyCount(), before + 3);
  const ZelGeoImplicitSurface* surface = SurfaceOf(*op->GetResult());
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->GetDependencyCount(), 2);
  for (int i = 0; i < 2; ++i) {
    // The dependencies are stored as general objects; the cast checks that they are bodies before
    // their tags and cells are read.
    auto* body = dynamic_cast<ZelBody*>(surface->GetDependencyObject(i));
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(factory.Holds(body));
    EXPECT_EQ(surface->GetDependencyName(i).str(), "#BPH." + std::to_string(body->GetPersistentTag()));
    // The walls of the sub-domain: every face of the volume but its opening.
    ZelListPtrZelCell walls;
    body->GetCells(walls, 2);
    EXPECT_EQ(walls.Size(), 5);
    // Dependency i belongs to opening i, so the order of the two sub-domains on the surface is
    // checked along with the missing face.
    for (ZelCell* wall : walls) EXPECT_NE(wall, faces[i]);
  }
  const std::string text = surface->GetExpression().str();
  // Each id in the text must have a recorded dependency of the same name, otherwise the expression
  // could not be resolved later from its surface alone.
  for (const std::string& id : ResourceIds(text)) {
    bool recorded = false;
    for (int i = 0; i < surface->GetDependencyCount(); ++i) recorded = recorded || surface->GetDependencyName(i).str() == id;
    EXPECT_TRUE(recorded) << id;
  }
  EXPECT_NE(Resolved(*surface, text), nullptr);
}

TEST_F(TPMSShellSurface, TheOneSubDomainCavityResolvesOnItsSurface) {
  SetValid(*op);
  // This box keeps all six faces, while the sub-domain bodies of a run lack their open face.
  ZelBody* walls = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 20, 0, 20, 0, 20));
  const std::string pattern = "+ + c * f1 X c * f1 Y c * f1 Z ";
  // Called directly because a run refuses a single list of open faces. The null second body
  // selects the form with one sub-domain.
  const auto surface = ExtOf(*op).CreateShellSurface(pattern, walls, nullptr);
  ASSERT_NE(surface, nullptr);
  const std::string text = surface->GetExpression().str();
  const std::string id = "#BPH." + std::to_string(walls->GetPersistentTag());
  const std::vector<std::string> ids = ResourceIds(text);
  // Checked first, since the loop after it would pass without testing anything if the text held no
  // ids.
  EXPECT_FALSE(ids.empty()) << text;
  for (const std::string& each : ids) EXPECT_EQ(each, id) << text;
  ASSERT_EQ(surface->GetDependencyCount(), 1);
  EXPECT_EQ(surface->GetDependencyName(0).str(), id);
  EXPECT_EQ(surface->GetDependencyObject(0), walls);
  auto field = Resolved(*surface, text);
  ASSERT_NE(field, nullptr) << text;
  // Far outside the volume's box the cavity is empty.
  EXPECT_GT(field->Evaluate({100, 100, 100}), 0.0);
  EXPECT_TRUE(std::isfinite(field->Evaluate({10, 10, 10})));
}

TEST_F(TPMSShellSurface, TheDebugDumpWritesBothSubDomainBodies) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/zel-shell-dump-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  // The variable and the debug flag must both be set before the switches are reloaded, because the
  // reload is what makes the extension see them.
  setenv("CreateTPMSShellSurfaceDumpPath", folder.c_str(), 1);
  ZelNoxSetDebugAvailableForTest(1);
  Ext::ReloadSwitchesForTest();
  SetValid(*op);
  SetSubDomains(*op);
  int code = -1;
  const std::string lines = Captured([&] { code = op->Run(); });
  // Undone straight after the run and followed by another reload, so that later tests in the same
  // process do not write dumps. The checks come after this and are EXPECT, so the folder is
  // removed even if one fails.
  unsetenv("CreateTPMSShellSurfaceDumpPath");
  ZelNoxSetDebugAvailableForTest(0);
  Ext::ReloadSwitchesForTest();
  EXPECT_EQ(code, 0) << lines;
  for (const char* name : {"subDomain1Body", "subDomain2Body"}) {
    const std::string file = folder + "/" + name + ".poly";
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_NE(lines.find(std::string(" dumping Body ") + name + " as PolyBody to " + file), std::string::npos) << lines;
  }
  // rfind with position 0 can match only at the start, so this asks that the output begins with
  // the trace line.
  EXPECT_EQ(lines.rfind("RunOperator at ZelCreateTPMSShellSurfaceTopExt Ln", 0), 0u) << lines;
  std::filesystem::remove_all(folder);
}

// ---- record and replay

TEST_F(TPMSShellSurface, TheRecordReplaysWithEveryParameter) {
  SetValid(*op);
  SetSubDomains(*op);
  // The values here differ from the defaults, so a field the loader skips shows up as a difference
  // and can't pass by chance.
  for (int i = 1; i <= 3; ++i) op->SetArg(i, 0.25 * i);
  op->SetCylindricalTransformation(1);
  op->SetCylindricalTransformationAxisOrigin(ZelMathPoint(10, 10, 0));
  op->SetCylindricalTransformationAxisOrientation(ZelMathVector(0, 0, 1));
  op->SetCylindricalTransformationPeriodicity(0.3);
  op->SetLimitsMode(2);
  Loaded loaded = Load(Record(*op));
  ASSERT_NE(loaded.op, nullptr);
  EXPECT_EQ(loaded.version, 3);
  const Ext& a = ExtOf(*op);
  const Ext& b = ExtOf(*loaded.op);
  ASSERT_NE(b.GetVolume(), nullptr);
  // The loaded volume belongs to another factory, so its tag is compared and not its address.
  EXPECT_EQ(b.GetVolume()->GetPersistentTag(), volume->GetPersistentTag());
  EXPECT_EQ(b.GetInputBody()->GetPersistentTag(), input->GetPersistentTag());
  EXPECT_EQ(b.GetTPMSType(), a.GetTPMSType());
  EXPECT_EQ(b.GetPeriodicity(), a.GetPeriodicity());
  EXPECT_EQ(b.GetThickness(), a.GetThickness());
  EXPECT_EQ(std::vector<double>(b.GetArgs().begin(), b.GetArgs().end()), (std::vector<double>{0.25, 0.5, 0.75}));
  ASSERT_EQ(b.GetSubDomain1OpenFaces().Size(), 1);
  ASSERT_EQ(b.GetSubDomain2OpenFaces().Size(), 1);
  EXPECT_EQ(b.GetSubDomain1OpenFaces()[1]->GetPersistentTag(), faces[0]->GetPersistentTag());
  EXPECT_EQ(b.GetSubDomain2OpenFaces()[1]->GetPersistentTag(), faces[1]->GetPersistentTag());
  EXPECT_EQ(b.GetCylindricalTransformation(), 1);
  EXPECT_EQ(b.GetCylindricalPeriodicity(), 0.3);
  EXPECT_EQ(b.GetCylindricalAxisOrigin(), ZelMathPoint(10, 10, 0));
  EXPECT_EQ(b.GetCylindricalAxisOrientation(), ZelMathVector(0, 0, 1));
  EXPECT_EQ(b.GetLimitsMode(), 2);
  // The periodicity of 0.3 lies in the allowed range [0.1, 0.5] for p = 1, so the replayed
  // operator can also run.
  ASSERT_EQ(loaded.op->Run(), 0);
  const ZelGeoImplicitSurface* surface = SurfaceOf(*loaded.op->GetResult());
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->GetDependencyCount(), 2);
  // After "W" come the axis origin (10 10 0), the axis direction (0 0 1) and the periodicity 0.3,
  // so one search proves that all three reached the expression.
  EXPECT_NE(surface->GetExpression().str().find("W 10 10 0 0 0 1 0.3 "), std::string::npos)
      << surface->GetExpression().str();
}

TEST_F(TPMSShellSurface, RecordsOfOlderVersionsReplay) {
  SetValid(*op);
  op->SetCylindricalTransformation(1);
  op->SetCylindricalTransformationAxisOrigin(ZelMathPoint(10, 10, 0));
  op->SetCylindricalTransformationAxisOrientation(ZelMathVector(0, 0, 1));
  op->SetCylindricalTransformationPeriodicity(0.3);
  op->SetLimitsMode(2);
  ASSERT_EQ(op->Run(), 0);
  const std::string written = SurfaceOf(*op->GetResult())->GetExpression().str();

  // The source operator has limits mode 2, but the record has no place for it, so the loaded one
  // is back at 1. The expression still has to equal the one written before.
  Loaded two = Load(OlderRecord(*op, 2));
  ASSERT_NE(two.op, nullptr);
  EXPECT_EQ(ExtOf(*two.op).GetCylindricalTransformation(), 1);
  EXPECT_EQ(ExtOf(*two.op).GetCylindricalPeriodicity(), 0.3);
  EXPECT_EQ(ExtOf(*two.op).GetCylindricalAxisOrigin(), ZelMathPoint(10, 10, 0));
  EXPECT_EQ(ExtOf(*two.op).GetLimitsMode(), 1);
  ASSERT_EQ(two.op->Run(), 0);
  EXPECT_EQ(SurfaceOf(*two.op->GetResult())->GetExpression().str(), written);

  // With version 1 the wrap is lost as well, though the source has it switched on. The result must
  // therefore equal that of a plain operator and not the text kept in written.
  Loaded one = Load(OlderRecord(*op, 1));
  ASSERT_NE(one.op, nullptr);
  EXPECT_EQ(ExtOf(*one.op).GetCylindricalTransformation(), 0);
  EXPECT_EQ(ExtOf(*one.op).GetCylindricalPeriodicity(), 0.0);
  EXPECT_EQ(ExtOf(*one.op).GetCylindricalAxisOrientation(), ZelMathVector(0, 0, 0));
  EXPECT_EQ(ExtOf(*one.op).GetPeriodicity(), 1.0);
  EXPECT_EQ(ExtOf(*one.op).GetThickness(), 0.4);
  ASSERT_EQ(one.op->Run(), 0);
  auto plain = Make();
  SetValid(*plain);
  ASSERT_EQ(plain->Run(), 0);
  EXPECT_EQ(SurfaceOf(*one.op->GetResult())->GetExpression().str(),
            SurfaceOf(*plain->GetResult())->GetExpression().str());
}

TEST_F(TPMSShellSurface, FaceCountsThatDoNotMatchTheObjectsLeaveBothListsEmpty) {
  SetValid(*op);
  SetSubDomains(*op);
  // The record claims two faces for the first list and one for the second, while its inputs
  // contain one of each. Three does not match two, so neither list can be filled reliably and both
  // stay empty. The volume does not depend on the counts and is still read.
  Loaded loaded = Load(OlderRecord(*op, 2, 2));
  ASSERT_NE(loaded.op, nullptr);
  EXPECT_EQ(ExtOf(*loaded.op).GetSubDomain1OpenFaces().Size(), 0);
  EXPECT_EQ(ExtOf(*loaded.op).GetSubDomain2OpenFaces().Size(), 0);
  ASSERT_NE(ExtOf(*loaded.op).GetVolume(), nullptr);
  EXPECT_EQ(ExtOf(*loaded.op).GetVolume()->GetPersistentTag(), volume->GetPersistentTag());
}

TEST_F(TPMSShellSurface, AnUnknownRecordVersionIsRefusedWithoutStopping) {
  SetValid(*op);
  const std::vector<uint8_t> bytes = Record(*op);
  // The bytes are a valid version 3 record; only the version passed to the loader is changed, to
  // one below and one above the known range. The loader must report it and return null, not throw
  // or end the process.
  for (short version : {short(-1), short(4)}) {
    Loaded loaded;
    const std::string lines = Captured([&] { loaded = Load(bytes, version); });
    EXPECT_EQ(loaded.op, nullptr) << version;
    EXPECT_NE(lines.find("Error in ZelLoadZelCreateTPMSShellSurface at ZelCreateTPMSShellSurfaceTopExt:"),
              std::string::npos)
        << lines;
  }
}

}  // namespace
