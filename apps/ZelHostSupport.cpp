/*
 * Turns a command's arguments into a box body and surface parameters, weighs the coming grid
 * against the machine's memory and disk, and brings results out as meshes or replay records. Type
 * names come from one table that both the option list and the parser read. Output goes to a
 * temporary path first, and Commit follows only after the write succeeded. Helpers given a command
 * name report failures on stderr under that name, then return null, false or 1. The limits context
 * is one text for the whole process, so it must be set before an error that quotes it is
 * described.
 */
#include "ZelHostSupport.h"
#include "ZelNoxProgressBar.h"
#include <cmath>
#include <memory>
#include "ZelSoftwareConfiguration.h"
#include "ZelPolyMeshImpl.h"
#include "ZelPolyBody.h"
#include "ZelPQxCreatePolyBodyAdapter.h"
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <map>
#include "NoxSharedPtr.h"
#include "ZelCells.h"
#include "ZelCreateTPMSTopOper.h"
#include "ZelExtNoxReplay.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitTopOperator.h"
#include "ZelNoxStream.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"
#include "SFDagFromExpression.h"
#include "ZelError.h"
#include "ZelPolyMeshWriters.h"

namespace {
const std::vector<std::pair<std::string, ZelTPMSType>>& TypeTable() {
  // Built once, on first use. The order here is the order in which the names are offered to the
  // user.
  static const std::vector<std::pair<std::string, ZelTPMSType>> kTypes = {
      {"gyroid", ZelTPMSTypeGyroid},   {"neovius", ZelTPMSTypeNeovius},         {"lidinoid", ZelTPMSTypeLidinoid},
      {"iwp", ZelTPMSTypeIWP},         {"fisherkochs", ZelTPMSTypeFisherKochS}, {"diamond", ZelTPMSTypeDiamond},
      {"schwarzp", ZelTPMSTypeSchwarzP}};
  return kTypes;
}
}  // namespace

const std::vector<std::string>& ZelHostTPMSTypeNames() {
  static const std::vector<std::string> sNames = [] {
    std::vector<std::string> names;
    for (const auto& entry : TypeTable()) names.push_back(entry.first);
    return names;
  }();
  return sNames;
}

// The match is exact, case included. On an unknown name oType keeps its old value, so
// ZelHostTPMSBox stays at its default, the gyroid.
bool ZelHostParseTPMSType(const std::string& iName, ZelTPMSType& oType) {
  for (const auto& [name, type] : TypeTable())
    if (name == iName) {
      oType = type;
      return true;
    }
  return false;
}

// Needs three numbers in --box, since box[0] to box[2] are read unchecked. A body that cannot be
// made does not stop construction: body or volume stays null, and Make turns that into its refusal
// line.
ZelHostTPMSBox::ZelHostTPMSBox(const ZelHostArgs& iArgs)
    : box(iArgs.Numbers("box")), period(iArgs.Number("period")), thickness(iArgs.Number("thickness")) {
  ZelHostParseTPMSType(iArgs.Get("type"), type);
  body = ZelTopTools::CreateBoxBody(factory, ZelMathBox(0, box[0], 0, box[1], 0, box[2]));
  ZelListPtrZelVolume volumes;
  if (body) body->GetVolumes(volumes);
  // This list counts from 1, so volumes[1] is the first entry. With no volume or several, volume
  // stays null.
  if (volumes.Size() == 1) volume = volumes[1];
}

std::string ZelHostCheckExpression(const std::string& iText) {
  if (SF::SFDagFromExpression::BuildFromExpression(iText, nullptr)) return "";
  return "the expression text \"" + iText + "\" does not parse (one blank after every token, for example \"- r + q X q Y f1.1 \")";
}


