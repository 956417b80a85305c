// Lattice volume to explicit body through the lattice library.
#include "ZelBuildExplicitBodyFromLatticeNB.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "BarGraphToSF.h"
#include "DebugChrono.h"
#include "LatticeExport.h"
#include "LatticeNBModel.h"
#include "LatticePolyBodyCreation.h"
#include "NoxTkCompatCtx.h"
#include "ResourceToSF.h"
#include "SFExpressionPaths.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelError.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelGetEnv.h"
#include "ZelImplicitBodyQuery.h"
#include "ZelImplicitExpressionQuery.h"
#include "ZelLists.h"
#include "ZelMathDebug.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxProgressBar.h"
#include "ZelPQxCreateTopRelimitBody.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"
#include "ZelQxBarGraph.h"
#include "ZelTopData.h"
#include "ZelTopOpIntError.h"

namespace {

constexpr const char* kCatalogue = "QxScalarFieldsOperators";
constexpr const char* kDumpPathSwitch = "BuildExplicitFromLatticeNBDumpPath";
constexpr const char* kForceStrictCutSwitch = "ForceStrictCut";
constexpr const char* kGhostFacesModeSwitch = "GhostFacesMode";
constexpr const char* kMaxNeighborsSwitch = "MaxNumberOfAllowedNeighborVolumes";
constexpr const char* kStem = "ZelBuildExplicitBodyFromLatticeNB";

// The file's switches, read once at first use, and only where debugging is available:
// the environment of a production process does not change the geometry.
struct Switches {
  // A name missing from the map means the switch is not set. A variable that is set but empty
  // stays in the map as an empty string.
  std::map<std::string, std::string> values;
  bool Has(const char* iName) const { return values.count(iName) != 0; }
  // The pointer refers to the string inside the map, so it holds only until that entry is changed
  // or erased. Callers copy the text while they hold SwitchesMutex.
  const std::string* Get(const char* iName) const {
    auto it = values.find(iName);
    return it == values.end() ? nullptr : &it->second;
  }
};

Switches& GetSwitches() {
  // The lambda runs once, on the first call, and the language makes that initialisation
  // thread-safe. Later changes to the environment are not seen; after that only SetSwitchForTest
  // alters the map.
  static Switches switches = [] {
    Switches s;
    if (ZelNoxDebugAvailable()) {
      for (const char* name : {kDumpPathSwitch, kForceStrictCutSwitch, kGhostFacesModeSwitch, kMaxNeighborsSwitch}) {
        const char* value = ZelGetEnv(name);
        if (value) s.values[name] = value;
      }
    }
    return s;
  }();
  return switches;
}

std::mutex& SwitchesMutex() {
  static std::mutex mutex;
  return mutex;
}

// A whole-string integer within [iMin, iMax]; false (with a warning line) otherwise.
bool ParseSwitch(const char* iName, const std::string& iText, long iMin, long iMax, int& oValue) {
  // strtol returns 0 for an empty text and leaves end on the terminator, hence the separate empty
  // test. "12x" stops at the x and is refused, and a number too large for long saturates and falls
  // outside the range. On refusal oValue keeps what the caller put there.
  char* end = nullptr;
  const long v = std::strtol(iText.c_str(), &end, 10);
  if (iText.empty() || !end || *end != '\0' || v < iMin || v > iMax) {
    ZelDiag::Warning("Run", ZEL_FILE_STEM, __LINE__,
                     std::string("switch ") + iName + " ignored: \"" + iText + "\" is not an integer in range");
    return false;
  }
  oValue = static_cast<int>(v);
  return true;
}

bool IntSwitch(const char* iName, long iMin, long iMax, int& oValue) {
  std::string text;
  {
    // The lock covers only the lookup and the copy. Parsing and the possible warning work on the
    // copy after the lock is gone.
    std::lock_guard<std::mutex> lock(SwitchesMutex());
    const std::string* value = GetSwitches().Get(iName);
    if (!value) return false;
    text = *value;
  }
  return ParseSwitch(iName, text, iMin, iMax, oValue);
}

// Returns a copy, so the caller needs no lock. An empty string means that nothing is dumped,
// whether the switch is missing or set to nothing.
std::string DumpFolder() {
  std::lock_guard<std::mutex> lock(SwitchesMutex());
  const std::string* value = GetSwitches().Get(kDumpPathSwitch);
  return value ? *value : std::string();
}

// Folder "/tmp", iLine 12, expression "_result" and extension ".NNOX" give
// "/tmp/ZelBuildExplicitBodyFromLatticeNB_Ln12__result.NNOX". The folder goes in as it stands, and
// the slash is added here.
std::string DumpPath(const std::string& iFolder, int iLine, const char* iExpression, const char* iExtension) {
  return iFolder + "/" + kStem + "_Ln" + std::to_string(iLine) + "_" + iExpression + iExtension;
}

void DumpBody(const ZelBody* iBody, int iLine, const char* iExpression) {
  const std::string folder = DumpFolder();
  if (folder.empty() || !iBody) return;
  lattice::helpers::ExportBody(iBody, DumpPath(folder, iLine, iExpression, ".NNOX"));
}

// The error travels as a pointer, which is why the handlers catch ZelError*. Because of
// [[noreturn]], code after a call counts as unreachable, so Throw must not come back.
[[noreturn]] void Raise(const char* iId, int iLine) {
  ZelTopOpIntError* error = new ZelTopOpIntError(iId, kCatalogue);
  error->Throw(__FILE__, iLine);
}

struct ToolKitDeleter {
  void operator()(ZelPQxVolumePartitionBodyToolKit* iToolKit) const { delete iToolKit; }
};
using ToolKitPtr = std::unique_ptr<ZelPQxVolumePartitionBodyToolKit, ToolKitDeleter>;

// Removes a body the run made unless it was handed on.
struct BodyGuard {
  ZelGeoFactory* factory = nullptr;
  ZelBody* body = nullptr;
  // Does nothing when either pointer is null, so a guard can be built directly on the outcome of a
  // creation that gave no body.
  ~BodyGuard() {
    if (factory && body) factory->Remove(body, 0);
  }
  ZelBody* Release() { return std::exchange(body, nullptr); }
};

}  // namespace

