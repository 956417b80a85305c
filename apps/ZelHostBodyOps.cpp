// "clone", "duplicate" and "fuse": the body operators on implicit bodies made as
// "create-implicit" makes them (an expression text attached to a box's volume by the
// create-implicit-body operator). Each prints the implicit volume groups of its result;
// "--record FILE" also writes the operator's replay record for "replay".
#include <iostream>
#include <memory>
#include <string>
#include "ZelCells.h"
#include "ZelCloneImplicitBodyTopOper.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoFactory.h"
#include "ZelHostCommands.h"
#include "ZelHostSupport.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelNoxStream.h"
#include "ZelSmartDuplicateImplicitBodyTopOper.h"
#include "ZelSmartImplicitBodyFusionTopOper.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

int ZelHostRunAndPrint(const char* iCommand, ZelTopOperator& ioOperator);

namespace {
// The result of attaching iText to iVolume of iBody, or null after a line.
ZelBody* AttachExpression(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody* iBody, ZelVolume* iVolume,
                          const std::string& iText) {
  ZelTopData topData;
  std::unique_ptr<ZelCreateImplicitBodyTopOper> op(ZelCreateCreateImplicitBodyTopOper(&ioFactory, &topData, iBody));
  if (!op) {
    std::cerr << iCommand << ": the create-implicit-body creator refused the body" << std::endl;
    return nullptr;
  }
  op->SetVolume(iVolume);
  op->SetExpression(ZelUnicodeString(iText));
  if (op->Run() != 0 || !op->GetResult()) {
    std::cerr << iCommand << ": the expression could not be attached" << std::endl;
    return nullptr;
  }
  ZelBody* result = op->GetResult();
  std::cout << iCommand << ": implicit body #" << result->GetPersistentTag() << ", volume #"
            << iVolume->GetPersistentTag() << " governed by \"" << iText << "\"" << std::endl;
  return result;
}

ZelVolume* VolumeOf(const ZelBody& iBody, int iPosition) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return iPosition >= 1 && iPosition <= volumes.Size() ? volumes[iPosition] : nullptr;
}

// An implicit body of one box (0..20 on each axis) whose volume carries iText.
ZelBody* ImplicitBox(const char* iCommand, ZelGeoFactory& ioFactory, const std::string& iText) {
  ZelBody* box = ZelTopTools::CreateBoxBody(ioFactory, ZelMathBox(0, 20, 0, 20, 0, 20));
  return box ? AttachExpression(iCommand, ioFactory, box, VolumeOf(*box, 1), iText) : nullptr;
}

// Writes the record when asked, then runs and prints.
int RecordRunAndPrint(const char* iCommand, const ZelHostArgs& iArgs, ZelImplicitTopOperator* iOperator,
                      ZelGeoFactory& iFactory) {
  std::unique_ptr<ZelImplicitTopOperator> op(iOperator);
  if (!op) {
    std::cerr << iCommand << ": the creator refused its input" << std::endl;
    return 1;
  }
  if (ZelHostRecordOperator(iCommand, iArgs, *op, iFactory) != 0) return 1;
  return ZelHostRunAndPrint(iCommand, *op);
}

int RunClone(const ZelHostArgs& iArgs) {
  ZelGeoFactory factory;
  ZelBody* input = ImplicitBox("clone", factory, iArgs.Get("expr"));
  if (!input) return 1;
  ZelTopData topData;
  return RecordRunAndPrint("clone", iArgs, ZelCreateCloneImplicitBodyTopOper(&factory, &topData, input), factory);
}

int RunDuplicate(const ZelHostArgs& iArgs) {
  ZelGeoFactory factory;
  ZelBody* input = ImplicitBox("duplicate", factory, iArgs.Get("expr"));
  if (!input) return 1;
  ZelTopData topData;
  return RecordRunAndPrint("duplicate", iArgs, ZelCreateSmartDuplicateImplicitBodyTopOper(&factory, &topData, input),
                           factory);
}

// Two implicit bodies on one body of two box volumes (0..20 and 30..40 on x): the first
// governs the first volume, the second the second; the fusion carries both.
int RunFuse(const ZelHostArgs& iArgs) {
  ZelGeoFactory factory;
  ZelBody* big = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, 20, 0, 20, 0, 20));
  ZelBody* small = ZelTopTools::CreateBoxBody(factory, ZelMathBox(30, 40, 0, 10, 0, 10));
  ZelBody* both = factory.CreateBody();
  both->AddDomain(big->GetDomain(0));
  both->AddDomain(small->GetDomain(0));
  factory.Remove(big, 1);
  factory.Remove(small, 1);
  ZelBody* first = AttachExpression("fuse", factory, both, VolumeOf(*both, 1), iArgs.Get("expr"));
  ZelBody* second = first ? AttachExpression("fuse", factory, both, VolumeOf(*both, 2), iArgs.Get("expr2")) : nullptr;
  if (!second) return 1;
  ZelListPtrZelBody bodies;
  bodies.Append(first);
  bodies.Append(second);
  ZelTopData topData;
  return RecordRunAndPrint("fuse", iArgs, ZelCreateSmartImplicitBodyFusionTopOper(&factory, &topData, bodies), factory);
}

ZelHostOption ExprOption(const char* iName, const char* iHelp) {
  return ZelHostOpt::Text(iName, "TEXT", iHelp).Required().Check(ZelHostCheckExpression);
}

const ZelHostCommand kClone({"clone",
                             "clone an implicit box (the expression on a 20 mm box)",
                             {ExprOption("expr", "the expression text on the box's volume"), ZelHostRecordOption()}},
                            RunClone);
const ZelHostCommand kDuplicate({"duplicate",
                                 "smart duplicate of an implicit box (the expression on a 20 mm box)",
                                 {ExprOption("expr", "the expression text on the box's volume"), ZelHostRecordOption()}},
                                RunDuplicate);
const ZelHostCommand kFuse({"fuse",
                            "fuse two implicit bodies: boxes 0..20 and 30..40 on x, each with its expression",
                            {ExprOption("expr", "the expression text on the first box"),
                             ExprOption("expr2", "the expression text on the second box"), ZelHostRecordOption()}},
                           RunFuse);
}  // namespace
