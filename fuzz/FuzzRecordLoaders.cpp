// libFuzzer target of the replay records: every input is the content of a record file,
// read as the host's replay reads it (the library's stream factory through the object
// model, the frame, the operator's loader). Loaded operators whose run is cheap are run;
// the converters, evaluators and mass properties are only loaded. A refused run throws its
// error as the host's runs do; nothing may crash, leak or be left in the factory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "ZelComputeScalarsAtPointsOper.h"
#include "ZelError.h"
#include "ZelDynImplicitMassProperties3DOper.h"
#include "ZelExtNoxReplay.h"
#include "ZelFillDictionary.h"
#include "ZelGeoFactory.h"
#include "ZelHostReplayLoaders.h"
#include "ZelINoxStreamFactory.h"
#include "ZelNoxStream.h"
#include "ZelObjectModelModules.h"
#include "ZelQxScalarFieldsOperatorsModule.h"

namespace {
struct Releaser {
  void operator()(ZelBaseUnknown* iObject) const { iObject->Release(); }
};
std::unique_ptr<ZelINoxStreamFactory, Releaser> gStreamFactory;

// Operators whose run only attaches or combines expressions.
const std::set<std::string> kRunnable = {"ZelCreateImplicitBody", "ZelCloneImplicitBody",
                                         "ZelSmartDuplicateImplicitBody", "ZelSmartImplicitBodyFusion",
                                         "ZelCreateTPMS", "ZelCreateTPMSShellSurface"};

template <class Op>
void LoadOnly(Op* iOperator, ZelNoxStream& ioStream, const ZelNoxReplayFrame& iFrame) {
  std::unique_ptr<Op> op(iOperator);
  if (op) ZelExtNoxReplay::CloseOperator(ioStream, iFrame);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The library's console lines of refused records would drown the fuzzer's output.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  if (ZelObjectModelModules::RunRegistrationEntries(ZelQxScalarFieldsOperatorsModule::GetLibraryName()) < 0)
    __builtin_trap();
  void* object = nullptr;
  if (ZelFillDictionary::InstantiateLateType("ZelImplicitTopOpFactory", &object) < 0 || !object) __builtin_trap();
  std::unique_ptr<ZelBaseUnknown, Releaser> instance(static_cast<ZelBaseUnknown*>(object));
  gStreamFactory.reset(ZelQueryInterface<ZelINoxStreamFactory>(instance.get()));
  if (!gStreamFactory) __builtin_trap();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* iData, size_t iSize) {
  ZelGeoFactory factory;
  {
    ZelNoxStream stream(&factory, std::vector<uint8_t>(iData, iData + iSize));
    ZelNoxReplayFrame frame;
    if (gStreamFactory->ReadOperator(stream, frame) < 0) return 0;
    const std::string id = frame.operatorId.str();
    if (id == "ZelComputeScalarsAtPoints") {
      LoadOnly(ZelLoadZelComputeScalarsAtPoints(stream, nullptr, frame.version), stream, frame);
    } else if (id == "ZelDynImplicitMassProperties3D") {
      LoadOnly(ZelLoadZelDynImplicitMassProperties3D(stream, nullptr, frame.version), stream, frame);
    } else if (const auto loader = ZelHostReplayLoaders().find(id); loader != ZelHostReplayLoaders().end()) {
      std::unique_ptr<ZelTopOperator> op(loader->second(stream, frame.version));
      if (op && ZelExtNoxReplay::CloseOperator(stream, frame) >= 0 && kRunnable.count(id)) {
        try {
          op->Run();
        } catch (ZelError* error) {  // a refused run reports by throwing; the catcher owns the error
          error->Flush();
        }
      }
    }
  }
  // Loaded inputs and results belong to the factory, which removes them with itself.
  return 0;
}