// The pointers are stored without any check. Run tests the factory, the body, the volume and the
// configuration behind the top data before it builds anything.
ZelBuildExplicitBodyFromLatticeNB::ZelBuildExplicitBodyFromLatticeNB(ZelGeoFactory* iFactory, ZelBody* iInputBody,
                                                                     ZelVolume* iVolume,
                                                                     ZelGeoImplicitSurface* iImplicitSurface,
                                                                     ZelTopData* iTopData)
    : _factory(iFactory), _inputBody(iInputBody), _volume(iVolume), _implicitSurface(iImplicitSurface),
      _topData(iTopData) {}

ZelBuildExplicitBodyFromLatticeNB::~ZelBuildExplicitBodyFromLatticeNB() = default;

// A null value erases the entry, which means "not set" and does not bring back the environment's
// value. The map is shared by the whole process, so a switch set here acts on each later run until
// it is erased.
void ZelBuildExplicitBodyFromLatticeNB::SetSwitchForTest(const char* iName, const char* iValue) {
  if (!iName) return;
  std::lock_guard<std::mutex> lock(SwitchesMutex());
  if (iValue)
    GetSwitches().values[iName] = iValue;
  else
    GetSwitches().values.erase(iName);
}

// Reads the switches, fetches the one lattice model behind the implicit surface, picks a builder
// from the volume's neighbourhood, then cuts the new body if a clean cut is asked for. kNotHandled
// tells the caller to convert the volume another way, other negative codes are failures, and 0
// comes with a body in _result.
long ZelBuildExplicitBodyFromLatticeNB::Run(ZelNoxProgressBar* iProgressBar) {
  int ghost = 0;
  // The switch is applied before the test below, so it can decide whether this run goes on. 1
  // turns ghost faces on, and another number in range, such as 7, counts as 0.
  if (IntSwitch(kGhostFacesModeSwitch, -1000000, 1000000, ghost)) _settings.SetGhostFacesMode(ghost == 1 ? 1 : 0);
  // Leaves before the pointer checks and before any body is made, so the caller can start its
  // other conversion from an unchanged state.
  if (_settings.GetCleanCutMode() == ZelImplicitBuildOperatorsSettings::CleanCutOn &&
      _settings.GetGhostFacesMode() != ZelImplicitBuildOperatorsSettings::GhostFacesOn)
    return kNotHandled;

  lattice::helpers::DebugChrono chrono("ZelBuildExplicitBodyFromLatticeNB::Run", "start and prepare");
  if (!_factory || !_inputBody || !_volume) {
    ZelDiag::NullPtr("Run", ZEL_FILE_STEM, __LINE__, !_factory ? "_factory" : (!_inputBody ? "_inputBody" : "_volume"));
    return E_FAIL;
  }
  ZelSoftwareConfiguration* swConfig = _topData ? _topData->GetSoftwareConfiguration() : nullptr;
  if (!swConfig) {
    ZelDiag::NullPtr("Run", ZEL_FILE_STEM, __LINE__, "swConfig");
    return E_FAIL;
  }
  int strict = 0;
  // The number is passed to the clean cut as read, but the contact blend is turned off only for 1.
  // The clean cut mode is read again after the build, so this switch decides whether the cut there
  // takes place.
  if (IntSwitch(kForceStrictCutSwitch, -1000000, 1000000, strict)) {
    if (strict == 1) _settings.SetContactBlendMode(ZelImplicitBuildOperatorsSettings::ContactBlendOff);
    _settings.SetCleanCutMode(strict);
  }

  // The toolkit lives until Run returns, because the strict cut at the end uses it again to make
  // the cutting body.
  ToolKitPtr toolKit(ZelPQxCreateVolumePartitionBodyToolKit(_inputBody, swConfig));
  if (!toolKit) {
    ZelDiag::NullPtr("Run", ZEL_FILE_STEM, __LINE__, "partitionBodyToolkit");
    return E_FAIL;
  }
  ZelListPtrZelFace stitchingFaces;
  ZelListPtrZelCell neighborVolumes;
  ZelRawCollint neighborOfFace, faceCountOfNeighbor;
  ZelListPtrZelShell shellOfFace;
  toolKit->GetVolumeNeighborhood(_volume, stitchingFaces, neighborVolumes, neighborOfFace, faceCountOfNeighbor,
                                 shellOfFace);

  int maxNeighbors = 0;
  if (IntSwitch(kMaxNeighborsSwitch, -1000000, 1000000, maxNeighbors) && maxNeighbors > 0) {
    // The lists count from 1. The first neighbour's tag is the reference and a null entry counts
    // as tag 0, so tags 5, 5, 5 pass while 5, 7 raise the error. An empty list skips the loop.
    const unsigned reference =
        neighborVolumes.Size() > 0 && neighborVolumes[1] ? neighborVolumes[1]->GetPersistentTag() : 0u;
    for (int i = 1; i <= neighborVolumes.Size(); ++i) {
      const unsigned tag = neighborVolumes[i] ? neighborVolumes[i]->GetPersistentTag() : 0u;
      if (tag != reference) {
        ZelDiag::Failed("Run", ZEL_FILE_STEM, __LINE__, E_FAIL);
        Raise("CONCAT_ERROR_ID(9316)", __LINE__);
      }
    }
  }

  ZelImplicitBodyQuery bodyQuery(_inputBody);
  std::shared_ptr<ZelImplicitExpressionQuery> expressionQuery = bodyQuery.GetExpressionQuery(
      swConfig, _implicitSurface, ZelImplicitExpressionQuery::State::fullyResolved);
  if (!expressionQuery) {
    ZelDiag::NullPtr("Run", ZEL_FILE_STEM, __LINE__, "expressionQuery.get()");
    return E_FAIL;
  }
  ZelListPtrZelImplicitResource resources;
  SF::SFExpressionPaths resourcesExpressionPath;
  const HRESULT queried = expressionQuery->GetResourcesByType(SF::BarGraphToSF::GetSFResourceTypeS(), resources,
                                                              resourcesExpressionPath);
  if (queried < 0) {
    ZelDiag::Failed("Run", ZEL_FILE_STEM, __LINE__, queried);
    return queried;
  }
  // Resources and paths are parallel lists, one path for each resource, so different sizes mean
  // that the answer cannot be relied on.
  if (static_cast<size_t>(resources.Size()) != resourcesExpressionPath.size()) {
    ZelDiag::NotSatisfied("Run", ZEL_FILE_STEM, __LINE__, "resources.Size() == resourcesExpressionPath.size()");
    return E_FAIL;
  }
  if (resources.Size() != 1) {
    ZelDiag::NotSatisfied("Run", ZEL_FILE_STEM, __LINE__,
                          "\"Several bar graph or no bar graph not supported yet.\" == \"TODO\"");
    return 1;
  }

  chrono.Reset("Get LatticeNBModel");
  ZelImplicitResource* resource = resources[1];
  if (!resource) {
    ZelDiag::NullPtr("Run", ZEL_FILE_STEM, __LINE__, "resource");
    return E_FAIL;
  }
  // Both tests must hold: the object's real class and its declared kind. The std::string makes the
  // second one compare characters instead of pointers.
  auto* barGraph = dynamic_cast<ZelQxBarGraph*>(resource);
  if (!barGraph || std::string(resource->GetResourceKind()) != ZelQxBarGraph::kKind) {
    ZelDiag::NotSatisfied("Run", ZEL_FILE_STEM, __LINE__,
                          "GUIDEqual(resource->GetImplicitResourceType(), ZelQxBarGraph::GetImplicitResourceTypeS())");
    return E_FAIL;
  }
  // The shared pointer keeps the model alive while the builders below work on a reference to it.
  std::shared_ptr<LatticeNBModel> latticeNBModelReadBack = barGraph->GetLatticeNBModel();
  if (!latticeNBModelReadBack) {
    ZelDiag::NullPtr("Run", ZEL_FILE_STEM, __LINE__, "latticeNBModelReadBack.get()");
    return E_FAIL;
  }
  {
    const std::string folder = DumpFolder();
    if (!folder.empty())
      lattice::helpers::ExportO3P(*latticeNBModelReadBack,
                                  DumpPath(folder, __LINE__, "latticeNBModelReadBack.get()", ".o3p"));
  }

  const int neighborhood = ClassifyVolumeNeighborhood();
  // 3 means that no toolkit could be made for the classification, so there is no basis for
  // choosing a builder.
  if (neighborhood == 3) Raise("QxSFInImplicitBodyQuery_ERR_9305", __LINE__);

  const ZelNoxScaleCategory scale = _factory->GetScale();
  const float amplitude = static_cast<float>(_smoothingAmplitude);
  int created = 0;
  // 1 means the volume has both stitching faces and open faces. This builder takes the volume by
  // reference, which the null check at the start of Run permits.
  if (neighborhood == 1) {
    chrono.Reset("lattice::qx::pb::CreateUnionedBodyStitching");
    created = lattice::qx::pb::CreateUnionedBodyStitching(
        scale, *latticeNBModelReadBack, *_inputBody, *_volume, _smoothingMode, amplitude, _decimationTolerance,
        _factory, _result, _topData, 0, lattice::qx::StitchingToFaces, iProgressBar);
  } else {
    // hardware_concurrency may answer 0 when the number is not known, and the builders get that
    // value unchanged.
    const unsigned threads = std::thread::hardware_concurrency();
    if (neighborhood == 0) {
      chrono.Reset("lattice::qx::pb::CreateTrimmedBody");
      created = lattice::qx::pb::CreateTrimmedBody(scale, *latticeNBModelReadBack, *_inputBody, _volume,
                                                   _smoothingMode, amplitude, _decimationTolerance, _factory,
                                                   _result, _topData, _nbConnectedComponents, threads, iProgressBar);
    } else {
      chrono.Reset("lattice::qx::pb::CreateBody");
      created = lattice::qx::pb::CreateBody(scale, *latticeNBModelReadBack, *_inputBody, _volume, _smoothingMode,
                                            amplitude, _decimationTolerance, _factory, _result, _topData,
                                            _nbConnectedComponents, threads, iProgressBar);
    }
  }
  // A body left behind by a failed builder is removed and _result is cleared, so that GetResult
  // cannot hand out a removed body. The caller then sees the volume as not handled.
  if (created != 0) {
    if (_result) _factory->Remove(_result, 0);
    _result = nullptr;
    return kNotHandled;
  }
  if (!_result) {
    ZelDiag::NullPtr("Run", ZEL_FILE_STEM, __LINE__, "_result");
    return E_FAIL;
  }

  long status = 0;
  if (_settings.GetCleanCutMode() == ZelImplicitBuildOperatorsSettings::CleanCutOn) {
    chrono.Reset("strict cut");
    // The uncut lattice body and the cutting body are temporaries of the cut.
    BodyGuard uncut{_factory, _result};
    ZelListPtrZelCell cells;
    for (int d = 0; d < _inputBody->GetNumberOfDomains(); ++d) {
      ZelCell* domain = _inputBody->GetDomain(d);
      // Only domains of dimension 3 or more take part in the cutting body; wires and faces of the
      // input are passed over.
      if (!domain || domain->GetDimension() < 3) continue;
      ZelCell* cell = domain;  // a solid domain is its own first cell
      if (!cell) {
        ZelDiag::Warning("Run", ZEL_FILE_STEM, __LINE__, "No cell for domain");
        continue;
      }
      cells.Append(cell);
    }
    BodyGuard cutting{_factory, toolKit->CreateBodyFromCells(cells, false)};
    // _result is both the body to cut and the output. That works because CutByCavity gets the
    // first as its own copy of the pointer before it clears the second. The guard above also holds
    // its own copy, so the uncut body is removed once _result points to the new one.
    status = CutByCavity(_result, cutting.body, _result);
    if (status < 0) {
      ZelDiag::Failed("Run", ZEL_FILE_STEM, __LINE__, static_cast<HRESULT>(status));
      _result = nullptr;
      return status;
    }
    // CutByCavity answers 0 with a null body when it could not make the cutting operator, and that
    // case becomes a failure here.
    if (!_result) {
      ZelDiag::NullPtr("Run", ZEL_FILE_STEM, __LINE__, "_result");
      return E_FAIL;
    }
  }
  DumpBody(_result, __LINE__, "_result");
  return status;
}

