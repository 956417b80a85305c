// The lattice bar-graph converter: classification of the volume's neighbourhood, the
// run's status codes and switches, the strict cut, and the geometry it hands back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "LatticeNBModel.h"
#include "NoxSharedPtr.h"
#include "ZelBody.h"
#include "ZelBuildExplicitBodyFromLatticeNB.h"
#include "ZelCells.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBodyQuery.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelQxBarGraph.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "ZelTestCapture.h"

namespace {

constexpr long kNotHandled = static_cast<long>(0x8000000AL);
constexpr double kPi = 3.14159265358979323846;

// One body of axis-aligned boxes, one volume each; boxes that touch share the cells of
// their common side (a shared face is outward for the first box only).
ZelBody* MakeBoxesBody(ZelGeoFactory& ioFactory, const std::vector<ZelMathBox>& iBoxes) {
  return ZelTopTools::CreateBoxesBody(ioFactory, iBoxes);
}

std::shared_ptr<LatticeNBModel> Bar(ZelMathPoint a, ZelMathPoint b, double r) {
  auto model = std::make_shared<LatticeNBModel>();
  model->AddNode(a.x, a.y, a.z, r);
  model->AddNode(b.x, b.y, b.z, r);
  model->AddBeam(0, 1, r, r);
  return model;
}

class LatticeConverter : public ::testing::Test {
 protected:
  void SetUp() override {
    config = new ZelSoftwareConfiguration();
    journal = new ZelNoxJournalList(config, nullptr);
    topData = ZelTopData(config, journal);
    for (const char* name :
         {"BuildExplicitFromLatticeNBDumpPath", "ForceStrictCut", "GhostFacesMode", "MaxNumberOfAllowedNeighborVolumes"})
      ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest(name, nullptr);
  }
  void TearDown() override {
    for (const char* name : {"ForceStrictCut", "GhostFacesMode", "MaxNumberOfAllowedNeighborVolumes"})
      ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest(name, nullptr);
    topData = ZelTopData();
    journal->Release();
    config->Release();
  }

  // The implicit body of iBoxes with iText on volume iVolume (1-based); the bar graphs
  // are registered as "#BG.1", "#BG.2", ...
  void Make(const std::vector<ZelMathBox>& iBoxes, int iVolume, const std::string& iText,
            std::vector<std::shared_ptr<LatticeNBModel>> iModels) {
    ZelBody* input = MakeBoxesBody(factory, iBoxes);
    ZelListPtrZelVolume volumes;
    input->GetVolumes(volumes);
    std::unique_ptr<ZelCreateImplicitBodyTopOper> op(ZelCreateCreateImplicitBodyTopOper(&factory, &topData, input));
    ASSERT_NE(op, nullptr);
    op->SetVolume(volumes[iVolume]);
    op->SetExpression(ZelUnicodeString(iText));
    for (size_t i = 0; i < iModels.size(); ++i) {
      barGraphs.push_back(nox::MakeShared<ZelQxBarGraph>(iModels[i]));
      op->SetResource(ZelUnicodeString("#BG." + std::to_string(i + 1)), barGraphs.back().get());
    }
    ZelNoxOutputCapture trace(ZelNoxOutput::GetOut());
    ASSERT_EQ(op->Run(), 0);
    body = op->GetResult();
    ZelImplicitBodyQuery query(body);
    ZelListPtrZelVolume implicitVolumes;
    ZelListPtrZelGeoImplicitSurface surfaces;
    ASSERT_EQ(query.GetAssociations(implicitVolumes, surfaces), 0);
    ASSERT_EQ(implicitVolumes.Size(), 1);
    volume = implicitVolumes[1];
    surface = surfaces[1];
  }

  std::unique_ptr<ZelBuildExplicitBodyFromLatticeNB> Converter() {
    return std::make_unique<ZelBuildExplicitBodyFromLatticeNB>(&factory, body, volume, surface, &topData);
  }