namespace {
// Returns a reference because both setters assign through it; ZelHostDescribeError reads the same
// string.
std::string& LimitsContext() {
  static std::string sContext;
  return sContext;
}
// Translates the library's parameter name into the option the user typed. Names that differ from
// their option are listed; the rest are only lowercased, so "Voxel" gives "--voxel". "Cell Size"
// has to be listed, as lowercasing would leave "--cell size".
std::string OptionOfParameter(const std::string& iName) {
  if (iName == "Thickness" || iName == "ThicknessSD2") return "--thickness";
  if (iName == "Periodicity" || iName == "PatternLength" || iName == "Period" || iName == "Cell Size")
    return "--period";
  std::string lower;
  // tolower is undefined for negative values, which a plain char can hold, hence the cast to
  // unsigned char first.
  for (char c : iName) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return "--" + lower;
}
// Decimal units at three significant digits: 519857312 gives "520 MB".
std::string Bytes(double iBytes) {
  std::ostringstream s;
  s.precision(3);
  if (iBytes >= 1e9) s << iBytes / 1e9 << " GB";
  else if (iBytes >= 1e6) s << iBytes / 1e6 << " MB";
  else s << iBytes / 1e3 << " kB";
  return s.str();
}
// Memory the process may still take: the smaller of the machine's available memory and
// what is left under an address-space limit (ulimit -v).
double AvailableMemory() {
  // Stays 0 when nothing can be read, and ZelHostCheckEstimate skips the memory test at 0.
  double available = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  double kb = 0;
  std::string unit;
  // Reads triples of label, number and unit, and ends at the first that does not fit. Lines
  // without a unit break the pattern, but MemAvailable stands near the top, before them.
  while (meminfo >> key >> kb >> unit)
    if (key == "MemAvailable:") available = kb * 1024.0;
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    double used = 0;
    // The first field of statm is the total address space in pages, the same quantity RLIMIT_AS
    // bounds; resident memory would not compare with it.
    std::ifstream status("/proc/self/statm");
    double pages = 0;
    if (status >> pages) used = pages * static_cast<double>(sysconf(_SC_PAGESIZE));
    const double left = static_cast<double>(limit.rlim_cur) - used;
    if (available <= 0 || left < available) available = left > 0 ? left : 0;
  }
  return available;
}
// Asks about the folder, since the file itself need not exist yet: "out/a.stl" gives "out",
// "a.stl" gives "." and "/a.stl" gives "/". Returns -1 when the folder cannot be queried, which
// the caller takes as unknown.
double FreeDisk(const std::string& iPath) {
  const size_t slash = iPath.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : iPath.substr(0, slash);
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return -1;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize.
  return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize);
}
}  // namespace

void ZelHostSetLimitsContext(const std::string& iContext) { LimitsContext() = iContext; }
void ZelHostSetLimitsContext(const std::vector<double>& iBox, double iPeriod) {
  std::ostringstream s;
  s << "a ";
  for (size_t i = 0; i < iBox.size(); ++i) s << (i ? " x " : "") << iBox[i];
  s << " mm box at period " << iPeriod << " mm";
  LimitsContext() = s.str();
}

std::string ZelHostDescribeError(const ZelError& iError) {
  const auto& d = iError.GetNLSDiagnosticParams();
  // The parameters used are the name [0], the value [1], "Min" or the other bound [3], and the
  // bound's value [4]. The count is checked before any indexing; an error of another shape gets
  // the library's own description.
  if (iError.GetId().find("ParameterOutOfRange") != std::string::npos && d.size() == 5) {
    const std::string option = OptionOfParameter(d[0].str());
    const bool low = d[3].str() == "Min";
    std::string text = option + " " + d[1].str() + " is " + (low ? "below the smallest" : "above the largest") +
                       " value the operator admits";
    if (!LimitsContext().empty()) text += " for " + LimitsContext();
    // With Thickness, 0.1, "Min" and 0.2 the line says that --thickness 0.1 is below the smallest
    // value, 0.2 mm, and to use --thickness 0.2 or more.
    text += ", " + d[4].str() + " mm: use " + option + " " + d[4].str() + (low ? " or more" : " or less");
    if (option == "--thickness" && low)
      text += ", a smaller box, or a finer grid (FIX_TREE_DEPTH_TO_=N, N up to 20, deepens the grid's tree)";
    return text;
  }
  return "the library refused: " + iError.Describe();
}

