/*
 * Does the work that lattice runs have in common before they attach their own lattice: it checks
 * the target volume, then builds an assembly up to the point where the bar graph can be added.
 * CheckVolume should come first, since StartAttachment dereferences the input body without testing
 * it.
 */
#include "ZelLatticeAttachmentExt.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelNoxJournalList.h"

int ZelLatticeAttachmentExt::CheckVolume(const ZelBody* iInputBody, const ZelVolume* iVolume, std::string_view iFile) {
  if (!iVolume) {
    ZelDiag::NullPtr("RunOperator", iFile, __LINE__, "_volume");
    return 1;
  }
  if (!(iInputBody && iInputBody->ContainsCell(iVolume))) {
    ZelDiag::NotSatisfied("RunOperator", iFile, __LINE__, "_inputBody->ContainsCell(_volume)");
    return 1;
  }
  return 0;
}

int ZelLatticeAttachmentExt::StartAttachment(ZelBody* iInputBody, ZelVolume* iVolume, const ZelTopData& iTopData,
                                             std::string_view iFile,
                                             std::unique_ptr<ZelLatticeResultAssembly>& oAssembly) {
  oAssembly.reset();
  ZelGeoFactory* factory = _factory;
  if (!factory) {
    ZelDiag::NullPtr("RunOperator", iFile, __LINE__, "factory");
    return 1;
  }
  ZelSoftwareConfiguration* config = GetSoftwareConfiguration();
  if (!config) {
    ZelDiag::NullPtr("RunOperator", iFile, __LINE__, "config");
    return 1;
  }
  // This owner is declared outside the call because the journal pointer may refer to what it
  // holds, and the transfer below still needs that journal.
  std::unique_ptr<ZelNoxJournalList> ownJournal;
  ZelNoxJournalList* journal = GetRunJournal(ownJournal);
  if (!journal) {
    ZelDiag::NullPtr("RunOperator", iFile, __LINE__, "journal");
    return 1;
  }
  ZelBody* resultBody = DuplicateBody(iInputBody, iTopData, iFile);
  if (!resultBody) return 1;
  // From here the assembly is responsible for the duplicate, so the returns below need no cleanup
  // of their own.
  auto assembly = std::make_unique<ZelLatticeResultAssembly>(*factory, resultBody, iFile);
  if (assembly->TransferOtherImplicits(config, *iInputBody, iVolume, journal)) return 1;
  if (assembly->PrepareGroup()) return 1;
  ZelUnicodeString text;
  if (const int hr = ZelLatticeResultAssembly::BuildBarGraphFormula(text, iFile); hr < 0) return hr;
  if (assembly->CreateSurface(iVolume, text)) return 1;
  if (assembly->AddDependencyOnResult()) return 1;
  // The caller's pointer is filled only after the last step, so on failure it stays null and the
  // partial assembly is destroyed on return.
  oAssembly = std::move(assembly);
  return 0;
}