  // Runs with the console captured.
  long Run(ZelBuildExplicitBodyFromLatticeNB& ioConverter, std::string* oOut = nullptr) {
    zeltest::StdoutCapture capture;
    const long status = ioConverter.Run(nullptr);
    const std::string out = capture.Text();
    if (oOut) *oOut = out;
    return status;
  }

  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = nullptr;
  ZelNoxJournalList* journal = nullptr;
  ZelTopData topData;
  std::vector<nox::SharedPtr<ZelQxBarGraph>> barGraphs;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;
  ZelGeoImplicitSurface* surface = nullptr;
};

const ZelMathBox kUnit(0, 1, 0, 1, 0, 1);

TEST_F(LatticeConverter, StartsWithTheDocumentedParameters) {
  Make({kUnit}, 1, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
  auto converter = Converter();
  EXPECT_EQ(converter->GetResult(), nullptr);
  EXPECT_EQ(converter->_smoothingMode, ZelVRepType::NONE);
  EXPECT_EQ(converter->_smoothingAmplitude, 0.0);
  EXPECT_EQ(converter->_decimationTolerance, 0.0);
  EXPECT_EQ(converter->_nbConnectedComponents, 1u);
  EXPECT_EQ(converter->_settings.GetGhostFacesMode(), ZelImplicitBuildOperatorsSettings::GhostFacesOff);
  EXPECT_EQ(converter->_settings.GetCleanCutMode(), ZelImplicitBuildOperatorsSettings::CleanCutOff);
  EXPECT_EQ(converter->_settings.GetContactBlendMode(), ZelImplicitBuildOperatorsSettings::ContactBlendOn);
}

// 0 trimmed (shared faces only), 1 unioned with stitching (shared and open faces),
// 2 plain (no shared face), 3 no toolkit.
TEST_F(LatticeConverter, ClassifiesTheNeighbourhoodOfTheVolume) {
  struct Case {
    const char* what;
    std::vector<ZelMathBox> boxes;
    int volume;
    int expected;
  };
  std::vector<ZelMathBox> block;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) block.emplace_back(i, i + 1, j, j + 1, k, k + 1);
  const Case cases[] = {
      {"alone", {kUnit}, 1, 2},
      {"apart from another", {kUnit, ZelMathBox(3, 4, 0, 1, 0, 1)}, 1, 2},
      {"beside another", {kUnit, ZelMathBox(1, 2, 0, 1, 0, 1)}, 1, 1},
      {"second beside the first", {kUnit, ZelMathBox(1, 2, 0, 1, 0, 1)}, 2, 1},
      {"enclosed", block, 14, 0},
  };
  for (const Case& c : cases) {
    Make(c.boxes, c.volume, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
    EXPECT_EQ(Converter()->ClassifyVolumeNeighborhood(), c.expected) << c.what;
  }
  ZelBuildExplicitBodyFromLatticeNB orphan(&factory, nullptr, volume, surface, &topData);
  EXPECT_EQ(orphan.ClassifyVolumeNeighborhood(), 3);
}

TEST_F(LatticeConverter, ReturnsOneWithoutABarGraphOrWithSeveral) {
  struct Case {
    const char* text;
    int models;
  };
  const Case cases[] = {{"f1 ", 0}, {"U #BG.1 #BG.2 ", 2}};
  for (const Case& c : cases) {
    std::vector<std::shared_ptr<LatticeNBModel>> models;
    for (int i = 0; i < c.models; ++i) models.push_back(Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1));
    Make({kUnit}, 1, c.text, models);
    auto converter = Converter();
    std::string out;
    EXPECT_EQ(Run(*converter, &out), 1) << c.text;
    EXPECT_EQ(converter->GetResult(), nullptr);
    EXPECT_NE(out.find("\"Several bar graph or no bar graph not supported yet.\" == \"TODO\" not satisfied."),
              std::string::npos)
        << out;
  }
}

TEST_F(LatticeConverter, ConvertsALoneVolumeIntoTheLatticeBody) {
  Make({ZelMathBox(0, 12, -2, 2, -2, 2)}, 1, "#BG.1 ", {Bar({1, 0, 0}, {11, 0, 0}, 1.0)});
  const int before = factory.GetBodyCount();
  auto converter = Converter();
  std::string out;
  const long status = Run(*converter, &out);
  ASSERT_EQ(status, 0) << out;
  ZelBody* result = converter->GetResult();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(factory.GetBodyCount(), before + 1);
  ZelListPtrZelVolume made;
  result->GetVolumes(made);
  ASSERT_EQ(made.Size(), 1);
  EXPECT_TRUE(made[1]->IsClosed());
  const double exact = kPi * 10.0 + 4.0 / 3.0 * kPi;
  EXPECT_NEAR(made[1]->ComputeVolume(), exact, 0.01 * exact);
}

// The creation follows the classification: a lone volume gets the lattice as it is, a
// volume with neighbours gets it trimmed to itself.
TEST_F(LatticeConverter, BuildsByTheNeighbourhood) {
  std::vector<ZelMathBox> block;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) block.emplace_back(i, i + 1, j, j + 1, k, k + 1);
  struct Case {
    const char* what;
    std::vector<ZelMathBox> boxes;
    int volume;
    double lowX, highX;  // extent of the result along the bar
  };
  const Case cases[] = {
      {"alone: plain", {kUnit}, 1, -0.5 - 0.2, 2.5 + 0.2},
      // United with its neighbour: the bar reaches through it, flush with the open faces.
      {"beside another: unioned with stitching", {kUnit, ZelMathBox(1, 2, 0, 1, 0, 1)}, 1, 0.0, 2.0},
      {"enclosed: trimmed", block, 14, 1.0, 2.0},
  };
  for (const Case& c : cases) {
    const double y = c.volume == 14 ? 1.5 : 0.5;
    Make(c.boxes, c.volume, "#BG.1 ", {Bar({-0.5, y, y}, {2.5, y, y}, 0.2)});
    auto converter = Converter();
    std::string out;
    ASSERT_EQ(Run(*converter, &out), 0) << c.what << out;
    ASSERT_NE(converter->GetResult(), nullptr) << c.what;
    // The other volumes stand as the very cells or, where the lattice reaches into them,
    // as new cells that the journal gives as their images; the lattice replaces its own.
    ZelListPtrZelVolume made, before;
    converter->GetResult()->GetVolumes(made);
    body->GetVolumes(before);
    std::vector<ZelVolume*> standing;
    for (ZelVolume* v : before)
      if (v != volume) journal->AppendVolumesStandingFor(v, standing);
    const std::set<ZelVolume*> others(standing.begin(), standing.end());
    EXPECT_EQ(others.size(), c.boxes.size() - 1) << c.what;
    EXPECT_EQ(made.Size(), static_cast<int>(c.boxes.size())) << c.what;
    ZelVolume* lattice = nullptr;
    for (ZelVolume* v : made)
      if (v == volume) {
        ADD_FAILURE() << c.what << ": the lattice volume is still there";
      } else if (!others.count(v)) {
        EXPECT_EQ(lattice, nullptr) << c.what;
        lattice = v;
      }
    ASSERT_NE(lattice, nullptr) << c.what;
    const ZelMathBox box = lattice->GetBoundingBox();
    EXPECT_NEAR(box.Low().x, c.lowX, 0.01) << c.what;
    EXPECT_NEAR(box.High().x, c.highX, 0.01) << c.what;
  }
}