// Runs a relimit operator with a journal of its own and adds that journal to the caller's only
// after success. A failed cut therefore leaves nothing in the journal of _topData.
long ZelBuildExplicitBodyFromLatticeNB::CutByCavity(ZelBody* bodyToCut, ZelBody* cuttingBody,
                                                    ZelBody*& oResultBodyFromCut) {
  oResultBodyFromCut = nullptr;
  long status = E_FAIL;
  if (!bodyToCut) {
    ZelDiag::NullPtr("CutByCavity", ZEL_FILE_STEM, __LINE__, "bodyToCut");
    return E_INVALIDARG;
  }
  if (!cuttingBody) {
    ZelDiag::NullPtr("CutByCavity", ZEL_FILE_STEM, __LINE__, "cuttingBody");
    // The cast to the signed HRESULT comes before the widening to long. The code thus stays
    // negative where long has 64 bits, and the caller's "status < 0" test sees it.
    return static_cast<HRESULT>(0x8000FFFFu);
  }
  ZelNoxJournalList* topDataJournal = _topData ? _topData->GetJournal() : nullptr;
  if (!topDataJournal) {
    ZelDiag::NullPtr("CutByCavity", ZEL_FILE_STEM, __LINE__, "topDataJournal");
    return static_cast<HRESULT>(0x8000FFFFu);
  }
  DumpBody(bodyToCut, __LINE__, "bodyToCut");
  DumpBody(cuttingBody, __LINE__, "cuttingBody");
  ZelSoftwareConfiguration* config = _topData->GetSoftwareConfiguration();
  if (!config) {
    ZelDiag::NullPtr("CutByCavity", ZEL_FILE_STEM, __LINE__, "config");
    return static_cast<HRESULT>(0x8000FFFFu);
  }
  // The new journal starts with one reference, held here. Each exit before InsertJournal has to
  // release it.
  ZelNoxJournalList* cutJournal = new (std::nothrow) ZelNoxJournalList(config, nullptr);
  if (!cutJournal) {
    ZelDiag::NullPtr("CutByCavity", ZEL_FILE_STEM, __LINE__, "cutJournal");
    return E_OUTOFMEMORY;
  }
  const ZelTopData cutTopData(config, cutJournal);
  ZelIPQxTopRelimitBody* cutOper = ZelPQxCreateTopRelimitBody(_factory, cutTopData, cuttingBody, bodyToCut, 1);
  if (!cutOper) {
    ZelDiag::NullPtr("CutByCavity", ZEL_FILE_STEM, __LINE__, "cutOper");
    cutJournal->Release();
    return 0;
  }
  {
    NoxTkCompatCtx scope;
    try {
      // A nonzero answer needs no branch, since status still holds the E_FAIL it started with.
      if (cutOper->Run() == 0) {
        oResultBodyFromCut = cutOper->GetResult();
        DumpBody(oResultBodyFromCut, __LINE__, "oResultBodyFromCut");
        status = oResultBodyFromCut ? 0 : E_FAIL;
      }
    } catch (ZelError* error) {
      error->Flush();
      status = E_FAIL;
    } catch (...) {
      // Exceptions that are not ZelError pointers go on to the caller, so the operator and the
      // journal are released first.
      cutOper->Release();
      cutJournal->Release();
      throw;
    }
    scope.Rethrow();
  }
  cutOper->Release();
  if (status < 0) {
    ZelDiag::Failed("CutByCavity", ZEL_FILE_STEM, __LINE__, static_cast<HRESULT>(status));
    cutJournal->Release();
    return status;
  }
  // From here on the journal belongs to the caller's journal, so there is no Release on this path.
  topDataJournal->InsertJournal(cutJournal);
  topDataJournal->Tass();
  return 0;
}

// Returns 0 for stitching faces only, 1 for stitching and open faces, 2 for no stitching faces and
// 3 when no toolkit could be made. For example 4 stitching and 0 open faces give 0, 4 and 2 give
// 1, 0 and 6 give 2.
int ZelBuildExplicitBodyFromLatticeNB::ClassifyVolumeNeighborhood() {
  ToolKitPtr toolKit(
      ZelPQxCreateVolumePartitionBodyToolKit(_inputBody, _topData ? _topData->GetSoftwareConfiguration() : nullptr));
  if (!toolKit) return 3;
  ZelListPtrZelFace stitchingFaces, openFaces;
  ZelListPtrZelCell neighborVolumes;
  ZelRawCollint ints1, ints2, ints3, ints4;
  ZelListPtrZelShell shells1, shells2;
  toolKit->GetVolumeNeighborhood(_volume, stitchingFaces, neighborVolumes, ints1, ints2, shells1);
  toolKit->GetVolumeOpenFaces(_volume, openFaces, ints3, ints4, shells2);
  // This test comes first, so a volume with neither kind of face is classed as 2 and not as 0.
  if (stitchingFaces.Size() == 0) return 2;
  if (openFaces.Size() == 0) return 0;
  return 1;
}