bool ZelHostCheckEstimate(const char* iCommand, const ZelHostEstimate& iEstimate, const std::string& iOutput,
                          bool iForce, const char* iRemedy) {
  const std::string name = iCommand;
  const double memory = AvailableMemory();
  // -1 means unknown or no file to write, and turns the disk test off.
  const double disk = iOutput.empty() ? -1 : FreeDisk(iOutput);
  // These thresholds only decide whether the size is announced. Refusal depends on the memory and
  // disk at hand, so a large grid that fits still runs.
  const bool large = iEstimate.points > 2e7 || iEstimate.memory > 1e9 || iEstimate.output > 5e8;
  if (large || iForce)
    std::cerr << name << ": about " << static_cast<double>(static_cast<long long>(iEstimate.points / 1e5)) / 10
              << " million grid points, " << Bytes(iEstimate.memory) << " of memory, " << Bytes(iEstimate.output)
              << " of output" << " (" << Bytes(memory) << " of memory available)" << std::endl;
  std::string why;
  // Memory is tested first, so a grid short of both is reported for memory alone.
  if (memory > 0 && iEstimate.memory > memory)
    why = "needs about " + Bytes(iEstimate.memory) + " of memory, " + Bytes(memory) + " are available";
  else if (disk >= 0 && iEstimate.output > disk)
    why = "writes about " + Bytes(iEstimate.output) + ", " + Bytes(disk) + " are free beside " + iOutput;
  if (why.empty()) return true;
  if (iForce) {
    std::cerr << name << ": " << why << "; going on (--force)" << std::endl;
    return true;
  }
  std::cerr << name << ": the grid " << why << ": " << iRemedy << ", or --force" << std::endl;
  return false;
}

// The grid points, then the triangles of a sheet of about 6.2 V / L of area (the
// gyroid's, two sides) at about 3.2 triangles per voxel face; about 150 bytes of memory
// per triangle while meshing, 50 per STL triangle.
ZelHostEstimate ZelHostSheetEstimate(double iX, double iY, double iZ, double iVoxel, double iPeriod, bool iObj) {
  // A 60 mm cube at voxel 0.5 and period 5 gives 122 points a side, 1815848 in all, and about 3.42
  // million triangles: some 520 MB of memory and 171 MB of STL. Halving the voxel makes about
  // eight times the points but four times the triangles. iVoxel and iPeriod are divisors and must
  // not be zero.
  ZelHostEstimate estimate;
  estimate.points = (std::ceil(iX / iVoxel) + 2) * (std::ceil(iY / iVoxel) + 2) * (std::ceil(iZ / iVoxel) + 2);
  const double triangles = 3.2 * 6.18 * iX * iY * iZ / (iPeriod * iVoxel * iVoxel);
  estimate.memory = 4.0 * estimate.points + 150.0 * triangles;
  // The 84 bytes are the binary STL header of 80 and the triangle count of 4.
  estimate.output = (iObj ? 40.0 : 50.0) * triangles + 84.0;
  return estimate;
}

ZelHostProgress::ZelHostProgress(const char* iCommand) : _bar(std::make_unique<ZelNoxProgressBar>()) {
  const std::string name = iCommand;
  // The name is captured as a copy because the hook outlives this constructor's locals. shown
  // starts at -1 so that 0 % is printed too. Position 37.2 prints "30 %"; a jump from 12 to 47
  // prints 40 % and skips the tenths between.
  _bar->SetInterruptionHook([name, shown = -1](double iPosition) mutable {
    const int tenth = static_cast<int>(iPosition / 10.0);
    if (tenth != shown) {
      shown = tenth;
      std::cerr << name << ": " << 10 * tenth << " %" << std::endl;
    }
    return true;
  });
}

// Defined here because the header only declares ZelNoxProgressBar, and unique_ptr needs the
// complete type to delete it.
ZelHostProgress::~ZelHostProgress() = default;

ZelHostOption ZelHostTypeOption() {
  // Taking the names from the table keeps each choice on offer known to ZelHostParseTPMSType.
  return ZelHostOpt::Choice("type", ZelHostTPMSTypeNames(), "the periodic surface", "gyroid");
}
ZelHostOption ZelHostBoxOption(const std::string& iDefault) {
  return ZelHostOpt::Numbers("box", 3, "X,Y,Z", "the box sides, from the origin (mm)", iDefault).Above(0);
}
ZelHostOption ZelHostPeriodOption(const std::string& iDefault) {
  // The bound matters beyond input checking: the period is a divisor in ZelHostSheetEstimate.
  return ZelHostOpt::Number("period", "L", "the pattern length (mm)", iDefault).Above(0);
}
ZelHostOption ZelHostThicknessOption(const std::string& iDefault) {
  return ZelHostOpt::Number("thickness", "T", "the total wall thickness (mm)", iDefault).Above(0);
}
ZelHostOption ZelHostRecordOption() {
  return ZelHostOpt::Output("record", {}, "write the operator's replay record (zelhost replay FILE runs it)");
}
ZelHostMeshRequest ZelHostMeshRequestOf(const ZelHostArgs& iArgs, ZelTPMSType iType, double iThickness, double iPeriod) {
  ZelHostMeshRequest request;
  request.type = iType;
  request.thickness = iThickness;
  request.period = iPeriod;
  request.voxel = iArgs.Has("voxel") ? iArgs.Number("voxel") : 0.0;
  request.force = iArgs.Has("force");
  // A pointer, not a copy: the output object must outlive the request.
  request.output = &iArgs.Output("mesh");
  return request;
}

