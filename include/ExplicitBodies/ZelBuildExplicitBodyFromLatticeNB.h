#pragma once
// Converter of one lattice volume (an implicit volume whose expression references one
// bar graph, "#BG.1 ") into an explicit closed body. It renders no field itself: it
// reads the lattice model out of the volume's expression, classifies how the volume
// touches its neighbours and hands the model to the lattice library
// (lattice::qx::pb::CreateTrimmedBody, CreateUnionedBodyStitching or CreateBody).
// In strict-cut mode (clean-cut mode 1) the lattice body is then relimited by the solid
// made of the input body's volumes.
//
// One converter serves one volume and one Run. Every pointer given to the constructor is
// borrowed. The result body is created in the factory and is never released by the
// converter: the caller takes it with GetResult and owns it.
//
// Switches (environment, read once at the first run and only when debugging is
// available): "BuildExplicitFromLatticeNBDumpPath" (dump folder), "ForceStrictCut",
// "GhostFacesMode", "MaxNumberOfAllowedNeighborVolumes" (whole-string integers; any
// other text is ignored with a warning line).
#include <cstdint>

#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitBuildOperatorsSettings.h"
#include "ZelVRepType.h"

class ZelGeoFactory;
class ZelBody;
class ZelVolume;
class ZelGeoImplicitSurface;
class ZelTopData;
class ZelNoxProgressBar;

class ExportedByQxScalarFieldsOperators ZelBuildExplicitBodyFromLatticeNB {
 public:
  // Status of a lattice conversion that the caller must redo on its implicit path
  // (strict cut refused, or the lattice library failed).
  static constexpr long kNotHandled = static_cast<long>(0x8000000AL);

  // Stores the five borrowed pointers; no result, smoothing mode 0, amplitude and
  // tolerance 0.0, one connected component, default settings (ghost faces 0, clean
  // cut 0, contact blend 1).
  ZelBuildExplicitBodyFromLatticeNB(ZelGeoFactory* iFactory, ZelBody* iInputBody, ZelVolume* iVolume,
                                    ZelGeoImplicitSurface* iImplicitSurface, ZelTopData* iTopData);
  ZelBuildExplicitBodyFromLatticeNB(const ZelBuildExplicitBodyFromLatticeNB&) = delete;
  ZelBuildExplicitBodyFromLatticeNB& operator=(const ZelBuildExplicitBodyFromLatticeNB&) = delete;
  // Frees nothing but the settings; the result stays in the factory.
  ~ZelBuildExplicitBodyFromLatticeNB();

  // Converts the volume. The progress bar may be null; it is handed to the lattice
  // library unchanged (a refused progress ends the creation with a failure).
  // Returns 0 (or the non-negative code of the cut) with GetResult set; 1 when the
  // expression holds no bar graph or several (nothing converted, no result);
  // kNotHandled (0x8000000A) when a strict cut is asked without ghost faces or the
  // lattice library fails; another negative code on failure (E_FAIL when an input is
  // missing, the code of a failed resource query or cut). Raises (ZelError::Throw of a
  // ZelTopOpIntError, catalogue "QxScalarFieldsOperators") "CONCAT_ERROR_ID(9316)" when
  // the neighbour-tag check is on and two neighbours differ, and
  // "QxSFInImplicitBodyQuery_ERR_9305" when the neighbourhood cannot be classified.
  // On every failure and throw the bodies the run made are removed from the factory;
  // after a successful strict cut the uncut lattice body and the cutting body are
  // removed too, so the factory holds the input bodies and the result only.
  long Run(ZelNoxProgressBar* iProgressBar);

  // The created body (null until a run produced one); the caller owns it.
  ZelBody* GetResult() const { return _result; }

  // Relimits bodyToCut by cuttingBody (keeps the part inside) and records the cut in the
  // journal of the run's top data. oResultBodyFromCut is set to null first, then to the
  // new body. Returns 0 with a result; E_INVALIDARG (0x80070057) for a null body to cut;
  // E_UNEXPECTED (0x8000FFFF) for a null cutting body, a missing journal or
  // configuration; E_FAIL when the relimit fails or gives no body; 0 with a null result
  // when no relimit operator can be made. The inputs are left in the factory.
  long CutByCavity(ZelBody* bodyToCut, ZelBody* cuttingBody, ZelBody*& oResultBodyFromCut);

  // Which creation fits the volume: 0 stitching faces and no open face (trimmed body),
  // 1 stitching and open faces (unioned body with stitching), 2 no stitching face (plain
  // body), 3 no partition toolkit could be made.
  int ClassifyVolumeNeighborhood();

  // Parameters, set by the caller before Run.
  ZelVRepType::SmoothingMode _smoothingMode = ZelVRepType::NONE;
  double _smoothingAmplitude = 0.0;    // handed to the library as a float
  double _decimationTolerance = 0.0;   // handed to the library as is
  uint32_t _nbConnectedComponents = 1; // trimmed and plain creations only
  ZelImplicitBuildOperatorsSettings _settings;

  // Accessors of the same parameters.
  void SetSmoothingMode(ZelVRepType::SmoothingMode iMode) { _smoothingMode = iMode; }
  void SetSmoothingAmplitude(double iAmplitude) { _smoothingAmplitude = iAmplitude; }
  void SetDecimationTolerance(double iTolerance) { _decimationTolerance = iTolerance; }
  void SetNbConnectedComponents(uint32_t iCount) { _nbConnectedComponents = iCount; }
  ZelImplicitBuildOperatorsSettings& GetSettings() { return _settings; }

  // Test hook: sets the text of one of the four switches as if it came from the
  // environment (null unsets it); it stays until changed.
  static void SetSwitchForTest(const char* iName, const char* iValue);

 private:
  ZelGeoFactory* _factory = nullptr;
  ZelBody* _inputBody = nullptr;
  ZelVolume* _volume = nullptr;
  ZelGeoImplicitSurface* _implicitSurface = nullptr;
  ZelBody* _result = nullptr;
  ZelTopData* _topData = nullptr;
};
