// The scalar evaluator describes the field that the converter meshes: in every mode its
// full text is the converter's, and its graph gives the converter's rendered values at
// the converter's grid points.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../BodyOperators/BodyOperatorsSupport.h"
#include "LatticeHelpers.h"
#include "NoxSharedPtr.h"
#include "QxScalarFieldsContext.h"
#include "PolyBodyHelpers.h"
#include "ScalarGridFloatVec.h"
#include "ZelBuildExplicitBodyFromImplicitExpressionVRep.h"
#include "ZelComputeScalarsAtPointsFromImplicitExpressionVRep.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelNoxLevels.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopData.h"
#include "ZelTestCapture.h"

namespace {

// Takes the converter and the evaluator through the same stages for one volume, in each of the
// twelve mode combinations, and compares the results. BuildGraph is a template so that both
// classes run identical calls in identical order, and it returns the text, the graph and the face
// flag. The texts must be equal; then the converter renders its own graph on its grid, and the
// evaluator's graph is computed at a subset of those grid points. RenderGrid relies on the box and
// grid that BuildGraph set up in the same converter.
struct Modes {
  int ghost, cleanCut, contactBlend;
};

// Partition, box, full text and graph of one set of stages; the text and the graph out.
template <class Stages>
void BuildGraph(Stages& ioStages, const Modes& iModes, std::string& oText, std::shared_ptr<SF::SFDagNode>& oDag,
                bool& oFaces) {
  // Level and modes are set before the first stage runs, since they shape what the stages build;
  // contact-blend mode 2, for instance, leaves the face groups out of the text.
  ioStages.SetRequestedAccuracyLevel(SF::ZelQxSFDiscretizationAccuracyLevel0);
  ioStages.GetSettings().SetGhostFacesMode(iModes.ghost);
  ioStages.GetSettings().SetCleanCutMode(iModes.cleanCut);
  ioStages.GetSettings().SetContactBlendMode(
      static_cast<ZelImplicitBuildOperatorsSettings::ContactBlendMode>(iModes.contactBlend));
  // The partition stage fills these three bodies. They are kept until the text and graph are done
  // and then cleared in reverse order. The checks in this function are non-fatal so that a failed
  // stage still reaches that cleanup.
  ZelBody *cavity = nullptr, *neighbours = nullptr, *disconnected = nullptr;
  zeltest::StdoutCapture capture;
  EXPECT_GE(ioStages.BuildVolumePartitionGeometryStructures(cavity, neighbours, disconnected), 0);
  ZelMathBox box;
  // L and surfaceDag carry results from stage to stage: InitBoxAndGrid sets both, the text stage
  // takes L, and the graph stage takes surfaceDag together with the box.
  double L = 0.0;
  std::shared_ptr<SF::SFDagNode> surfaceDag;
  EXPECT_GE(ioStages.InitBoxAndGrid(box, L, surfaceDag), 0);
  EXPECT_GE(ioStages.BuildFullDAGExpression(oText, L), 0);
  try {
    EXPECT_GE(ioStages.BuildDAGWithReferences(nullptr, oText, surfaceDag, box, oDag), 0);
  } catch (ZelError* error) {
    // Errors are thrown as pointers. The failure is recorded and the function goes on; if the
    // graph stayed null, the caller's check on both graphs stops the test.
    ADD_FAILURE() << "graph stage threw " << error->GetId() << " on " << oText;
    error->Flush();
  }
  oFaces = ioStages.HasFaceListStructures();
  capture.Text();
  clear(&disconnected);
  clear(&neighbours);
  clear(&cavity);
}

TEST(EvaluatorMatchesConverter, SameTextAndValuesAtTheGridPointsInEveryMode) {
  ZelGeoFactory factory;
  ZelSoftwareConfiguration* config = new ZelSoftwareConfiguration(ZelNoxCreatorRequestedLevel);
  {
    // The inner block makes the top data go out of scope before config is released below.
    ZelTopData topData(config, nullptr);
    // Two boxes sharing a face: the first has one stitching face and five open faces.
    ZelBody* body = body_ops::MakeBoxesBody(factory, {ZelMathBox(0, 2, 0, 2, 0, 2), ZelMathBox(2, 4, 0, 2, 0, 2)});
    ZelVolume* volume = body_ops::VolumeOf(*body, 1);
    // A sphere of radius 0.7 about (1.2, 1, 1), negative inside. It spans x from 0.5 to 1.9, so it
    // lies wholly within the first box and ends 0.1 short of the shared face at x = 2.
    auto surface = nox::MakeShared<ZelGeoImplicitSurface>(
        factory, volume, ZelUnicodeString("- r + + q - X f1.2 q - Y f1 q - Z f1 f0.7 "), 0.0);
    const QxScalarFieldsContext context(ZelNoxCreatorRequestedLevel);
    for (int ghost : {0, 1})
      for (int cleanCut : {0, 1})
        for (int contactBlend : {0, 1, 2}) {
          const Modes modes{ghost, cleanCut, contactBlend};
          SCOPED_TRACE(testing::Message() << "ghost " << ghost << " clean cut " << cleanCut << " contact blend "
                                          << contactBlend);
          ZelBuildExplicitBodyFromImplicitExpressionVRep converter(&factory, body, volume, surface.get(), &topData,
                                                                   context);
          ZelComputeScalarsAtPointsFromImplicitExpressionVRep evaluator(&factory, body, volume, surface.get(),
                                                                         &topData, context);
          std::string converterText, evaluatorText;
          std::shared_ptr<SF::SFDagNode> converterDag, evaluatorDag;
          bool converterFaces = false, evaluatorFaces = false;
          BuildGraph(converter, modes, converterText, converterDag, converterFaces);
          BuildGraph(evaluator, modes, evaluatorText, evaluatorDag, evaluatorFaces);
          // Without this check two empty texts would count as equal.
          ASSERT_FALSE(converterText.empty());
          EXPECT_EQ(evaluatorText, converterText);
          ASSERT_TRUE(converterDag && evaluatorDag);
          // Without face trees (contact-blend mode 2) the text names no face group.
          if (contactBlend == 2) {
            EXPECT_EQ(converterText.find("#BPH.StitchingFaces"), std::string::npos) << converterText;
            EXPECT_EQ(converterText.find("#BPH.OpenFaces"), std::string::npos) << converterText;
          }
          zeltest::StdoutCapture capture;
          // Starts negative so that a thrown error, which skips the assignment, fails the check
          // below and prints the captured console text.
          long rendered = -1;
          try {
            rendered = converter.RenderGrid(converterDag, converterFaces);
          } catch (ZelError* error) {
            error->Flush();
          }
          const std::string console = capture.Text();
          ASSERT_GE(rendered, 0) << console;
          // The cast gives null for another kind of grid. The pointer is borrowed from the
          // converter, which lives until the end of this pass.
          const auto* grid = dynamic_cast<const SF::ScalarGridFloatVec*>(converter.GetScalarGrid().get());
          ASSERT_TRUE(grid && grid->HasValues());
          // Every other grid point, evaluated at once as the scalar stage does.
          std::vector<double> points, expected;
          // A stride of 2 on each axis keeps about one point in eight: 5 points per axis give
          // indices 0, 2 and 4, so 27 of 125. Value n belongs to the coordinates at 3n, 3n + 1 and
          // 3n + 2.
          for (int k = 0; k < grid->GetNz(); k += 2)
            for (int j = 0; j < grid->GetNy(); j += 2)
              for (int i = 0; i < grid->GetNx(); i += 2) {
                const ZelMathPoint p = grid->GetPoint(i, j, k);
                points.insert(points.end(), {p.x, p.y, p.z});
                expected.push_back(grid->Values()[grid->Index(i, j, k)]);
              }
          // The huge start value makes an entry that was never written fail the comparison instead
          // of matching by chance.
          std::vector<double> values(expected.size(), 1.0e300);
          const int compared = static_cast<int>(values.size());
          // The output size is passed in bytes, 8 per double, while the point count is passed as a
          // number of points: 200 points go with 1600 bytes.
          ASSERT_EQ(SF::PolyBodyHelpers::ComputeScalarsFromDAG(config, factory.GetTolerance(), SF::ScalarGrid(),
                                                               QxScalarFieldsContext(context), evaluatorDag, compared,
                                                               points.data(), values.size() * 8, values.data()),
                    0);
          // The tolerance is absolute up to magnitude 1 and relative above it: an expected 0.2
          // allows 1e-6, an expected 50 allows 5e-5.
          for (size_t n = 0; n < values.size(); ++n)
            ASSERT_NEAR(values[n], expected[n], 1e-6 * std::max(1.0, std::abs(expected[n])))
                << points[3 * n] << " " << points[3 * n + 1] << " " << points[3 * n + 2];
          // Guards against a tiny grid, for which the loop above would pass having compared almost
          // nothing.
          EXPECT_GT(compared, 100);
        }
  }
  config->Release();
}

}  // namespace
