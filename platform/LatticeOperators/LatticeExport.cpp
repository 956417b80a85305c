/*
 * Writes bodies and lattices out. Bodies pass through ZelBodyArchive into a ZelNoxStream made on
 * their factory, and from there to a file or the caller's stream; lattice text is gathered in
 * memory before ZelAtomicFile gets it in one piece. The file exports report a failure and return
 * false, the factory export only returns its status.
 */
#include "LatticeExport.h"
#include <sstream>
#include <vector>
#include "LatticeNBModel.h"
#include "ZelAtomicFile.h"
#include "ZelBody.h"
#include "ZelBodyArchive.h"
#include "ZelGeoFactory.h"
#include <ostream>
#include "ZelDiagnostics.h"
#include "ZelNoxStream.h"

namespace lattice::helpers {

bool ExportBody(const ZelBody* iBody, const std::string& iPath) {
  if (!iBody) return false;
  ZelNoxStream stream(iBody->GetFactory());
  std::vector<ZelINoxObject*> roots{const_cast<ZelBody*>(iBody)};
  if (ZelBodyArchive::Write(stream, roots) < 0 || stream.SaveToFile(iPath) < 0) {
    ZEL_DIAG_ERROR("the body could not be exported to " + iPath);
    return false;
  }
  return true;
}

bool ExportO3P(const LatticeNBModel& iModel, const std::string& iPath) {
  std::ostringstream text;
  StreamO3P(text, iModel);
  ZelAtomicFile file(iPath);
  // The order matters: Commit comes last, so a failed text, open or write ends the chain before
  // it.
  if (!text || !file.IsOpen() || !file.Write(text.view()) || !file.Commit()) {
    ZEL_DIAG_ERROR("the lattice could not be exported to " + iPath);
    return false;
  }
  return true;
}

}  // namespace lattice::helpers

HRESULT ZelSaveNoxContainer(const ZelGeoFactory* iFactory, std::ostream& ioStream) {
  if (!iFactory) return E_FAIL;
  ZelNoxStream stream(const_cast<ZelGeoFactory*>(iFactory));
  std::vector<ZelINoxObject*> roots;
  for (ZelBody* body : iFactory->GetBodies()) roots.push_back(body);
  const HRESULT hr = ZelBodyArchive::Write(stream, roots);
  if (hr < 0) return hr;
  return stream.SaveToStream(ioStream);
}