ZelHostOption ZelHostForceOption() {
  return ZelHostOpt::Flag("force", "go on when the grid needs more memory or disk than the machine has");
}
ZelHostOption ZelHostMeshOption() {
  // ZelHostWriteMesh tests only for ".obj" and writes STL for anything else, so an extension added
  // here needs a branch there.
  return ZelHostOpt::Output("mesh", {".stl", ".obj"}, "write the closed mesh (binary STL or OBJ)");
}

int ZelHostWriteRecord(const char* iCommand, const ZelHostArgs& iArgs, ZelGeoFactory& iFactory,
                       const std::function<HRESULT(ZelNoxStream&)>& iWrite) {
  if (!iArgs.Has("record")) return 0;
  ZelHostOutput& out = iArgs.Output("record");
  ZelNoxStream stream(&iFactory);
  // The order carries the guarantee: each step runs only if the one before succeeded, so a failed
  // write or save never reaches Commit.
  if (iWrite(stream) < 0 || stream.SaveToFile(out.TempPath()) < 0 || !out.Commit()) {
    std::cerr << iCommand << ": the record could not be written to " << out.Path() << std::endl;
    return 1;
  }
  std::cout << iCommand << ": record written to " << out.Path() << std::endl;
  return 0;
}

int ZelHostRecordOperator(const char* iCommand, const ZelHostArgs& iArgs, ZelImplicitTopOperator& iOperator,
                          ZelGeoFactory& iFactory) {
  // Capturing by reference works because the callback runs inside this call. Without --record it
  // is not run at all, so the operator then needs no replay extension.
  return ZelHostWriteRecord(iCommand, iArgs, iFactory, [&](ZelNoxStream& ioStream) -> HRESULT {
    short level = 0, version = 0;
    ZelExtNoxReplay* replay = iOperator.GetImplicitExtension()->IsRecordableExt(level, version);
    if (!replay) return E_FAIL;
    const HRESULT written = replay->WriteOperator(ioStream, iOperator);
    // Released after the write whatever its outcome, so the status is kept in a local first.
    replay->Release();
    return written;
  });
}

// Leaves oFraction untouched when it returns false. For L = 5 and t = 0.5 the sheet fills 38.649 -
// 0.524 = 38.125 of the cell's 125, a fraction of 0.305.
bool ZelHostExactSheetFraction(ZelTPMSType iType, double iL, double iT, double& oFraction) {
  if (iType != ZelTPMSTypeGyroid && iType != ZelTPMSTypeGyroidDefault) return false;
  oFraction = (3.0919 * iL * iL * iT - iT * iT * iT / 12.0 * 16.0 * 3.14159265358979323846) / (iL * iL * iL);
  return true;
}

int ZelHostWriteMesh(const char* iCommand, ZelHostOutput& ioOutput, const ZelIPolyMesh& iMesh) {
  const HRESULT written = ioOutput.Extension() == ".obj" ? ZelPolyMeshWriters::WriteObj(ioOutput.TempPath(), iMesh)
                                                         : ZelPolyMeshWriters::WriteStl(ioOutput.TempPath(), iMesh);
  if (written < 0 || !ioOutput.Commit()) {
    std::cerr << iCommand << ": the mesh could not be written to " << ioOutput.Path() << std::endl;
    return 1;
  }
  return 0;
}

