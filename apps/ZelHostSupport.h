#pragma once
// Pieces shared by the host program's commands.
#include <memory>
#include <string>
#include "ZelTPMSType.h"

class ZelImplicitTopOperator;
class ZelGeoFactory;
class ZelBody;
class ZelVolume;
class ZelGeoImplicitSurface;
class ZelCreateTPMSTopOper;

// "gyroid", "neovius", "lidinoid", "iwp", "fisherkochs", "diamond" or "schwarzp".
bool ZelHostParseTPMSType(const std::string& iName, ZelTPMSType& oType);
// Writes the operator's replay record to a file; false when it does not record or the
// file cannot be written.
bool ZelHostWriteRecord(ZelImplicitTopOperator& iOperator, ZelGeoFactory& iFactory, const std::string& iPath);

// What the meshing stage of a TPMS command is asked for: the wall thickness and pattern
// length (for the voxel size and the printed fraction), a voxel (0: from the limit
// classes) and the output path.
struct ZelHostMeshRequest {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  double thickness = 0.5;
  double period = 5.0;
  double voxel = 0.0;
  std::string path;
};
// Renders the volume's implicit surface on a dense grid, meshes it closed, prints the
// triangle count, closedness, volume, volume fraction, centre, inertia and stage times,
// and writes the mesh. 0 when the mesh is closed and written.
int ZelHostMeshVolume(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody& iBody, ZelVolume& iVolume,
                      const ZelGeoImplicitSurface& iSurface, const ZelHostMeshRequest& iRequest);

// The implicit body of a box volume: iText set on the volume when given, else a TPMS
// infill of the volume (the TPMS operator is kept in ioTPMS, which owns its result).
// Null, with a line naming iCommand, when the body cannot be made.
struct ZelHostInfill {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  double period = 5.0;
  double thickness = 0.5;
};
ZelBody* ZelHostMakeImplicitBox(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody& ioBox, ZelVolume& iVolume,
                                const std::string* iText, const ZelHostInfill& iInfill,
                                std::unique_ptr<ZelCreateTPMSTopOper>& ioTPMS);
