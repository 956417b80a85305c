// "explicit" with a given field: a body of NX x NY x NZ boxes of one size (touching
// boxes share their faces), an expression text on one box (--expr, --at I,J,K) and a
// lattice read from an ".o3p" file on another (--lattice, --lattice-at I,J,K), made
// explicit with the converter settings given; every volume of the result is printed.
// "--record FILE" writes the operator's replay record ("zelhost replay FILE").
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LatticeNBModel.h"
#include "NoxSharedPtr.h"
#include "ZelBuildExplicitPolyBodyTopOper.h"
#include "ZelCells.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelGeoFactory.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelNoxOutput.h"
#include "ZelQxBarGraph.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator);

namespace {

constexpr const char* kName = "explicit";

// The 1-based index of the box "I,J,K" of iOption (default the centre box); false when
// an index is not a whole number within the counts.
bool BoxIndex(const ZelHostArgs& iArgs, const char* iOption, const std::vector<int>& iCounts, int& oIndex) {
  std::vector<double> at{static_cast<double>((iCounts[0] + 1) / 2), static_cast<double>((iCounts[1] + 1) / 2),
                         static_cast<double>((iCounts[2] + 1) / 2)};
  if (iArgs.Has(iOption)) at = iArgs.Numbers(iOption);
  int ijk[3];
  for (size_t a = 0; a < 3; ++a) {
    if (at[a] != static_cast<int>(at[a]) || at[a] < 1 || at[a] > iCounts[a]) return false;
    ijk[a] = static_cast<int>(at[a]) - 1;
  }
  oIndex = (ijk[2] * iCounts[1] + ijk[1]) * iCounts[0] + ijk[0] + 1;
  return true;
}

// The body with iText set on its volume iIndex (1-based); "#BG.1 " names iBarGraph.
ZelBody* Attach(ZelGeoFactory& ioFactory, ZelBody* iBody, int iIndex, const std::string& iText,
                ZelQxBarGraph* iBarGraph) {
  ZelListPtrZelVolume volumes;
  iBody->GetVolumes(volumes);
  ZelTopData topData;
  std::unique_ptr<ZelCreateImplicitBodyTopOper> op(ZelCreateCreateImplicitBodyTopOper(&ioFactory, &topData, iBody));
  if (!op || iIndex < 1 || iIndex > volumes.Size()) {
    std::cerr << kName << ": the create-implicit-body creator refused the body" << std::endl;
    return nullptr;
  }
  op->SetVolume(volumes[iIndex]);
  op->SetExpression(ZelUnicodeString(iText));
  if (iBarGraph) op->SetResource(ZelUnicodeString("#BG.1"), iBarGraph);
  ZelNoxOutputCapture quiet(ZelNoxOutput::GetOut());
  if (op->Run() != 0 || !op->GetResult()) {
    std::cerr << kName << ": the field could not be set on box " << iIndex << std::endl;
    return nullptr;
  }
  return op->GetResult();
}

int RunExplicitBodies(const ZelHostArgs& iArgs) {
  const std::vector<double> box = iArgs.Numbers("box");
  std::vector<int> n;
  for (double c : iArgs.Numbers("boxes"))
    if (c == static_cast<int>(c)) n.push_back(static_cast<int>(c));
  if (n.size() != 3) {
    std::cerr << kName << ": --boxes NX,NY,NZ takes whole numbers from 1 to 16" << std::endl;
    return 2;
  }
  const bool hasExpr = iArgs.Has("expr"), hasLattice = iArgs.Has("lattice");
  int exprAt = 0, latticeAt = 0;
  if ((hasExpr && !BoxIndex(iArgs, "at", n, exprAt)) || (hasLattice && !BoxIndex(iArgs, "lattice-at", n, latticeAt))) {
    std::cerr << kName << ": --at and --lattice-at take I,J,K box indices from 1 to the counts" << std::endl;
    return 2;
  }
  if (hasExpr && hasLattice && exprAt == latticeAt) {
    std::cerr << kName << ": the expression and the lattice need two different boxes" << std::endl;
    return 2;
  }
  nox::SharedPtr<ZelQxBarGraph> barGraph;
  if (hasLattice) {
    auto model = std::make_shared<LatticeNBModel>();
    std::ifstream in(iArgs.Get("lattice"));
    if (!in || !lattice::ReadO3P(in, *model)) {
      std::cerr << kName << ": " << iArgs.Get("lattice") << " is not a readable .o3p lattice" << std::endl;
      return 2;
    }
    barGraph = nox::MakeShared<ZelQxBarGraph>(model);
  }

  ZelGeoFactory factory;
  std::vector<ZelMathBox> boxes;
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i)
        boxes.emplace_back(i * box[0], (i + 1) * box[0], j * box[1], (j + 1) * box[1], k * box[2], (k + 1) * box[2]);
  ZelBody* body = ZelTopTools::CreateBoxesBody(factory, boxes);
  if (body && hasLattice) body = Attach(factory, body, latticeAt, "#BG.1 ", barGraph.get());
  if (body && hasExpr) body = Attach(factory, body, exprAt, iArgs.Get("expr"), nullptr);
  if (!body) return 1;