// With iText the returned body is ioBox itself, now carrying the implicit group, and ioTPMS is
// left alone. Otherwise the result belongs to the operator, so ioTPMS must be kept for as long as
// the body is used.
ZelBody* ZelHostMakeImplicitBox(const char* iCommand, ZelGeoFactory& ioFactory, ZelBody& ioBox, ZelVolume& iVolume,
                                const std::string* iText, const ZelHostInfill& iInfill,
                                std::unique_ptr<ZelCreateTPMSTopOper>& ioTPMS) {
  const std::string name = iCommand;
  if (iText) {
    ZelImplicitBody* data = nullptr;
    if (ZelImplicitBody::CreateImplicitBody(ioBox, data) < 0 || !data) {
      std::cerr << name << ": no implicit data on the body" << std::endl;
      return nullptr;
    }
    auto surface = nox::MakeShared<ZelGeoImplicitSurface>(ioFactory, &iVolume, ZelUnicodeString(*iText), 0.0);
    // Held by unique_ptr so that the error return below deletes it; ownership is let go only after
    // the body's data has accepted the group.
    auto group = std::make_unique<ZelImplicitVolumeGroup>();
    if (!group->SetImplicitSurface(surface.get()) || data->AddImplicitVolumeGroup(group.get()) < 0) {
      std::cerr << name << ": the expression could not be set on the volume" << std::endl;
      return nullptr;
    }
    group.release();  // the implicit data owns it
    return &ioBox;
  }
  // The bounding box stands in for --box, which is not passed in. The context is set before Run so
  // that a limit refusal can name this box and period.
  const ZelMathVector size = iVolume.GetBoundingBox().Size();
  ZelHostSetLimitsContext({size.x, size.y, size.z}, iInfill.period);
  ZelTopData topData;
  ioTPMS.reset(ZelCreateCreateTPMSTopOper(&ioFactory, &topData, &ioBox));
  if (!ioTPMS) {
    std::cerr << name << ": the TPMS creator refused the body" << std::endl;
    return nullptr;
  }
  ioTPMS->SetVolume(&iVolume);
  ioTPMS->SetTPMSType(iInfill.type);
  ioTPMS->SetPatternLength(iInfill.period);
  ioTPMS->SetThickness(iInfill.thickness);
  const int code = ioTPMS->Run();
  // The result is fetched only after code 0. A failure line showing code 0 therefore means that
  // the run succeeded but gave no body.
  ZelBody* result = code == 0 ? ioTPMS->GetResult() : nullptr;
  if (!result) std::cerr << name << ": the TPMS operator failed (" << code << ")" << std::endl;
  return result;
}

nox::SharedPtr<ZelPolyMeshImpl> ZelHostExplicitMesh(const char* iCommand, ZelBody& iBody) {
  ZelSoftwareConfiguration* config = GetNoxSoftwareConfiguration(GetKilnNoxLevel());
  std::unique_ptr<ZelIPQxPolyBodyAdapter> adapter(ZelPQxCreatePolyBodyAdapter(&iBody, config));
  ZelPolyBody* raw = nullptr;
  const HRESULT hr = adapter ? adapter->GetPolyBody(raw, 0) : E_FAIL;
  // Takes over the reference GetPolyBody handed out, before any check, so that every return below
  // releases it.
  const auto polyBody = nox::SharedPtr<ZelPolyBody>::Adopt(raw);
  // The adapter was created with the configuration, so it goes first.
  adapter.reset();
  if (config) config->Release();
  if (hr < 0 || !polyBody) {
    std::cerr << iCommand << ": the result has no polyhedral geometry" << std::endl;
    return nullptr;
  }
  // One face: its mesh as it is, with the check it keeps.
  if (polyBody->GetFaceCount() == 1 && polyBody->GetFace(0))
    if (auto* only = dynamic_cast<ZelPolyMeshImpl*>(polyBody->GetFace(0)->GetMesh()))
      return nox::SharedPtr<ZelPolyMeshImpl>(only);
  // Reached with several faces, or with a lone face whose mesh is not a ZelPolyMeshImpl. The
  // merged mesh is a new object that carries over only points and triangles.
  std::vector<ZelMathPoint> points;
  std::vector<ZelIPolyMesh::Triangle> triangles;
  polyBody->GetMergedGeometry(points, triangles);
  auto mesh = nox::SharedPtr<ZelPolyMeshImpl>::Adopt(ZelPolyMeshImpl::New());
  mesh->SetGeometry(std::move(points), std::move(triangles));
  return mesh;
}

// Volumes are compared by address, so iVolume must be the body's own volume and not an equal one
// from elsewhere. The first group holding it wins. A body without implicit data skips the loop and
// gives null.
const ZelGeoImplicitSurface* ZelHostSurfaceOf(const ZelBody& iBody, const ZelVolume* iVolume) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  for (int g = 0; data && g < data->GetVolumeGroupsCount(); ++g) {
    const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
    // Volumes within a group count from 1, while the groups themselves count from 0.
    for (int v = 1; v <= group->GetVolumeCount(); ++v)
      if (group->GetVolume(v) == iVolume) return group->GetImplicitSurface();
  }
  return nullptr;
}
