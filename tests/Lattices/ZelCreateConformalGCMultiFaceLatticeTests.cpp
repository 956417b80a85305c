// The conformal GC multi-face lattice operator: the same lattice as the two-face
// operator on split faces, its refusals, errors, dumps and record.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include "../BodyOperators/BodyOperatorsSupport.h"
#include "ConformalGCLatticeTestSupport.h"
#include "GCTestBodies.h"
#include "GeneralizedCylinder.h"
#include "LatticeCallLog.h"
#include "ZelCreateConformalGCLatticeTopOperImpl.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopExt.h"
#include "ZelCreateConformalGCMultiFaceLatticeTopOperImpl.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelMathDebug.h"

using namespace gcrun;

namespace {

// Six parallel lists: the entry at a position in supportStarts and supportEnds belongs to the face
// at that position in supports, and likewise for the guides. Positions count from 1, as the
// indexing in the tests shows.
struct Lists {
  ZelListPtrZelFace supports, guides;
  ZelListPtrZelEdge supportStarts, supportEnds, guideStarts, guideEnds;
};

// Each test builds a body and operator with Make, changes the lists through ListsOf and Set if it
// needs to, then runs the operator and looks at the outcome, the call log or the factory's body
// count. The factory and body are shared by all operators of one test, so body counts are compared
// relative to a value read after Make, not as absolute numbers.
class ConformalGCMultiFace : public ::testing::Test {
 protected:
  // These switches live outside the fixture, so a test that changes one would otherwise pass it on
  // to the next. The dump variable is removed before ReloadSwitchesForTest, so the reload runs
  // with the variable already gone.
  void TearDown() override {
    lattice::qx::SetFailingInterpolationMethodForTest(-1);
    lattice::calllog::Enable(false);
    unsetenv("CreateConformalGCMultiFaceLatticeTopExtDumpPath");
    ZelNoxSetDebugAvailableForTest(-1);
    ZelLatticeOperatorIds::ReloadSwitchesForTest();
  }
  // The strips of the bottom and top faces, with their edges at low and high y.
  Lists ListsOf(const gctest::Shape& iShape, bool iEdges) {
    Lists l;
    for (ZelFace* f : gctest::FacesAtZ(*body, 0)) {
      l.supports.Append(f);
      l.supportStarts.Append(iEdges ? gctest::EdgeAtY(f, false) : nullptr);
      l.supportEnds.Append(iEdges ? gctest::EdgeAtY(f, true) : nullptr);
    }
    for (ZelFace* f : gctest::FacesAtZ(*body, iShape.z)) {
      l.guides.Append(f);
      l.guideStarts.Append(iEdges ? gctest::EdgeAtY(f, false) : nullptr);
      l.guideEnds.Append(iEdges ? gctest::EdgeAtY(f, true) : nullptr);
    }
    return l;
  }
  std::unique_ptr<ZelCreateConformalGCMultiFaceLatticeTopOper> Make(const gctest::Shape& iShape, double iBarLength,
                                                                    bool iEdges = true) {
    // The member is replaced on each call, before ListsOf looks for faces on it. After a second
    // Make, ListsOf therefore returns faces of the new body only.
    body = gctest::MakeBody(factory, iShape);
    ZelTopData topData;
    std::unique_ptr<ZelCreateConformalGCMultiFaceLatticeTopOper> op(
        ZelCreateCreateConformalGCMultiFaceLatticeTopOper(&factory, &topData, body));
    EXPECT_TRUE(op);
    op->SetVolume(gctest::Volume(*body));
    op->SetBarLength(iBarLength);
    op->SetBarRadius(0.3);
    op->SetLatticePatternNBModel(CubicPattern());
    Set(*op, ListsOf(iShape, iEdges));
    return op;
  }
  // Replaces all six lists at once, so a test can call it again on an operator that Make has
  // already filled, or that has already run.
  static void Set(ZelCreateConformalGCMultiFaceLatticeTopOper& ioOp, Lists iLists) {
    ioOp.SetListOfSupportFace(iLists.supports);
    ioOp.SetListOfSupportEdgeStart(iLists.supportStarts);
    ioOp.SetListOfSupportEdgeEnd(iLists.supportEnds);
    ioOp.SetListOfGuideFace(iLists.guides);
    ioOp.SetListOfGuideEdgeStart(iLists.guideStarts);
    ioOp.SetListOfGuideEdgeEnd(iLists.guideEnds);
  }
  // The cast is unchecked and the returned reference belongs to the operator, so it must not be
  // used after the operator is gone.
  static ZelCreateConformalGCMultiFaceLatticeTopExt& Ext(ZelCreateConformalGCMultiFaceLatticeTopOper& iOp) {
    return *static_cast<ZelCreateConformalGCMultiFaceLatticeTopExt*>(iOp.GetImplicitExtension());
  }
  // The two-face operator's lattice on the unsplit 10-cube.
  Shape Reference() {
    ZelGeoFactory f;
    ZelBody* cube = gctest::MakeBody(f, {});
    ZelFace* bottom = gctest::FacesAtZ(*cube, 0).front();
    ZelFace* top = gctest::FacesAtZ(*cube, 10).front();
    ZelTopData topData;
    std::unique_ptr<ZelCreateConformalGCLatticeTopOper> op(ZelCreateCreateConformalGCLatticeTopOper(&f, &topData, cube));
    op->SetVolume(gctest::Volume(*cube));
    op->SetBarLength(2.5);
    op->SetBarRadius(0.3);
    op->SetLatticePatternNBModel(CubicPattern());
    op->SetSupportFace(bottom);
    op->SetSupportEdgeStart(gctest::EdgeAtY(bottom, false));
    op->SetSupportEdgeEnd(gctest::EdgeAtY(bottom, true));
    op->SetGuideFace(top);
    op->SetGuideEdgeStart(gctest::EdgeAtY(top, false));
    op->SetGuideEdgeEnd(gctest::EdgeAtY(top, true));
    // The qualifier is needed: inside a fixture, plain Run would find the member of
    // ::testing::Test first.
    const Outcome r = gcrun::Run(*op);
    EXPECT_EQ(r.code, 0) << r.out;
    return ShapeOf(*LatticeOf(*r.result));
  }
  ZelGeoFactory factory;
  ZelBody* body = nullptr;
};

TEST_F(ConformalGCMultiFace, SplitFacesGiveTheLatticeOfTheWholeFaces) {
  const Shape reference = Reference();
  // A bar length of 2.5 on a side of 10 gives 4 bars and 5 nodes per direction: 5 * 5 * 5 = 125
  // nodes, and 3 directions * 4 bars * 25 lines = 300 beams.
  EXPECT_EQ(reference.nodes.size(), 125u);
  EXPECT_EQ(reference.beams.size(), 300u);
  // The last two cases pass only null edges and must still give the same lattice as the cases with
  // edges.
  const struct {
    int bottom, top;
    bool edges;
  } cases[] = {{2, 1, true}, {3, 2, true}, {2, 2, true}, {2, 1, false}, {3, 2, false}};
  for (const auto& c : cases) {
    gctest::Shape shape;
    shape.bottomStrips = c.bottom;
    shape.topStrips = c.top;
    auto op = Make(shape, 2.5, c.edges);
    // Read after Make, which has already added the input body. The run may then add exactly one
    // more, the result; a leftover helper body would make the difference larger.
    const int before = factory.GetBodyCount();
    const Outcome r = gcrun::Run(*op);
    ASSERT_EQ(r.code, 0) << c.bottom << c.top << r.out;
    EXPECT_EQ(ShapeOf(*LatticeOf(*r.result)), reference) << c.bottom << " " << c.top << " " << c.edges;
    EXPECT_EQ(factory.GetBodyCount(), before + 1);
    EXPECT_TRUE(Ext(*op).GetWarnings().empty());
  }
}

TEST_F(ConformalGCMultiFace, SupportCountFromTheUnionBoxesAndNullEntriesPassOn) {
  // With sides of 10 and a bar length of 1.0 the expected count is 10 / 1.0 = 10, checked below as
  // the first logged integer of the cylinder call.
  gctest::Shape shape{10, 10, 10, 1, 1, 2, 1};
  auto op = Make(shape, 1.0);
  Ext(*op).SetWarningMode(701);
  lattice::calllog::Enable(true);
  const Outcome r = gcrun::Run(*op);
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(Ext(*op).GetWarnings().empty());
  size_t cylinders = 0, generations = 0;
  for (const auto& e : lattice::calllog::Entries()) {
    if (e.function == "CreateGeneralyzedCylinderBetweenListOfSurfaces") {
      ++cylinders;
      EXPECT_EQ(e.ints[0], 10);
    }
    if (e.function == "CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption") {
      ++generations;
      EXPECT_EQ(e.ints[3], 1);  // linear
    }
  }
  EXPECT_EQ(cylinders, 1u);
  EXPECT_EQ(generations, 1u);

  // Three support strips, one of their start edges null.
  gctest::Shape three;
  three.bottomStrips = 3;
  auto op3 = Make(three, 2.5);
  Lists lists = ListsOf(three, true);
  // The middle one of three. The list keeps its size of 3, so the run is accepted, and the null
  // has to show up in the cylinder call instead.
  lists.supportStarts[2] = nullptr;
  Set(*op3, lists);
  // The loop below holds every cylinder entry to this run's values, so it depends on the log no
  // longer containing the entry of the first run at this point.
  lattice::calllog::Enable(true);
  const Outcome r3 = gcrun::Run(*op3);
  ASSERT_EQ(r3.code, 0) << r3.out;
  for (const auto& e : lattice::calllog::Entries())
    if (e.function == "CreateGeneralyzedCylinderBetweenListOfSurfaces") {
      EXPECT_EQ(e.ints[1], 3);
      EXPECT_EQ(e.ints[2], 3);
      EXPECT_EQ(e.ints[8], 1);  // the null start edge
    }
}

// A refusal differs from an error: code 1 with an explaining line in the output, but an empty
// error id, no result and an unchanged body count.
TEST_F(ConformalGCMultiFace, RefusalsLeaveNoErrorAndNothingBehind) {
  gctest::Shape shape;
  shape.bottomStrips = 2;
  struct Case {
    const char* what;
    std::function<void(Lists&)> change;
    const char* line;
  };
  const Case cases[] = {
      {"one face each",
       [](Lists& l) {
         // Leaves one support face and one guide face, but support sizes of 1, 0 and 2. The
         // expected line is still the one about the single-face operator, so that check has to
         // come before the size check.
         l.supports.RemovePosition(2);
         l.supportStarts.RemoveAll();
       },
       "This use case is covered by ZelCreateConformalGCLatticeTopExt, therefore call that operator instead."},
      {"support sizes 2, 2, 1", [](Lists& l) { l.supportEnds.RemovePosition(2); },
       "Inconsistent Input Support, list of Faces, StartEdges and EndEdges are inconsistent in size."},
      {"guide sizes", [](Lists& l) { l.guideStarts.Append(nullptr); },
       "Inconsistent Input Guide, list of Faces, StartEdges and EndEdges are inconsistent in size."},
      {"empty support", [](Lists& l) { l.supports.RemoveAll(); l.supportStarts.RemoveAll(); l.supportEnds.RemoveAll(); },
       "Inconsistent Input Support, list of Faces is empty."},
      {"empty guide", [](Lists& l) { l.guides.RemoveAll(); l.guideStarts.RemoveAll(); l.guideEnds.RemoveAll(); },
       "Inconsistent Input Guide, list of Faces is empty."},
  };
  // Each case gets a new operator and lists, so no change carries over to the next one. Set then
  // overwrites the valid lists that Make installed.
  for (const Case& c : cases) {
    auto op = Make(shape, 2.5);
    Lists lists = ListsOf(shape, true);
    c.change(lists);
    Set(*op, lists);
    const int before = factory.GetBodyCount();
    const Outcome r = gcrun::Run(*op);
    EXPECT_EQ(r.code, 1) << c.what;
    EXPECT_TRUE(r.id.empty()) << c.what;
    EXPECT_FALSE(op->GetResult()) << c.what;
    EXPECT_NE(r.out.find(c.line), std::string::npos) << c.what << r.out;
    EXPECT_EQ(factory.GetBodyCount(), before) << c.what;
  }
}

TEST_F(ConformalGCMultiFace, ErrorsNameTheSideAndTheGenerationIsNotRetried) {
  gctest::Shape shape;
  shape.bottomStrips = 2;
  // A null face is an error, unlike a null edge, which is passed on. The conditional yields the
  // chosen list itself, not a copy, so the assignment changes what Set receives.
  for (bool guide : {false, true}) {
    auto op = Make(shape, 2.5);
    Lists lists = ListsOf(shape, true);
    (guide ? lists.guides : lists.supports)[1] = nullptr;
    Set(*op, lists);
    const Outcome r = gcrun::Run(*op);
    EXPECT_EQ(r.id, "QxSFInFaceNotSupported_ERR_9350");
    EXPECT_EQ(r.request, std::vector<std::string>{"GCMultiFace"});
    EXPECT_EQ(r.diagnostic, std::vector<std::string>{guide ? "Guide" : "Support"});
  }
  // The copy keeps the two bottom strips. Exactness is switched off for the shape as a whole, yet
  // the diagnostic names the support alone, so the support side is reported first.
  gctest::Shape polyhedral = shape;
  polyhedral.exact = false;
  auto poly = Make(polyhedral, 2.5);
  EXPECT_EQ(gcrun::Run(*poly).diagnostic, std::vector<std::string>{"Support"});

  // Only the linear method is made to fail. A retry with another method would show up as a second
  // generation entry in the log, or as NURBS in the output; neither may appear.
  lattice::qx::SetFailingInterpolationMethodForTest(lattice::qx::GCInterpolationLINEAR);
  auto op = Make(shape, 2.5);
  lattice::calllog::Enable(true);
  const int before = factory.GetBodyCount();
  const Outcome r = gcrun::Run(*op);
  EXPECT_EQ(r.id, "QxSFIntUnableToGenerateConformalLatticeFromGCModel_ERR_9354");
  EXPECT_EQ(r.request, std::vector<std::string>{"GCMultiFace"});
  EXPECT_EQ(r.out.find("NURBS"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Failed to create Lattice from GCModel"), std::string::npos);
  // Each comparison adds 0 or 1, so the sum is the number of generation calls.
  size_t generations = 0;
  for (const auto& e : lattice::calllog::Entries())
    generations += e.function == "CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption";
  EXPECT_EQ(generations, 1u);
  EXPECT_EQ(factory.GetBodyCount(), before);
}

TEST_F(ConformalGCMultiFace, DumpsAndTheDumpOfTheLists) {
  const std::string folder = ::testing::TempDir() + "gcmfdumps";
  // Clears what an earlier run may have left, since the file names are compared as a complete set.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  setenv("CreateConformalGCMultiFaceLatticeTopExtDumpPath", folder.c_str(), 1);
  ZelNoxSetDebugAvailableForTest(1);
  ZelLatticeOperatorIds::ReloadSwitchesForTest();
  // Returns the names and empties the folder, so each call sees only the files written since the
  // previous one. The folder is created again because the next run needs somewhere to write.
  auto files = [&]() {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return names;
  };
  gctest::Shape shape;
  shape.bottomStrips = 2;
  auto op = Make(shape, 2.5);
  ASSERT_EQ(gcrun::Run(*op).code, 0);
  EXPECT_EQ(files(), (std::set<std::string>{"ZelCreateConformalGCMultiFaceLatticeTopExt_Ln239_~cavityBody.NNOX",
                                            "conformalGC_inputGeometry.NNOX", "conformalGC_initalLattice.o3p",
                                            "conformalGC_cleanLattice.o3p"}));
  Lists lists = ListsOf(shape, true);
  // Two support faces with one end edge, so the run is refused. Only the cavity body is dumped
  // then, which places that dump before the list checks and the other three after them.
  lists.supportEnds.RemovePosition(1);
  Set(*op, lists);
  EXPECT_EQ(gcrun::Run(*op).code, 1);
  EXPECT_EQ(files(), std::set<std::string>{"ZelCreateConformalGCMultiFaceLatticeTopExt_Ln239_~cavityBody.NNOX"});

  // The capture must exist before Dump writes. The operator still holds the refused lists, hence
  // two support faces but one support end edge in the counts below.
  ZelNoxOutputCapture capture(ZelNoxOutput::GetQrt());
  Ext(*op).Dump(ZelNoxOutput::GetQrt());
  const std::string text = capture.Text();
  auto count = [&](const std::string& line) {
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("  SupportFace = "), 2u);
  EXPECT_EQ(count("  SupportEdgeEnd = "), 1u);
  EXPECT_EQ(count("  GuideFace = "), 1u);
  EXPECT_LT(text.find("  SupportFace = "), text.find("  SupportEdgeStart = "));
  EXPECT_LT(text.find("  SupportEdgeEnd = "), text.find("  GuideFace = "));
  EXPECT_NE(text.find("#     ZelCreateConformalGCMultiFaceLattice         \n"), std::string::npos);
}

TEST_F(ConformalGCMultiFace, RecordsKeepTheListsAndTheirNulls) {
  using namespace body_ops;
  gctest::Shape shape;
  shape.bottomStrips = 2;
  auto op = Make(shape, 2.5);
  // Run would refuse these lists, with one face on each side and missing edges. Here they are only
  // recorded and loaded, which must keep every size as it was set.
  ZelListPtrZelFace supports, guides;
  ZelListPtrZelEdge none, guideEnds;
  ZelFace* support = gctest::FacesAtZ(*body, 0).front();
  ZelFace* guide = gctest::FacesAtZ(*body, 10).front();
  supports.Append(support);
  guides.Append(guide);
  guideEnds.Append(gctest::EdgeAtY(guide, true));
  op->SetListOfSupportFace(supports);
  op->SetListOfSupportEdgeStart(none);
  op->SetListOfSupportEdgeEnd(none);
  op->SetListOfGuideFace(guides);
  op->SetListOfGuideEdgeStart(none);
  op->SetListOfGuideEdgeEnd(guideEnds);
  supports.Append(guide);  // the operator kept its own copy
  EXPECT_EQ(Ext(*op).GetSupportFaces().Size(), 1);
  {
    // The replay has its own factory and so its own faces and edges; they are matched with the
    // originals by persistent tag, not by pointer. It is declared before the loaded operator so
    // that it is destroyed after it.
    ZelGeoFactory replayFactory;
    auto loaded = Load<ZelCreateConformalGCMultiFaceLatticeTopOper>(replayFactory, Record(factory, *op), 1,
                                                                    ZelLoadZelCreateConformalGCMultiFaceLattice);
    ASSERT_TRUE(loaded.op);
    EXPECT_TRUE(loaded.closed);
    auto& ext = Ext(*loaded.op);
    ASSERT_EQ(ext.GetSupportFaces().Size(), 1);
    ASSERT_EQ(ext.GetGuideFaces().Size(), 1);
    EXPECT_EQ(ext.GetSupportEdgeStarts().Size(), 0);
    ASSERT_EQ(ext.GetGuideEdgeEnds().Size(), 1);
    EXPECT_EQ(ext.GetSupportFaces()[1]->GetPersistentTag(), support->GetPersistentTag());
    EXPECT_EQ(ext.GetGuideFaces()[1]->GetPersistentTag(), guide->GetPersistentTag());
    EXPECT_EQ(ext.GetGuideEdgeEnds()[1]->GetPersistentTag(), gctest::EdgeAtY(guide, true)->GetPersistentTag());
  }
  // Null entries come back at their places, the others in theirs.
  Lists lists = ListsOf(shape, true);
  // The support list mixes a null with a real edge, which shows whether positions shift on
  // loading. The guide list holds nothing but a null and must return with size 1, not as an empty
  // list.
  lists.supportStarts[1] = nullptr;
  lists.guideEnds[1] = nullptr;
  Set(*op, lists);
  ZelGeoFactory replayFactory;
  auto loaded = Load<ZelCreateConformalGCMultiFaceLatticeTopOper>(replayFactory, Record(factory, *op), 1,
                                                                  ZelLoadZelCreateConformalGCMultiFaceLattice);
  ASSERT_TRUE(loaded.op);
  auto& ext = Ext(*loaded.op);
  ASSERT_EQ(ext.GetSupportEdgeStarts().Size(), 2);
  EXPECT_FALSE(ext.GetSupportEdgeStarts()[1]);
  ASSERT_TRUE(ext.GetSupportEdgeStarts()[2]);
  EXPECT_EQ(ext.GetSupportEdgeStarts()[2]->GetPersistentTag(), lists.supportStarts[2]->GetPersistentTag());
  ASSERT_TRUE(ext.GetSupportEdgeEnds()[1]);
  EXPECT_EQ(ext.GetSupportEdgeEnds()[1]->GetPersistentTag(), lists.supportEnds[1]->GetPersistentTag());
  ASSERT_EQ(ext.GetGuideEdgeEnds().Size(), 1);
  EXPECT_FALSE(ext.GetGuideEdgeEnds()[1]);
  // The replay writes the same lattice.
  const Outcome a = gcrun::Run(*op), b = gcrun::Run(*loaded.op);
  ASSERT_EQ(a.code, 0) << a.out;
  ASSERT_EQ(b.code, 0) << b.out;
  std::ostringstream ta, tb;
  lattice::StreamO3P(ta, *LatticeOf(*a.result));
  lattice::StreamO3P(tb, *LatticeOf(*b.result));
  EXPECT_EQ(ta.str(), tb.str());
}

}  // namespace
