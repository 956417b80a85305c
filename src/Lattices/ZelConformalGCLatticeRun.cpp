/*
 * Fills one volume of a body with a lattice that follows a generalized cylinder, and attaches it
 * to a duplicate of the body. RunOperator drives fixed steps and asks the variant, through virtual
 * hooks, for its checks, cylinder, envelope and options. The pattern becomes a unit-cube pattern,
 * then a generated and a cleaned lattice, each in its own unique_ptr until the last one gets a
 * shared owner. A failing step returns non-zero at once and leaves the clean-up to the destructors
 * of the local holders. The other functions write, read and print the parameters the run uses.
 */
#include "ZelConformalGCLatticeRun.h"
#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <list>
#include <memory>
#include "ConformalLatticeCleaning.h"
#include "LatticeExport.h"
#include "LatticeHelpers.h"
#include "LatticeNBModel.h"
#include "LatticeUnitCube.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelGeoFactory.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelQxBarGraph.h"
#include <new>
#include "ZelLatticeRecordLoad.h"
#include "ZelLatticeResultAssembly.h"
#include "ZelObjectTypes.h"
#include "ZelMathTransformation.h"
#include "ZelNoxDiagnosis.h"
#include "ZelNoxJournalList.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"
#include "ZelPQxTopTools.h"
#include "ZelTopOpInError.h"
#include "ZelTopOpIntError.h"

namespace {

constexpr const char* kCatalogue = "QxScalarFieldsOperators";

// The cavity body: removed from its container however the run ends.
struct CavityHolder {
  ZelBody* body = nullptr;
  ~CavityHolder() { clear(&body); }
};

// The cylinder's wires: removed from the factory however the run ends, when the run
// made them.
struct CylinderHolder {
  ZelGeoFactory* factory;
  bool owned;
  lattice::qx::GCModel model;
  ~CylinderHolder() {
    if (owned) lattice::qx::RemoveGeneralizedCylinderWires(factory, model);
  }
};

// The conformal GC runs between faces.
constexpr ZelConformalGCRunOptions kFaceRunOptions = {
    "conformalGC_inputGeometry.NNOX",
    "conformalGC_initalLattice.o3p",
    "conformalGC_cleanLattice.o3p",
    "Generated Conformal Lattice is empty.",
    "Clean-generated GCConformalNBLattice is empty.",
    false,
    false,
    false,
    false,
    true,
};

// Lists count from 1 here, so a position above 0 means found. The const_cast only suits the
// parameter type of Locate.
bool IsVolumeOf(const ZelBody& iBody, const ZelVolume* iVolume) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return volumes.Locate(const_cast<ZelVolume*>(iVolume)) > 0;
}

// Null counts as degenerate, so callers may pass an empty pointer's get(). A usable lattice has at
// least two nodes and one beam: 2 nodes with 0 beams is refused.
bool IsDegenerate(const LatticeNBModel* iLattice) {
  return !iLattice || iLattice->NumNodes() < 2 || iLattice->NumBeams() < 1;
}

// A file that cannot be opened is passed over without a message, so a dump path that does not
// exist does not fail the run.
void DumpLattice(const std::string& iPath, const LatticeNBModel& iLattice) {
  std::ofstream file(iPath);
  if (file) lattice::StreamO3P(file, iLattice);
}

}  // namespace

// These macros print the argument's source text through # and the line where they are expanded.
// Renaming a variable used in one therefore changes the console line, and they work only inside
// members, because they call File().
#define GC_NULL(expr) ZelDiag::NullPtr("RunOperator", File(), __LINE__, #expr)
#define GC_NOT_SATISFIED(cond) ZelDiag::NotSatisfied("RunOperator", File(), __LINE__, #cond)
#define GC_FAILED(hr) ZelDiag::Failed("RunOperator", File(), __LINE__, (hr))
#define GC_ERROR(msg) ZelDiag::Error("RunOperator", File(), __LINE__, (msg))

// A run needs the volume and the pattern set afterwards. A bar length left at 0 is no failure in
// the counts: 10 / 0 is infinite and gives the minimum of 3.
ZelConformalGCLatticeRun::ZelConformalGCLatticeRun(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                   ZelBody* iInputBody)
    : ZelImplicitOperTopExt(iFactory, iTopData),
      _inputBody(iInputBody),
      _volume(nullptr),
      _barLength(0.0),
      _barRadius(0.0) {}