  ZelTopData topData;
  std::unique_ptr<ZelBuildExplicitPolyBodyTopOper> op(ZelCreateBuildExplicitPolyBodyTopOper(&factory, &topData, body));
  if (!op) {
    std::cerr << kName << ": the explicit-poly-body creator refused the body" << std::endl;
    return 1;
  }
  op->SetGhostFacesMode(static_cast<int>(iArgs.Integer("ghost-faces")));
  op->SetCleanCutMode(static_cast<int>(iArgs.Integer("clean-cut")));
  op->SetContactBlendMode(static_cast<int>(iArgs.Integer("contact-blend")));
  op->SetNbConnectedComponents(static_cast<int>(iArgs.Integer("components")));
  if (ZelHostRecordOperator(kName, iArgs, *op, factory) != 0) return 1;
  const int code = ZelHostRunAndPrint(kName, *op);
  if (code != 0) return code;
  ZelListPtrZelVolume volumes;
  op->GetResult()->GetVolumes(volumes);
  for (int v = 1; v <= volumes.Size(); ++v) {
    const ZelMathBox b = volumes[v]->GetBoundingBox();
    std::cout << kName << ": volume " << v << " of " << volumes.Size() << ": " << volumes[v]->ComputeVolume()
              << (volumes[v]->IsClosed() ? ", closed" : ", NOT closed") << ", box (" << b.Low().x << ", " << b.Low().y
              << ", " << b.Low().z << ") - (" << b.High().x << ", " << b.High().y << ", " << b.High().z << ")"
              << std::endl;
  }
  std::cout << kName << ": converted at voxel " << op->GetDiscretizationStep() << ", accuracy level "
            << static_cast<int>(op->GetDiscretizationAccuracyStatus()) << std::endl;
  return 0;
}

}  // namespace

// Taken by "explicit" when a field or several boxes are given.
bool ZelHostExplicitWantsBodies(const ZelHostArgs& iArgs) {
  return iArgs.Has("expr") || iArgs.Has("lattice") || iArgs.Has("boxes");
}
int ZelHostRunExplicitBodies(const ZelHostArgs& iArgs) { return RunExplicitBodies(iArgs); }

// The options of the field path of "explicit".
std::vector<ZelHostOption> ZelHostExplicitBodiesOptions() {
  return {ZelHostOpt::Text("expr", "TEXT", "an expression text on one box (instead of the TPMS infill)")
              .Check(ZelHostCheckExpression),
          ZelHostOpt::Numbers("boxes", 3, "NX,NY,NZ", "a body of NX x NY x NZ touching boxes of --box", "1,1,1")
              .AtLeast(1)
              .AtMost(16),
          ZelHostOpt::Numbers("at", 3, "I,J,K", "the box of --expr (from 1; default the centre box)").Needs("expr"),
          ZelHostOpt::Input("lattice", "an .o3p lattice on one box"),
          ZelHostOpt::Numbers("lattice-at", 3, "I,J,K", "the box of --lattice (default the centre box)")
              .Needs("lattice"),
          ZelHostOpt::Integer("ghost-faces", "0|1", "the converter's ghost-faces mode", "0").AtLeast(0).AtMost(1),
          ZelHostOpt::Integer("clean-cut", "0|1", "the converter's clean-cut mode", "0").AtLeast(0).AtMost(1),
          ZelHostOpt::Integer("contact-blend", "0|1|2", "the converter's contact-blend mode", "1").AtLeast(0).AtMost(2),
          ZelHostOpt::Integer("components", "N", "connected components kept (0: those meeting the volume)", "1")
              .AtLeast(0)
              .AtMost(1000),
          ZelHostRecordOption()};
}
