#pragma once
// What the periodic-surface extensions share: the inputs every one of them takes (body,
// volume, pattern type, arguments, open faces of the two sub-domains, limits mode), their
// declaration, record and dump lines, range checks, sub-domain extraction and dumps, and
// the steps of a run that attach a new implicit surface to the result body.
//
// Console lines name the derived extension's source file (iStem of the constructor).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include "NoxSharedPtr.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelLists.h"
#include "ZelMathTransformation.h"
#include "ZelResultBodyGuard.h"
#include "ZelTPMSType.h"
#include "ZelTopData.h"
#include "ZelUnicodeString.h"

class ZelGeoImplicitFactory;
class ZelGeoImplicitSurface;
class ZelImplicitBody;
class ZelImplicitVolumeGroup;
class ZelNoxJournalList;
class ZelSoftwareConfiguration;
class ZelVolume;
namespace SF {
class SFSWContext;
}

class ZelPeriodicSurfaceTopExt : public ZelImplicitRunTopExt {
 public:
  virtual void SetVolume(ZelVolume* iVolume);
  virtual void SetTPMSType(ZelTPMSType iType);
  virtual void SetArg(int iIndex, double iValue);
  virtual void SetSubDomain1OpenFaces(ZelListPtrZelFace& iFaces);
  virtual void SetSubDomain2OpenFaces(ZelListPtrZelFace& iFaces);
  virtual void SetLimitsMode(int iMode);
  // The input body, the volume, then the open faces of both sub-domains in order.
  void RequireDefinitionOfInputAndOutputObjects() override;

  ZelBody* GetInputBody() const { return _inputBody; }
  ZelVolume* GetVolume() const { return _volume; }
  ZelTPMSType GetTPMSType() const { return _tpmsType; }
  const ZelRawColldouble& GetArgs() const { return _args; }
  int GetLimitsMode() const { return _limitsMode; }
  const ZelListPtrZelFace& GetSubDomain1OpenFaces() const { return _subDomain1OpenFaces; }
  const ZelListPtrZelFace& GetSubDomain2OpenFaces() const { return _subDomain2OpenFaces; }

  // 0 when min <= value <= max and value is finite; else E_FAIL with error 9321 stored and
  // the line "<iRangeLabel><name> value is too small/big ...".
  HRESULT CheckIfParameterIsInRange(const ZelUnicodeString& iName, double iMin, double iMax, double iValue);

  // How the extraction of a sub-domain treats its faces and failures.
  struct ExtractionRules {
    bool matchFacesByTag = false;     // open faces recognised by persistent tag, else by address
    bool storeError = true;           // a failure stores error 9324 naming the sub-domain
    bool emptyResultFails = true;     // an extraction without body fails the run
  };

 protected:
  ZelPeriodicSurfaceTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody,
                           std::string_view iStem, const char* iRangeLabel);
  ~ZelPeriodicSurfaceTopExt() override;

  // The run's context: the configuration's level and this operator's limits mode.
  SF::SFSWContext MakeContext() const;

  // ---- record and dump pieces, in the order the records hold them
  void WriteArgs(ZelNoxStream& ioStream) const;
  void WriteOpenFaceCounts(ZelNoxStream& ioStream) const;
  void WriteAffine(ZelNoxStream& ioStream, unsigned char iOn, const ZelMathTransformation& iMatrix) const;
  // Body, volume and pattern type.
  void DumpInputs(ZelNoxOutput& ioOut) const;
  void DumpArgs(ZelNoxOutput& ioOut) const;
  void DumpOpenFaces(ZelNoxOutput& ioOut) const;
  void DumpAffine(ZelNoxOutput& ioOut, unsigned char iOn, const ZelMathTransformation& iMatrix) const;

  // ---- steps of a run; each int step is 0 or the run's failure code after its line


  // The sub-domain bodies of the open faces, each guarded until the run keeps it, and
  // dumped to iDumpPath when it is set.
  struct SubDomains {
    ZelBody* body[2] = {nullptr, nullptr};
    std::unique_ptr<ZelResultBodyGuard> guard[2];
    void Keep();
  };
  int ExtractSubDomains(const RunFrame& iFrame, const ExtractionRules& iRules, const std::string& iDumpPath,
                        SubDomains& oSubDomains);
  int ExtractSubDomain(int iSubDomain, const ZelListPtrZelFace& iOpenFaces, const ZelTopData& iTopData,
                       const ExtractionRules& iRules, ZelBody*& oBody);
  int DumpSubDomain(int iSubDomain, ZelBody& iBody, const std::string& iDumpPath);

  // The result keeps the input's other implicit volumes (all but the volume of the run).
  int TransferOtherImplicits(const RunFrame& iFrame, ZelBody& ioResult);
  // The implicit factory, the result's implicit body attribute and a new volume group.
  struct SurfaceTarget {
    ZelGeoImplicitFactory* factory = nullptr;
    ZelImplicitBody* attribute = nullptr;
    std::unique_ptr<ZelImplicitVolumeGroup> group;
    SurfaceTarget();
    ~SurfaceTarget();
  };
  int PrepareSurfaceTarget(ZelGeoFactory& iFactory, ZelBody& ioResult, SurfaceTarget& oTarget);
  // Records the sub-domain bodies on the surface under their resource ids: both or none,
  // or with iFirstSuffices whichever there are once the first is there.
  int AddSubDomainDependencies(ZelGeoImplicitSurface& ioSurface, const SubDomains& iSubDomains,
                               bool iFirstSuffices = false);
  // The group takes the surface and the attribute takes the group.
  int AttachSurface(SurfaceTarget& ioTarget, ZelGeoImplicitSurface& iSurface);

  // The steps of a periodic surface's run: the variant's checks, the sub-domains, the
  // variant's copy of the input into an empty result body (without copyInput the result
  // is a duplicate of the input made before the checks), the other implicits, the target
  // and the variant's surface. The result and the sub-domain bodies stay only when every
  // step succeeds. 0, or the failing step's code.
  struct RunSteps {
    const ExtractionRules& extraction;
    const std::string& dumpPath;
    std::function<int(const RunFrame&)> check;
    std::function<int(const ZelTopData&, ZelBody&)> copyInput;
    std::function<int(const RunFrame&, const SubDomains&, SurfaceTarget&)> createSurface;
  };
  int RunPeriodicSurface(const RunSteps& iSteps);

  // The sub-domain checks every run makes: the open-face lists are both empty or both set.
  bool OpenFaceListsMatch() const {
    return (_subDomain1OpenFaces.Size() == 0) == (_subDomain2OpenFaces.Size() == 0);
  }

  const char* _rangeLabel;
  ZelBody* _inputBody;
  ZelVolume* _volume;
  ZelTPMSType _tpmsType;
  ZelRawColldouble _args;
  int _limitsMode;
  ZelListPtrZelFace _subDomain1OpenFaces;
  ZelListPtrZelFace _subDomain2OpenFaces;
};