ZelConformalGCLatticeRun::~ZelConformalGCLatticeRun() = default;

const ZelConformalGCRunOptions& ZelConformalGCLatticeRun::RunOptions() const { return kFaceRunOptions; }

ZelExtNoxReplay* ZelConformalGCLatticeRun::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, kRecordVersion);
}

// The position and header returned here must be passed on to CloseGCRecord after the variant has
// written its own fields. ReadHead reads the two doubles back in this order and under these names,
// so both sides have to change together.
void ZelConformalGCLatticeRun::OpenGCRecord(ZelNoxStream& ioStream, size_t& oPosition, short& oHeader) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  ioStream.OpenWriteStreamHeader(oPosition, oHeader, kRecordVersion, "");
  ioStream.WriteDouble("BarLength", _barLength);
  ioStream.WriteDouble("BarRadius", _barRadius);
}

// The pattern is written through a temporary bar graph, as the last field before the header is
// closed; ReadTail expects it in that place.
void ZelConformalGCLatticeRun::CloseGCRecord(ZelNoxStream& ioStream, size_t iPosition, short iHeader) {
  const auto barGraph = nox::SharedPtr<ZelQxBarGraph>::Adopt(new (std::nothrow) ZelQxBarGraph(_latticePatternNBModel));
  if (barGraph) barGraph->Stream(ioStream);
  ioStream.CloseWriteStreamHeader(iPosition, iHeader);
}

