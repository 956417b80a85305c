// "probe": a box body and the test operator run through the run protocol.
#include <iostream>
#include <memory>
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelHostCommands.h"
#include "ZelNoxOutput.h"
#include "ZelProbeOperator.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

namespace {
// The exit status follows the run code alone: a pending error is printed but does not change it.
int RunProbe(const ZelHostArgs& iArgs) {
  ZelGeoFactory factory;
  ZelBody* box = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 20, 0, 20, 0, 20));
  ZelTopData topData;
  // Declared after the factory and topData, so the operator is destroyed before both.
  std::unique_ptr<ZelProbeTopOper> op(ZelCreateProbeTopOper(&factory, &topData, box));
  if (!op) {
    std::cerr << "probe: the creator refused the body" << std::endl;
    return 1;
  }
  ZelProbeBehaviour behaviour;
  // The two flags are independent, so a failure without an error and an error without a failure
  // can both be requested.
  behaviour.code = iArgs.Has("fail") ? 1 : 0;
  behaviour.storeError = iArgs.Has("error");
  op->SetBehaviour(behaviour);
  // The body count is printed here and again after the run, so a change between them shows. The
  // volume should read 20 * 20 * 20 = 8000.
  std::cout << "probe: input box body #" << box->GetPersistentTag() << ", volume "
            << static_cast<ZelVolume*>(box->GetDomain(0))->ComputeVolume() << ", bodies in factory "
            << factory.GetBodyCount() << std::endl;
  op->GetImplicitExtension()->Dump(ZelNoxOutput::GetOut());
  // Both start null, so an output the run leaves unset prints as "none".
  ZelBody* result = nullptr;
  ZelError* error = nullptr;
  const int code = op->RunAndGet(result, error);
  std::cout << "probe: run returned " << code << ", result ";
  if (result) std::cout << "#" << result->GetPersistentTag();
  else std::cout << "none";
  std::cout << ", error " << (error ? error->Describe() : std::string("none")) << ", bodies in factory "
            << factory.GetBodyCount() << std::endl;
  // Flushed only after Describe has supplied its text above.
  if (error) error->Flush();
  return code == 0 ? 0 : 1;
}
const ZelHostCommand kProbe({"probe",
                             "run the test operator on a box (the operator run's protocol)",
                             {ZelHostOpt::Flag("fail", "the operator returns a failure"),
                              ZelHostOpt::Flag("error", "the operator leaves a pending error")}},
                            RunProbe);

}  // namespace