// With a dump folder the model and the result are written there, named after the
// dump's source line and expression.
TEST_F(LatticeConverter, DumpsTheModelAndTheResultIntoTheDumpFolder) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("lattice_nb_dumps_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("BuildExplicitFromLatticeNBDumpPath", folder.c_str());
  Make({kUnit}, 1, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
  auto converter = Converter();
  const long status = Run(*converter);
  ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("BuildExplicitFromLatticeNBDumpPath", nullptr);
  ASSERT_EQ(status, 0);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 2u);
  const std::string prefix = "ZelBuildExplicitBodyFromLatticeNB_Ln";
  auto has = [&](const std::string& iEnd) {
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return n.rfind(prefix, 0) == 0 && n.size() > iEnd.size() && n.compare(n.size() - iEnd.size(), iEnd.size(), iEnd) == 0;
    });
  };
  EXPECT_TRUE(has("__result.NNOX")) << names[0] << " " << names[1];
  EXPECT_TRUE(has("_latticeNBModelReadBack.get().o3p")) << names[0] << " " << names[1];
  fs::remove_all(folder);
}

// A failing lattice creation (here: the lattice misses the enclosed volume, so the
// trimmed creation has nothing to build) is "not handled": the caller redoes the volume.
TEST_F(LatticeConverter, AFailedLatticeCreationIsNotHandled) {
  std::vector<ZelMathBox> block;
  for (int k = 0; k < 3; ++k)
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) block.emplace_back(i, i + 1, j, j + 1, k, k + 1);
  Make(block, 14, "#BG.1 ", {Bar({10, 10, 10}, {11, 10, 10}, 0.1)});
  const int before = factory.GetBodyCount();
  auto converter = Converter();
  EXPECT_EQ(Run(*converter), kNotHandled);
  EXPECT_EQ(converter->GetResult(), nullptr);
  EXPECT_EQ(factory.GetBodyCount(), before);
  // An interruption through the caller's progress bar is a failure of the library too.
  Make({kUnit}, 1, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
  const int count = factory.GetBodyCount();
  ZelNoxProgressBar bar;
  bar.RefuseFromCallForTest(1);
  auto interrupted = Converter();
  zeltest::StdoutCapture capture;
  EXPECT_EQ(interrupted->Run(&bar), kNotHandled);
  capture.Text();
  EXPECT_EQ(interrupted->GetResult(), nullptr);
  EXPECT_EQ(factory.GetBodyCount(), count);
}

