// "replay": rebuilds an operator from a record file in a fresh factory and runs it.
// The library's replay stream factory is reached as the host's object model reaches it:
// the library's registration entries are called, then the dictionary instantiates the
// factory's late type and gives its ZelINoxStreamFactory interface.
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include "ZelComputeScalarsAtPointsOper.h"
#include "ZelDynImplicitMassProperties3DOper.h"
#include "ZelExtract2DSkeletonTopOper.h"
#include "ZelExtNoxReplay.h"
#include "ZelFillDictionary.h"
#include "ZelGeoFactory.h"
#include "ZelHostCommands.h"
#include "ZelHostReplayLoaders.h"
#include "ZelHostSupport.h"
#include "ZelINoxStreamFactory.h"
#include "ZelNoxStream.h"
#include "ZelObjectModelModules.h"
#include "ZelQxScalarFieldsOperatorsModule.h"

int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator);
// Runs a scalars-at-points operator and prints its values (apps/ZelHostScalars.cpp).
int ZelHostRunScalarsAndPrint(const char* iCommand, ZelComputeScalarsAtPointsOper& ioOperator);
int ZelHostRunMassAndPrint(const char* iCommand, ZelDynImplicitMassProperties3DOper& ioOperator);
// Runs a skeleton operator and prints its summary line (apps/ZelHostSkeleton.cpp).
int ZelHostRunSkeletonAndPrint(const char* iCommand, ZelExtract2DSkeletonTopOper& ioOperator, ZelHostOutput* ioObj);

namespace {
struct Releaser {
  void operator()(ZelBaseUnknown* iObject) const { iObject->Release(); }
};

// The library's stream factory through the object model; null when it cannot be found.
std::unique_ptr<ZelINoxStreamFactory, Releaser> FindStreamFactory() {
  if (ZelObjectModelModules::RunRegistrationEntries(ZelQxScalarFieldsOperatorsModule::GetLibraryName()) < 0)
    return nullptr;
  void* object = nullptr;
  if (ZelFillDictionary::InstantiateLateType("ZelImplicitTopOpFactory", &object) < 0 || !object) return nullptr;
  std::unique_ptr<ZelBaseUnknown, Releaser> instance(static_cast<ZelBaseUnknown*>(object));
  return std::unique_ptr<ZelINoxStreamFactory, Releaser>(ZelQueryInterface<ZelINoxStreamFactory>(instance.get()));
}

int RunReplay(const ZelHostArgs& iArgs) {
  ZelGeoFactory factory;
  ZelNoxStream stream(&factory);
  if (stream.LoadFromFile(iArgs.positional[0]) < 0) {
    std::cerr << "replay: " << iArgs.positional[0] << " is not a readable record" << std::endl;
    return 1;
  }
  const auto streamFactory = FindStreamFactory();
  if (!streamFactory) {
    std::cerr << "replay: the library's replay stream factory is not registered" << std::endl;
    return 1;
  }
  ZelNoxReplayFrame frame;
  if (streamFactory->ReadOperator(stream, frame) < 0) {
    std::cerr << "replay: no operator record" << std::endl;
    return 1;
  }
  if (frame.operatorId.str() == "ZelComputeScalarsAtPoints") {
    // A geometric operator: its values are printed in place of a result body.
    std::cout << "replay: " << frame.operatorId << " record version " << frame.version << " of " << frame.library
              << std::endl;
    std::unique_ptr<ZelComputeScalarsAtPointsOper> op(ZelLoadZelComputeScalarsAtPoints(stream, nullptr, frame.version));
    if (!op || ZelExtNoxReplay::CloseOperator(stream, frame) < 0) {
      std::cerr << "replay: the record could not be loaded" << std::endl;
      return 1;
    }
    return ZelHostRunScalarsAndPrint("replay", *op);
  }
  if (frame.operatorId.str() == "ZelDynImplicitMassProperties3D") {
    // A geometric operator: its values are printed in place of a result body.
    std::cout << "replay: " << frame.operatorId << " record version " << frame.version << " of " << frame.library
              << std::endl;
    std::unique_ptr<ZelDynImplicitMassProperties3DOper> op(
        ZelLoadZelDynImplicitMassProperties3D(stream, nullptr, frame.version));
    if (!op || ZelExtNoxReplay::CloseOperator(stream, frame) < 0) {
      std::cerr << "replay: the record could not be loaded" << std::endl;
      return 1;
    }
    return ZelHostRunMassAndPrint("replay", *op);
  }
  if (frame.operatorId.str() == "ZelExtract2DSkeleton") {
    // Its wires are summed up in one line, the same as the skeleton command prints.
    std::cout << "replay: " << frame.operatorId << " record version " << frame.version << " of " << frame.library
              << std::endl;
    std::unique_ptr<ZelExtract2DSkeletonTopOper> op(ZelLoadZelExtract2DSkeleton(stream, nullptr, frame.version));
    if (!op || ZelExtNoxReplay::CloseOperator(stream, frame) < 0) {
      std::cout << "replay: the record could not be loaded" << std::endl;
      return 1;
    }
    return ZelHostRunSkeletonAndPrint("replay", *op, nullptr);
  }
  const auto loader = ZelHostReplayLoaders().find(frame.operatorId.str());
  if (loader == ZelHostReplayLoaders().end()) {
    std::cerr << "replay: no loader for \"" << frame.operatorId << "\"" << std::endl;
    return 1;
  }
  std::cout << "replay: " << frame.operatorId << " record version " << frame.version << " of " << frame.library
            << std::endl;
  std::unique_ptr<ZelTopOperator> op(loader->second(stream, frame.version));
  if (!op || ZelExtNoxReplay::CloseOperator(stream, frame) < 0) {
    std::cerr << "replay: the record could not be loaded" << std::endl;
    return 1;
  }
  const int code = ZelHostRunAndPrint("replay", *op);
  if (code != 0 || !iArgs.Has("o3p")) return code;
  // A lattice operator's result: its lattice as ".o3p".
  ZelBody* result = op->GetResult();
  if (!result || !ZelHostWriteResultLattice(*result, iArgs.Output("o3p"))) {
    std::cerr << "replay: the lattice could not be written to " << iArgs.Get("o3p") << std::endl;
    return 1;
  }
  std::cout << "replay: lattice written to " << iArgs.Get("o3p") << std::endl;
  return 0;
}

const ZelHostCommand kReplay({"replay",
                              "rebuild a recorded operator in a fresh factory and run it",
                              {ZelHostOpt::Output("o3p", {".o3p"}, "write the lattice of a lattice operator's result")},
                              {{"FILE", "a record written by --record", true}}},
                             RunReplay);
}  // namespace
