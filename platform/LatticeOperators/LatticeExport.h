#pragma once
// Debug exports of the lattice library: a body as a ".NNOX" body record, a lattice as
// ".o3p" text. Failures are reported on the diagnostic output; callers read nothing back.
#include <iosfwd>
#include <string>
#include "ZelDiagnostics.h"

class ZelBody;
class ZelGeoFactory;
class LatticeNBModel;

namespace lattice::helpers {

// Writes iBody (topology, geometry and implicit data) to iPath. False when the body is
// null or the file cannot be written.
bool ExportBody(const ZelBody* iBody, const std::string& iPath);
// Writes iModel as ".o3p" text to iPath. False when the file cannot be written.
bool ExportO3P(const LatticeNBModel& iModel, const std::string& iPath);

}  // namespace lattice::helpers

// Every body of iFactory (solids, and the wire bodies of generalized cylinders alike) as
// one ".NNOX" body record (ZelBodyArchive) onto iStream, opened in binary mode. E_FAIL
// when the factory is null or the stream cannot be written.
HRESULT ZelSaveNoxContainer(const ZelGeoFactory* iFactory, std::ostream& ioStream);
