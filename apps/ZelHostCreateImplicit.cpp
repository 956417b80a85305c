// "create-implicit": a box body whose volume gets an expression text through the
// create-implicit-body operator; "--record FILE" also writes the operator's replay record.
#include <iostream>
#include <memory>
#include <string>
#include "ZelCells.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelError.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelNoxStream.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

// Runs an operator and prints its result body with the body's implicit volume groups
// (shared with "replay"); 0 when the run succeeded.
int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator) {
  int code = 1;
  try {
    code = ioOperator.Run();
  } catch (ZelError* error) {
    std::cerr << iCommand << ": " << ZelHostDescribeError(*error) << std::endl;
    error->Flush();
    return 1;
  }
  ZelBody* result = code == 0 ? ioOperator.GetResult() : nullptr;
  if (!result) {
    std::cerr << iCommand << ": the operator failed (code " << code << "), no result" << std::endl;
    return 1;
  }
  ZelListPtrZelVolume volumes;
  result->GetVolumes(volumes);
  double enclosed = 0.0;
  for (const ZelVolume* v : volumes) enclosed += v->ComputeVolume();
  std::cout << iCommand << ": result body #" << result->GetPersistentTag() << ", " << result->GetNumberOfDomains()
            << " domain(s), volume " << enclosed << std::endl;
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(*result);
  const int groups = data ? data->GetVolumeGroupsCount() : 0;
  std::cout << iCommand << ": implicit volume groups " << groups << std::endl;
  for (int g = 0; g < groups; ++g) {
    const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
    const ZelGeoImplicitSurface* surface = group->GetImplicitSurface();
    std::cout << "  group " << g + 1 << ": volumes";
    for (int v = 1; v <= group->GetVolumeCount(); ++v) std::cout << " #" << group->GetVolume(v)->GetPersistentTag();
    std::cout << ", expression \"" << surface->GetExpression() << "\", dependencies " << surface->GetDependencyCount()
              << ", resources " << surface->GetResourceCount() << std::endl;
  }
  return 0;
}

namespace {
// Writes the operator's replay record into a record file.
int RunCreateImplicit(const ZelHostArgs& iArgs) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 20, 0, 20, 0, 20));
  ZelListPtrZelVolume volumes;
  box->GetVolumes(volumes);
  ZelTopData topData;
  std::unique_ptr<ZelCreateImplicitBodyTopOper> op(ZelCreateCreateImplicitBodyTopOper(&factory, &topData, box));
  if (!op || volumes.Size() != 1) {
    std::cerr << "create-implicit: the creator refused the body" << std::endl;
    return 1;
  }
  op->SetVolume(volumes[1]);
  op->SetExpression(ZelUnicodeString(iArgs.Get("expr")));
  std::cout << "create-implicit: input box body #" << box->GetPersistentTag() << ", volume #"
            << volumes[1]->GetPersistentTag() << " of " << volumes[1]->ComputeVolume() << std::endl;
  if (ZelHostRecordOperator("create-implicit", iArgs, *op, factory) != 0) return 1;
  return ZelHostRunAndPrint("create-implicit", *op);
}

const ZelHostCommand kCreateImplicit(
    {"create-implicit",
     "attach an expression text to the volume of a 20 mm box",
     {ZelHostOpt::Text("expr", "TEXT", "the expression text").Required().Check(ZelHostCheckExpression),
      ZelHostRecordOption()}},
    RunCreateImplicit);
}  // namespace
