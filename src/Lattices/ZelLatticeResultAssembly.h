#pragma once
// The shared shape of the lattice operators' runs, one step per call, in the order the
// runs take them:
//   1. Start: the result body, a duplicate of the input made by the extension
//      (ZelImplicitOperTopExt::DuplicateBody), is handed over; from then on a run that
//      ends without Finish removes it from the factory.
//   2. TransferOtherImplicits: when the input has implicit data, the implicit groups of
//      its other volumes are copied onto the result (the target volume filtered out).
//   3. PrepareGroup: the implicit factory, the result's implicit data (made when it has
//      none) and a new volume group.
//   4. BuildBarGraphFormula: the expression text of a single reference to "#BG.1".
//   5. CreateSurface: the implicit surface of that text on the target volume.
//   6. AddDependencyOnResult ("#BPH.1" = the result body), AddResource (other resources,
//      such as a radius grid) and AttachBarGraph (a ZelQxBarGraph on the lattice, checked
//      to wrap that very lattice, as the resource "#BG.1").
//   7. Finish: the group takes the surface and joins the result's implicit data; the
//      result body is handed back for SetResult.
// Each step returns 0, or the run's failure status after its console line ("Error in
// RunOperator at <iFile>:<line> ..."). Whatever was not handed over when the assembly is
// destroyed goes with it: the volume group, the surface and its resources (the last
// reference to the surface is the assembly's), and the result body. A surface that was
// made stays with the group only once Finish succeeded.
#include <memory>
#include <string>
#include <string_view>
#include "NoxSharedPtr.h"
#include "ZelResultBodyGuard.h"
#include "ZelUnicodeString.h"

class LatticeNBModel;
class ZelBody;
class ZelGeoFactory;
class ZelGeoImplicitFactory;
class ZelGeoImplicitSurface;
class ZelImplicitBody;
class ZelImplicitResource;
class ZelImplicitVolumeGroup;
class ZelNoxJournalList;
class ZelSoftwareConfiguration;
class ZelVolume;

class ZelLatticeResultAssembly {
 public:
  // iFile names the run's source file in the console lines.
  ZelLatticeResultAssembly(ZelGeoFactory& iFactory, ZelBody* iResultBody, std::string_view iFile);
  ~ZelLatticeResultAssembly();
  ZelLatticeResultAssembly(const ZelLatticeResultAssembly&) = delete;
  ZelLatticeResultAssembly& operator=(const ZelLatticeResultAssembly&) = delete;

  ZelBody* GetResultBody() const { return _resultBody; }
  ZelGeoImplicitSurface* GetSurface() const { return _surface.get(); }

  int TransferOtherImplicits(ZelSoftwareConfiguration* iConfig, ZelBody& iInput, ZelVolume* iVolume,
                             ZelNoxJournalList* iJournal);
  int PrepareGroup();
  // The builder's status: 0, or negative after an hr line (the runs return it as is).
  static int BuildBarGraphFormula(ZelUnicodeString& oText, std::string_view iFile);
  int CreateSurface(ZelVolume* iVolume, const ZelUnicodeString& iText);
  int AddDependencyOnResult();
  // The surface takes a reference of its own; the caller keeps (and releases) its own.
  int AddResource(const char* iKey, ZelImplicitResource* iResource);
  // iCheckText is the condition printed when the bar graph wraps another lattice;
  // iRefusedText, when not empty, a line printed before the hr line of a refusal.
  int AttachBarGraph(const std::shared_ptr<LatticeNBModel>& iLattice, const char* iCheckText,
                     const char* iRefusedText = "");
  // 0 with oResult set to the result body, now kept; else 1 and oResult null.
  int Finish(ZelBody*& oResult);

  static constexpr const char* kBarGraphKey = "#BG.1";
  static constexpr const char* kResultBodyKey = "#BPH.1";

 private:
  ZelGeoFactory& _factory;
  std::string _file;
  ZelBody* _resultBody;
  ZelResultBodyGuard _guard;
  ZelGeoImplicitFactory* _implicitFactory = nullptr;
  ZelImplicitBody* _implicitBody = nullptr;
  std::unique_ptr<ZelImplicitVolumeGroup> _group;
  nox::SharedPtr<ZelGeoImplicitSurface> _surface;
};
