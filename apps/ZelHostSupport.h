#pragma once
#include "NoxSharedPtr.h"
// Pieces shared by the host program's commands.
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelDiagnostics.h"
#include "ZelGeoFactory.h"
#include "ZelHostCommands.h"
#include "ZelTPMSType.h"
#include "ZelTopData.h"

class ZelImplicitTopOperator;
class ZelGeoFactory;
class ZelBody;
class ZelVolume;
class ZelGeoImplicitSurface;
class ZelCreateTPMSTopOper;
class ZelPolyMeshImpl;
class ZelIPolyMesh;
class ZelNoxStream;
class ZelPolyMeshImpl;

// "gyroid", "neovius", "lidinoid", "iwp", "fisherkochs", "diamond" and "schwarzp".
const std::vector<std::string>& ZelHostTPMSTypeNames();
bool ZelHostParseTPMSType(const std::string& iName, ZelTPMSType& oType);

class ZelError;
// The Text check of an expression option: "" when the text parses, else why not.
std::string ZelHostCheckExpression(const std::string& iText);
// One line for a library error, in the user's words where the error is known (a limit
// refusal names the option, the value, the admissible bound and what to change).
std::string ZelHostDescribeError(const ZelError& iError);
// What the limits refer to, for those lines ("a 60 x 60 x 60 mm box at period 5 mm").
void ZelHostSetLimitsContext(const std::string& iContext);
void ZelHostSetLimitsContext(const std::vector<double>& iBox, double iPeriod);

// The size of a grid stage before it starts: printed on stderr when large; false (after
// a line naming what to change) when it needs more memory than the process may take or
// more disk than the output's folder has, unless iForce.
class ZelNoxProgressBar;
struct ZelHostEstimate {
  double points = 0;  // grid points
  double memory = 0;  // bytes
  double output = 0;  // bytes written
};
bool ZelHostCheckEstimate(const char* iCommand, const ZelHostEstimate& iEstimate, const std::string& iOutput,
                          bool iForce, const char* iRemedy = "use a larger --voxel or a smaller --box");
// The estimate of a periodic-surface sheet of the given period on a dense grid of the
// given voxel over a box of the given size, written as OBJ (iObj) or STL.
ZelHostEstimate ZelHostSheetEstimate(double iX, double iY, double iZ, double iVoxel, double iPeriod, bool iObj);
// A progress bar for an operator: every tenth of the run reached prints "COMMAND: N %"
// on stderr. Give Bar() to the operator's extension for the run.
class ZelHostProgress {
 public:
  explicit ZelHostProgress(const char* iCommand);
  ZelNoxProgressBar& Bar() { return *_bar; }
  ~ZelHostProgress();

 private:
  std::unique_ptr<ZelNoxProgressBar> _bar;
};
ZelHostOption ZelHostForceOption();  // --force

// Options several commands share.
ZelHostOption ZelHostTypeOption();                          // --type NAME, default gyroid
ZelHostOption ZelHostBoxOption(const std::string& iDefault);  // --box X,Y,Z (mm), each > 0
ZelHostOption ZelHostPeriodOption(const std::string& iDefault = "5");
ZelHostOption ZelHostThicknessOption(const std::string& iDefault = "0.5");
ZelHostOption ZelHostRecordOption();                        // --record FILE
ZelHostOption ZelHostMeshOption();                          // --mesh FILE (.stl or .obj)
// The periodic-surface parameters of a command (--type, --box, --period, --thickness) and
// a box body of --box from the origin. Make creates an operator of the TPMS family on the
// box with those parameters and names the box and period in the limits' lines; null after
// "COMMAND: the creator refused the body" on stderr.
struct ZelHostTPMSBox {
  explicit ZelHostTPMSBox(const ZelHostArgs& iArgs);
  ZelHostTPMSBox(const ZelHostTPMSBox&) = delete;
  ZelHostTPMSBox& operator=(const ZelHostTPMSBox&) = delete;

  template <class Operator, class Creator>
  std::unique_ptr<Operator> Make(const char* iCommand, Creator iCreator) {
    std::unique_ptr<Operator> op(body && volume ? iCreator(&factory, &topData, body) : nullptr);
    if (!op) {
      std::cerr << iCommand << ": the creator refused the body" << std::endl;
      return nullptr;
    }
    ZelHostSetLimitsContext(box, period);
    op->SetVolume(volume);
    op->SetTPMSType(type);
    op->SetPatternLength(period);
    op->SetThickness(thickness);
    return op;
  }

  ZelTPMSType type = ZelTPMSTypeGyroid;
  std::vector<double> box;
  double period = 0.0;
  double thickness = 0.0;
  ZelGeoFactory factory;
  ZelTopData topData;
  ZelBody* body = nullptr;
  ZelVolume* volume = nullptr;  // the box's only volume
};

// The volume fraction of a sheet of cell L and wall t where it is known exactly (the
// gyroid's parallel-surface volume 3.0919 L^2 t - (t^3 / 12) 16 pi per cell).
bool ZelHostExactSheetFraction(ZelTPMSType iType, double iL, double iT, double& oFraction);

// With --record: writes a record through iWrite into the reserved output and renames it
// into place, with a line on stdout; 0, or 1 after a line on stderr. 0 without --record.
int ZelHostWriteRecord(const char* iCommand, const ZelHostArgs& iArgs, ZelGeoFactory& iFactory,
                       const std::function<HRESULT(ZelNoxStream&)>& iWrite);
// The same for an operator of the implicit framework (its replay extension writes it).
int ZelHostRecordOperator(const char* iCommand, const ZelHostArgs& iArgs, ZelImplicitTopOperator& iOperator,
                          ZelGeoFactory& iFactory);
// Writes a mesh into a reserved output in the format of its extension (".obj", else
// binary STL) and renames it into place; 0, or 1 after a line on stderr.
int ZelHostWriteMesh(const char* iCommand, ZelHostOutput& ioOutput, const ZelIPolyMesh& iMesh);

// The implicit surface of the body's group on iVolume, or null.
const ZelGeoImplicitSurface* ZelHostSurfaceOf(const ZelBody& iBody, const ZelVolume* iVolume);

// The faces of an explicit body as one mesh (a lone face's own, keeping its check); null
// after a line naming iCommand.
nox::SharedPtr<ZelPolyMeshImpl> ZelHostExplicitMesh(const char* iCommand, ZelBody& iBody);

// What the meshing stage of a TPMS command is asked for: the wall thickness and pattern
// length (for the voxel size and the printed fraction), a voxel (0: from the operator's
// limits) and the output.
struct ZelHostMeshRequest {
  ZelTPMSType type = ZelTPMSTypeGyroid;
  double thickness = 0.5;
  double period = 5.0;
  double voxel = 0.0;
  bool force = false;  // go on past the machine's memory or disk
  ZelHostOutput* output = nullptr;
};
// The request of a command's --mesh, --voxel and --force.
ZelHostMeshRequest ZelHostMeshRequestOf(const ZelHostArgs& iArgs, ZelTPMSType iType, double iThickness, double iPeriod);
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

// Writes the lattice of the bar graph "#BG.1" of the body's last implicit group as
// ".o3p" text into the reserved output and commits it. False when the body has no such
// lattice or the file cannot be written.
bool ZelHostWriteResultLattice(const ZelBody& iBody, ZelHostOutput& ioOutput);