// The volume must stay directly behind the body, because ReadTail fetches it as object 1. For
// variant objects A, null, B, Declare adds all three and B is the third; Skip adds two and B
// becomes the second.
void ZelConformalGCLatticeRun::RequireGCInputs(const std::vector<ZelINoxObject*>& iObjects, NullInputs iNulls) {
  AddInputBody(_inputBody, 33);
  AddInputObject(_volume, 32);
  for (ZelINoxObject* object : iObjects)
    if (object || iNulls == NullInputs::Declare) AddInputObject(object, 32);
  // The qualified name calls the base version directly, even from a variant's override that uses
  // this helper.
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

// A volume not yet set prints as tag 0, so the dump also works on an operator whose inputs are
// incomplete.
void ZelConformalGCLatticeRun::DumpGCHead(ZelNoxOutput& ioOut, const char* iBannerName, const char* iTag,
                                          const char* iPatternLabel) const {
  DumpFrame(ioOut, iBannerName, iTag);
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
  ioOut << "  Volume = " << noxsetw(6) << (_volume ? _volume->GetPersistentTag() : 0u) << "\n";
  ioOut << "  Bar Length            = " << noxsetw(6) << _barLength << "\n";
  ioOut << "  Bar Radius            = " << noxsetw(6) << _barRadius << "\n";
  ioOut << iPatternLabel << noxsetw(6) << "E_NOTIMPL" << "\n";
}

// The chain stops at the first read that fails, and the fields after it keep their default of 0.
bool ZelConformalGCRecordCommon::ReadHead(ZelLatticeRecordLoad& ioRecord, short iVersion) {
  return ioRecord.Open(iVersion) && ioRecord.ReadDouble("BarLength", barLength) &&
         ioRecord.ReadDouble("BarRadius", barRadius);
}

// Call it after ReadHead and after the variant's own fields, since it reads the pattern and closes
// the record. The body and the volume are resolved only once the record has closed.
bool ZelConformalGCRecordCommon::ReadTail(ZelLatticeRecordLoad& ioRecord) {
  if (!ioRecord.ReadLattice("latticePatternNBModel", pattern) || !ioRecord.Close()) return false;
  inputBody = ioRecord.InputBody();
  if (!inputBody) return false;
  // The static_cast relies on the type passed to ObjectAt; the two have to name the same class.
  volume = static_cast<ZelVolume*>(ioRecord.ObjectAt(1, ZelVolumeType));
  if (!volume) {
    ioRecord.Null("volume");
    return false;
  }
  return true;
}

void ZelConformalGCLatticeRun::DumpWireTags(ZelNoxOutput& ioOut, const ZelListPtrZelWire& iWires) {
  ioOut << noxsetw(6);
  for (const ZelWire* wire : iWires) {
    if (wire)
      ioOut << wire->GetPersistentTag();
    else
      ioOut << "empty ZelWire";
    ioOut << " ";
  }
}

// With a bar length of 2, a length of 25 gives floor(12.5) = 12, and a length of 5 gives 2, raised
// to 3. A length of 1e12 with a bar length of 1 returns false and leaves oCount at 3.
bool ZelConformalGCLatticeRun::CappedSubdivisionCount(double iLength, double iBarLength, int& oCount) {
  const double quotient = std::floor(iLength / iBarLength);
  oCount = 3;
  // Tested before the range: the infinite quotient of a zero bar length would otherwise be refused
  // as too large, where a count of 3 is wanted.
  if (!std::isfinite(quotient)) return true;
  // Must come before the cast below, because converting a double outside the range of int is
  // undefined.
  if (quotient > static_cast<double>(INT32_MAX) || quotient < static_cast<double>(INT32_MIN)) return false;
  oCount = std::max(3, static_cast<int>(quotient));
  return true;
}

int ZelConformalGCLatticeRun::RefuseBarLength(int iLine, const char* iWhat) {
  RaiseError("QxSFInParameterOutOfRange_ERR_9321", true, "BarLength");
  ZelDiag::Error("RunOperator", File(), iLine, iWhat);
  return 1;
}

// This default ignores the scaling status. A variant that leaves SupportExtent at 0.0 asks for 3
// supports, since 0 / length gives 0, raised to 3. One that overrides neither this method nor
// MakeCylinder fails with 9353, as the default MakeCylinder returns E_FAIL.
int ZelConformalGCLatticeRun::BuildCylinder(HRESULT, lattice::qx::GCModel& oModel) {
  int supportCount = SubdivisionCount(SupportExtent(), _barLength);
  const HRESULT hr = MakeCylinder(supportCount, oModel);
  if (hr < 0) {
    RaiseError("QxSFIntUnableToCreateIntermediateGCModel_ERR_9353", false);
    GC_ERROR("Failed to create GeneralizedCylinder model from support/guide Faces and Edges");
    GC_FAILED(hr);
    return 1;
  }
  return 0;
}

// Unlike the capped count, a quotient beyond 32 bits is not reported but answered with 3: 1e12 / 1
// gives 3, while 12 / 2.5 = 4.8 gives 4.
int ZelConformalGCLatticeRun::SubdivisionCount(double iLength, double iBarLength) {
  const double quotient = std::floor(iLength / iBarLength);
  if (!std::isfinite(quotient) || quotient > static_cast<double>(INT32_MAX) ||
      quotient < static_cast<double>(INT32_MIN))
    return 3;
  return std::max(3, static_cast<int>(quotient));
}

// Measured along the coordinate axes: a box of 2 by 7 by 4 gives 7.
double ZelConformalGCLatticeRun::LargestSide(const ZelFace& iFace) {
  const ZelMathBox box = iFace.GetBoundingBox();
  const ZelMathPoint low = box.GetLowLimit(), high = box.GetHighLimit();
  return std::max({high.z - low.z, high.y - low.y, high.x - low.x});
}

// Only stores the error; the caller still writes its console line and returns non-zero. Both
// branches are cast to ZelError* because the conditional operator needs one common type.
void ZelConformalGCLatticeRun::RaiseError(const char* iId, bool iInput, const char* iRole) {
  ZelError* error = iInput ? static_cast<ZelError*>(new ZelTopOpInError(iId, kCatalogue))
                           : static_cast<ZelError*>(new ZelTopOpIntError(iId, kCatalogue));
  error->SetNLSRequestParams({ZelUnicodeString(RequestTag())});
  if (iRole) error->SetNLSDiagnosticParams({ZelUnicodeString(iRole)});
  SetPendingError(error);
}

// A null face is refused with the same error as an inexact one; it is tested first, so the
// topology query does not see it.
int ZelConformalGCLatticeRun::CheckExactFace(const ZelFace* iFace, bool iSupport) {
  if (iFace && ZelPQxTopTools::IsANoxExactTopology(iFace)) return 0;
  RaiseError("QxSFInFaceNotSupported_ERR_9350", true, iSupport ? "Support" : "Guide");
  GC_ERROR(iSupport ? "Input Support Face underlying geometry is not exact and operator does not support this type of "
                      "geometry yet"
                    : "Input Guide Face underlying geometry is not exact and operator does not support this type of "
                      "geometry yet");
  return 1;
}

std::string ZelConformalGCLatticeRun::DumpPath(const std::string& iName) const {
  return ZelLatticeOperatorIds::DumpPath(DumpSwitch(), iName);
}

// Returns 0 on success. Failures give 1, the value of BuildCylinder, or a negative status from the
// cleaning, the clash test or the formula text, so callers should test for non-zero and not for 1.
int ZelConformalGCLatticeRun::RunOperator() {
  Clear();
  const ZelConformalGCRunOptions& options = RunOptions();
  // The volume is checked first: the implicit transfer, the cavity and the face queries
  // all take it, and only a volume of the input body has a cavity there.
  if (!_volume || !_inputBody || !IsVolumeOf(*_inputBody, _volume)) {
    GC_NULL(_volume);
    return 1;
  }
  ZelGeoFactory* factory = _factory;
  if (!factory) {
    GC_NULL(factory);
    return 1;
  }
  ZelSoftwareConfiguration* config = GetSoftwareConfiguration();
  if (!config) {
    GC_NULL(config);
    return 1;
  }
  // Stays in scope for the whole run, so that a journal placed in it by GetRunJournal outlives the
  // raw pointer used below.
  std::unique_ptr<ZelNoxJournalList> ownJournal;
  ZelNoxJournalList* journal = GetRunJournal(ownJournal);
  if (!journal) {
    GC_NULL(journal);
    return 1;
  }
  // Read once, so the dumps of one run are all on or all off.
  const bool dumps = ZelLatticeOperatorIds::IsSet(DumpSwitch());

  ZelTopData topData(GetTopData());
  ZelBody* resultBody = DuplicateBody(_inputBody, topData, File());
  if (!resultBody) return 1;
  // Made right after the duplicate, because the returns below do nothing for resultBody themselves
  // and leave it to the assembly.
  ZelLatticeResultAssembly assembly(*factory, resultBody, File());
  if (assembly.TransferOtherImplicits(config, *_inputBody, _volume, journal)) return 1;
  if (assembly.PrepareGroup()) return 1;

  // Built on the input body, not on the duplicate, because _volume is a volume of the input.
  std::unique_ptr<ZelPQxVolumePartitionBodyToolKit> partitionBodyToolkit(
      ZelPQxCreateVolumePartitionBodyToolKit(_inputBody, config));
  if (!partitionBodyToolkit) {
    GC_NULL(partitionBodyToolkit);
    return 1;
  }
  ZelListPtrZelCell cells;
  cells.Append(_volume);
  // Declared after the toolkit and therefore destroyed before it: the cavity body is removed while
  // the toolkit that made it still exists.
  CavityHolder cavityBody;
  cavityBody.body = partitionBodyToolkit->CreateBodyFromCells(cells, false, nullptr);
  if (!cavityBody.body) {
    // Called without GC_NULL, which would print the text cavityBody.body instead.
    ZelDiag::NullPtr("RunOperator", File(), __LINE__, "cavityBody.get()");
    return 1;
  }
  if (dumps)
    lattice::helpers::ExportBody(cavityBody.body, DumpPath(std::string(File()) + "_Ln" + CavityDumpLine() +
                                                            "_~cavityBody.NNOX"));

  // The faces are copied into the std::list form that the cleaning takes. The index and shell
  // lists filled along the way are not needed and end with the block.
  std::list<ZelFace*> openFaces, stitchingFaces;
  {
    ZelListPtrZelFace faces;
    ZelRawCollint shellIndex, faceIndex;
    ZelListPtrZelShell shells;
    partitionBodyToolkit->GetVolumeOpenFaces(_volume, faces, shellIndex, faceIndex, shells);
    for (int i = 1; i <= faces.Size(); ++i) openFaces.push_back(faces[i]);
    ZelListPtrZelFace shared;
    ZelListPtrZelCell neighbours;
    ZelRawCollint neighbourOfFace, faceCount;
    ZelListPtrZelShell sharedShells;
    partitionBodyToolkit->GetVolumeNeighborhood(_volume, shared, neighbours, neighbourOfFace, faceCount, sharedShells);
    for (int i = 1; i <= shared.Size(); ++i) stitchingFaces.push_back(shared[i]);
  }
  const bool noStitching = stitchingFaces.empty();

  if (CheckInputs()) return 1;

  const LatticeNBModel* pattern = _latticePatternNBModel.get();
  if (IsDegenerate(pattern)) {
    RaiseError("QxSFInDegeneratedPatternLattice_ERR_9351", true);
    GC_ERROR("Input Lattice Pattern is empty or degenerated");
    if (!pattern && options.namesMissingPattern) GC_NULL(_latticePatternNBModel);
    return 1;
  }
  LatticeNBModel* unitCube = nullptr;
  HRESULT hr = lattice::ScaleLatticeToUnitCube(*pattern, unitCube);
  // Takes the raw result before the status is tested, so a lattice handed back by a failed call is
  // freed too. The generated and the cleaned lattice are taken over in the same way.
  std::unique_ptr<LatticeNBModel> unitCubePattern(unitCube);
  if (hr < 0) {
    RaiseError("QxSFIntUnableToScaleLatticePattern_ERR_9352", false);
    GC_ERROR("Failed to scale input Lattice Pattern");
    GC_FAILED(hr);
    return 1;
  }

  // The holder exists before the build, so wires made by a build that then fails are removed as
  // well. Whether the run owns them is asked once, here.
  CylinderHolder cylinder{factory, OwnsCylinderWires(), {}};
  if (const int built = BuildCylinder(hr, cylinder.model)) return built;
  if (dumps) {
    std::ofstream file(DumpPath(options.inputGeometryDump), std::ios::binary);
    if (file) ZelSaveNoxContainer(factory, file);
  }

  double d1 = 0.0, d2 = 0.0, d3 = 0.0;
  lattice::qx::GetGeneralyzedCylinderDimensions(factory, &topData, cylinder.model, d1, d2, d3);
  // One count per cylinder dimension. With a bar length of 5, dimensions of 50, 20 and 4 give 10,
  // 4 and 3 (0 raised to 3), which is 120 cells.
  int k1 = 3, k2 = 3, k3 = 3;
  if (options.capsCells) {
    // The limit itself is allowed: 200 x 100 x 100 = 2000000 cells pass, 201 x 100 x 100 = 2010000
    // are refused.
    if (!CappedSubdivisionCount(d1, _barLength, k1) || !CappedSubdivisionCount(d2, _barLength, k2) ||
        !CappedSubdivisionCount(d3, _barLength, k3) ||
        static_cast<long long>(k1) * k2 * k3 > kMaxCells)
      return RefuseBarLength(__LINE__, "Bar Length asks for more lattice cells than 2000000");
  } else {
    k1 = SubdivisionCount(d1, _barLength);
    k2 = SubdivisionCount(d2, _barLength);
    k3 = SubdivisionCount(d3, _barLength);
  }

  const lattice::qx::GCEnvelopeConfig envelope = Envelope();
  LatticeNBModel* generatedRaw = nullptr;
  // A NURBS failure is no error yet: the LINEAR attempt overwrites hr, so the test after this
  // block judges only the last attempt made.
  if (TriesNURBSFirst()) {
    hr = lattice::qx::CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(
        *unitCubePattern, k1, k2, k3, factory, &topData, cylinder.model, generatedRaw, _barRadius, envelope,
        lattice::qx::GCInterpolationNURBS);
    if (hr < 0) {
      GC_ERROR("Failed to create Lattice from GCModel using NURBS interpolation, trying LINEAR interpolation now ...");
      hr = lattice::qx::CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(
          *unitCubePattern, k1, k2, k3, factory, &topData, cylinder.model, generatedRaw, _barRadius, envelope,
          lattice::qx::GCInterpolationLINEAR);
      // Added only when the fallback succeeded and the warning mode is 701; when LINEAR fails too,
      // error 9354 below reports it instead.
      if (hr >= 0 && GetWarningMode() == 701)
        AppendWarning(new ZelNoxDiagnosis("QxSFIntUnableToGenerateConformalLatticeFromGCModel_ERR_9362", kCatalogue));
    }
  } else {
    hr = lattice::qx::CreateConformalLatticeFromGeneralizedCylinderAndPatternWithEnvOption(
        *unitCubePattern, k1, k2, k3, factory, &topData, cylinder.model, generatedRaw, _barRadius, envelope,
        lattice::qx::GCInterpolationLINEAR);
  }
  std::unique_ptr<LatticeNBModel> generated(generatedRaw);
  if (hr < 0) {
    RaiseError("QxSFIntUnableToGenerateConformalLatticeFromGCModel_ERR_9354", false);
    GC_ERROR("Failed to create Lattice from GCModel");
    GC_FAILED(hr);
    return 1;
  }
  // The generation was its last use, so its memory is given back before the cleaning starts.
  unitCubePattern.reset();
  if (IsDegenerate(generated.get())) {
    RaiseError("QxSFIntGeneratedConformalLatticeIsDegenerated_ERR_9355", false);
    GC_ERROR(options.generatedEmptyText);
    return 1;
  }
  if (dumps) DumpLattice(DumpPath(options.generatedDump), *generated);

  // No placement is applied: the lattice is taken to lie in the cavity body's coordinates already,
  // both here and in the clash test.
  const ZelMathTransformation identity;
  LatticeNBModel* cleanedRaw = nullptr;
  hr = lattice::qx::CleanConformalLatticeFromGeneralizedCylinder(*generated, *cavityBody.body, &identity, openFaces,
                                                                 stitchingFaces, cleanedRaw, nullptr);
  std::unique_ptr<LatticeNBModel> cleaned(cleanedRaw);
  if (hr < 0) {
    RaiseError("QxSFIntUnableToCleanGeneratedConformalLattice_ERR_9356", false);
    GC_ERROR("Failed to clean generated GCConformal Lattice");
    GC_FAILED(hr);
    return options.cleaningStatusReturned ? hr : 1;
  }
  // From here on only the cleaned lattice is used.
  generated.reset();
  // A cleaning that leaves no lattice stops here, before the clash test reads it.
  if (options.degenerateBeforeClash ? IsDegenerate(cleaned.get()) : !cleaned) {
    RaiseError("QxSFIntCleanConformalLatticeIsDegenerated_ERR_9357", false);
    GC_ERROR(options.cleanedEmptyText);
    return 1;
  }

  // The switch is looked up only for variants that allow it, and it changes the outcome only for a
  // volume without stitching faces, as the others are tested anyway.
  const bool clashForced =
      options.clashSwitch && ZelLatticeOperatorIds::IsSet(ZelLatticeOperatorIds::BGCavityIntersectionCheck);
  if (!noStitching || clashForced) {
    std::list<ZelFace*> clashFaces;
    hr = lattice::qx::GetListOfFacesInClash(factory, &topData, factory->GetScale(), *cleaned, *cavityBody.body,
                                            &identity, clashFaces);
    if (hr < 0) {
      GC_FAILED(hr);
      return hr;
    }
    // Only the number of faces matters; the list is not used further. A lattice that touches no
    // face of the cavity is refused.
    if (clashFaces.size() == 0) {
      RaiseError("QxSFIntDegeneratedBarGraph_ERR_9361", false);
      GC_NOT_SATISFIED(clashFaces.size() != 0);
      return 1;
    }
  }
  // Variants without degenerateBeforeClash have had only a null test so far, so their empty
  // lattice is caught here, after any clash test. That order decides whether 9361 or 9357 is
  // reported.
  if (IsDegenerate(cleaned.get())) {
    RaiseError("QxSFIntCleanConformalLatticeIsDegenerated_ERR_9357", false);
    GC_ERROR(options.cleanedEmptyText);
    return 1;
  }
  if (dumps) DumpLattice(DumpPath(options.cleanedDump), *cleaned);

  ZelUnicodeString text;
  // Only a negative value is a failure here, and it is returned as it is.
  if (const int built = ZelLatticeResultAssembly::BuildBarGraphFormula(text, File()); built < 0) return built;
  if (!_volume) {
    GC_NULL(_volume);
    return 1;
  }
  if (assembly.CreateSurface(_volume, text)) return 1;
  if (assembly.AddDependencyOnResult()) return 1;
  // Passes the lattice from the unique_ptr to a shared owner, so that the bar graph can hold it
  // beyond this run. cleaned is null afterwards and must not be read below.
  const std::shared_ptr<LatticeNBModel> latticeGCConformal(cleaned.release());
  if (assembly.AttachBarGraph(latticeGCConformal, "latticeGCConformal == barGraph->GetLatticeNBModel()",
                              "Failed to set Lattice as a ressource"))
    return 1;
  ZelBody* result = nullptr;
  if (assembly.Finish(result)) return 1;
  // Set only after Finish has succeeded, so no failing path hands out a body.
  SetResult(result);
  return 0;
}