TEST_F(LatticeConverter, StrictCutWithoutGhostFacesIsNotHandledBeforeAnythingElse) {
  Make({kUnit}, 1, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
  auto converter = Converter();
  converter->_settings.SetCleanCutMode(ZelImplicitBuildOperatorsSettings::CleanCutOn);
  std::string out;
  EXPECT_EQ(Run(*converter, &out), kNotHandled);
  EXPECT_EQ(out, "");
  // The ghost-faces switch is read first: "1" lets the strict cut go on.
  ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("GhostFacesMode", "1");
  auto again = Converter();
  again->_settings.SetCleanCutMode(ZelImplicitBuildOperatorsSettings::CleanCutOn);
  Run(*again, &out);
  EXPECT_EQ(again->_settings.GetGhostFacesMode(), ZelImplicitBuildOperatorsSettings::GhostFacesOn);
  // Any other value gives 0.
  ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("GhostFacesMode", "7");
  auto off = Converter();
  off->_settings.SetGhostFacesMode(ZelImplicitBuildOperatorsSettings::GhostFacesOn);
  off->_settings.SetCleanCutMode(ZelImplicitBuildOperatorsSettings::CleanCutOn);
  EXPECT_EQ(Run(*off), kNotHandled);
}

// "ForceStrictCut" applies after the refusal check: "1" with both modes 0 goes on and
// relimits; "0" turns the strict cut off; "1" also turns the contact blend off.
TEST_F(LatticeConverter, ForceStrictCutChangesTheModesAfterTheCheck) {
  Make({ZelMathBox(0, 6, -1, 1, -1, 1)}, 1, "#BG.1 ", {Bar({-2, 0, 0}, {8, 0, 0}, 0.5)});
  const int before = factory.GetBodyCount();
  const int reports = journal->GetReportCount();
  ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("ForceStrictCut", "1");
  auto converter = Converter();
  std::string out;
  const long status = Run(*converter, &out);
  EXPECT_EQ(converter->_settings.GetCleanCutMode(), ZelImplicitBuildOperatorsSettings::CleanCutOn);
  EXPECT_EQ(converter->_settings.GetContactBlendMode(), ZelImplicitBuildOperatorsSettings::ContactBlendOff);
  ASSERT_EQ(status, 0) << out;
  ZelBody* result = converter->GetResult();
  ASSERT_NE(result, nullptr);
  // The bar, cut by the box: a cylinder of radius 0.5 and length 6.
  ZelListPtrZelVolume made;
  result->GetVolumes(made);
  double v = 0.0;
  for (ZelVolume* m : made) v += m->ComputeVolume();
  EXPECT_NEAR(v, kPi * 0.25 * 6.0, 0.015 * kPi * 0.25 * 6.0);
  const ZelMathBox box = result->GetBoundingBox();
  EXPECT_GE(box.Low().x, -1e-6);
  EXPECT_LE(box.High().x, 6.0 + 1e-6);
  // The uncut lattice body and the cutting body do not stay behind; the cut is in the
  // run's journal.
  EXPECT_EQ(factory.GetBodyCount(), before + 1);
  EXPECT_TRUE(factory.Holds(result));
  EXPECT_GT(journal->GetReportCount(), reports);
}

TEST_F(LatticeConverter, ForceStrictCutZeroTurnsTheCutOff) {
  Make({kUnit}, 1, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
  ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("ForceStrictCut", "0");
  auto converter = Converter();
  converter->_settings.SetGhostFacesMode(ZelImplicitBuildOperatorsSettings::GhostFacesOn);
  converter->_settings.SetCleanCutMode(ZelImplicitBuildOperatorsSettings::CleanCutOn);
  std::string out;
  Run(*converter, &out);
  EXPECT_EQ(converter->_settings.GetCleanCutMode(), ZelImplicitBuildOperatorsSettings::CleanCutOff);
  EXPECT_EQ(out.find("cutOper"), std::string::npos) << out;
}

// Neighbour volumes carry distinct tags, so any positive value of the switch rejects a
// volume between two others; unset or not positive, no tag is compared.
TEST_F(LatticeConverter, NeighbourTagCheckRejectsTwoNeighbours) {
  const std::vector<ZelMathBox> row{kUnit, ZelMathBox(1, 2, 0, 1, 0, 1), ZelMathBox(2, 3, 0, 1, 0, 1)};
  for (const char* value : {"1", "5"}) {
    Make(row, 2, "#BG.1 ", {Bar({1.2, 0.5, 0.5}, {1.8, 0.5, 0.5}, 0.1)});
    ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("MaxNumberOfAllowedNeighborVolumes", value);
    auto converter = Converter();
    std::string id;
    try {
      Run(*converter);
    } catch (ZelError* error) {
      id = error->GetId();
      EXPECT_EQ(error->GetCatalogue(), "QxScalarFieldsOperators");
      error->Flush();
    }
    EXPECT_EQ(id, "CONCAT_ERROR_ID(9316)") << value;
  }
  for (const char* value : {"0", "-3"}) {
    Make(row, 2, "#BG.1 ", {Bar({1.2, 0.5, 0.5}, {1.8, 0.5, 0.5}, 0.1)});
    ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("MaxNumberOfAllowedNeighborVolumes", value);
    auto converter = Converter();
    EXPECT_NO_THROW(Run(*converter)) << value;
  }
  // One neighbour only: the check passes.
  Make({kUnit, ZelMathBox(1, 2, 0, 1, 0, 1)}, 1, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
  ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest("MaxNumberOfAllowedNeighborVolumes", "1");
  auto converter = Converter();
  EXPECT_NO_THROW(Run(*converter));
}

TEST_F(LatticeConverter, MissingInputsFailWithALine) {
  Make({kUnit}, 1, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
  ZelTopData bare;
  ZelBuildExplicitBodyFromLatticeNB noConfig(&factory, body, volume, surface, &bare);
  std::string out;
  EXPECT_EQ(Run(noConfig, &out), static_cast<long>(static_cast<int32_t>(0x80004005u)));
  EXPECT_NE(out.find("Error in Run at ZelBuildExplicitBodyFromLatticeNB:"), std::string::npos) << out;
  EXPECT_NE(out.find("swConfig is nullptr"), std::string::npos) << out;
  ZelBuildExplicitBodyFromLatticeNB noSurface(&factory, body, volume, nullptr, &topData);
  EXPECT_EQ(Run(noSurface, &out), static_cast<long>(static_cast<int32_t>(0x80004005u)));
  EXPECT_NE(out.find("expressionQuery.get() is nullptr"), std::string::npos) << out;
  // A bar graph without a model resolves to no bar graph: nothing converted.
  Make({kUnit}, 1, "#BG.1 ", {nullptr});
  auto empty = Converter();
  EXPECT_EQ(Run(*empty, &out), 1);
  EXPECT_EQ(empty->GetResult(), nullptr);
}

TEST_F(LatticeConverter, CutByCavityRefusesMissingBodies) {
  Make({kUnit}, 1, "#BG.1 ", {Bar({0.2, 0.5, 0.5}, {0.8, 0.5, 0.5}, 0.1)});
  auto converter = Converter();
  ZelBody* out = body;
  zeltest::StdoutCapture capture;
  EXPECT_EQ(converter->CutByCavity(nullptr, body, out), static_cast<long>(static_cast<int32_t>(0x80070057u)));
  EXPECT_EQ(out, nullptr);
  out = body;
  EXPECT_EQ(converter->CutByCavity(body, nullptr, out), static_cast<long>(static_cast<int32_t>(0x8000FFFFu)));
  EXPECT_EQ(out, nullptr);
  ZelTopData noJournal(config, nullptr);
  ZelBuildExplicitBodyFromLatticeNB bare(&factory, body, volume, surface, &noJournal);
  out = body;
  EXPECT_EQ(bare.CutByCavity(body, body, out), static_cast<long>(static_cast<int32_t>(0x8000FFFFu)));
  EXPECT_EQ(out, nullptr);
  const std::string text = capture.Text();
  EXPECT_NE(text.find("bodyToCut is nullptr"), std::string::npos) << text;
  EXPECT_NE(text.find("cuttingBody is nullptr"), std::string::npos) << text;
  EXPECT_NE(text.find("topDataJournal is nullptr"), std::string::npos) << text;
}

}  // namespace
