#pragma once
// The resolver of the resource ids of one implicit surface's expression: it asks the
// surface for the object or the implicit resource recorded under an id and builds the
// scalar-field source of the id's kind (bar graph, tetrahedral mesh, scalar grid,
// volume, face, shell, edge, wire or polyhedral body). Sources registered as overloads
// win over building.
//
// Every source it builds is a SFNodeWithExecutionInfos over the source class, of kind
// RESOLVEDREF, carrying one SF::ResourceToSFExecutionInfo whose reference is what the
// source was built from: the ZelINoxObject of a geometric id, the ZelImplicitResource
// of a resource id, or null for a placeholder (an id under which the surface holds
// nothing); GetRefFromResourceToSF reads it back.
//
// Overloads: AddOverload stores a source under an id that holds none yet and returns 0;
// it stores nothing and returns S_FALSE (with a warning line) for an id already taken or
// a null source, so that a null registration never hides an id nor blocks a later one.
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "ExportedByQxScalarFieldsOperators.h"
#include "GetRefFromResourceToSF.h"
#include "NoxSharedPtr.h"
#include "ResourceToSF.h"
#include "SFDomain.h"
#include "SFEngineTypes.h"
#include "SFExecutionInfos.h"
#include "SFResourceResolver.h"
#include "ZelDiagnostics.h"

class ZelBody;
class ZelGeoImplicitSurface;
class ZelINoxObject;
class ZelMathBox;
class ZelPolyBody;
class ZelTolerance;
class ZelSoftwareConfiguration;

// Type of the execution info that points back at what a resolved source was built from.
inline constexpr SF::SFGUID ZelResourceToSFExecutionInfoGUID = SF::ResourceToSFExecutionInfo::TypeGUID;

class ExportedByQxScalarFieldsOperators ZelImplicitResolver : public SF::SFResourceResolver {
 public:
  // iSurface is borrowed and must outlive the resolver. iConfig is borrowed; when null
  // the resolver makes a default configuration of its own and releases it at the end.
  ZelImplicitResolver(ZelSoftwareConfiguration* iConfig, ZelGeoImplicitSurface* iSurface,
                      std::shared_ptr<SF::SFDomain> iDomain);
  ZelImplicitResolver(const ZelImplicitResolver&) = delete;
  ZelImplicitResolver& operator=(const ZelImplicitResolver&) = delete;
  ~ZelImplicitResolver() override;

  // A new source of the id's kind, owned by the caller, or null. The first rule that
  // matches decides: "#BG." a bar graph; the tags of TetMeshToSF, ScalarGridToSF,
  // VolumeToSF, FaceToSF, ShellToSF, EdgeToSF, WireToSF their kinds; any other id with a
  // "#" a polyhedral body; an id without "#" nothing.
  SF::ResourceToSF* CreateResourceToSF(const std::string& iId, SF::ResolutionMode iMode) override;
  SF::ResourceToSF* GetNullResource(const std::string& iId, SF::ResolutionMode iMode) override;
  long AddOverload(const std::string& iId, std::shared_ptr<SF::ResourceToSF> iResource) override;
  std::shared_ptr<SF::ResourceToSF> FindOverload(const std::string& iId) override;
  // The overload of the id when there is one, else a new source (which may be null).
  std::shared_ptr<SF::ResourceToSF> ResolveExpressionId(const std::string& iId, SF::ResolutionMode iMode) override;

  virtual SF::ResourceToSF* GetBarGraphFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain);
  // In mode 1 (ResolutionModeFull) the exact field of the body (signed distance of its
  // closed faces); in any other mode a source without field that records the id and
  // the body, for a model context to resolve later.
  virtual SF::ResourceToSF* GetPolyBodyToSFFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain,
                                                            SF::ResolutionMode iMode);

  SF::ResourceToSF* GetTetMeshToSFFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain);
  SF::ResourceToSF* GetScalarGridToSFFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain);
  SF::ResourceToSF* GetVolumeToSFFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain);
  SF::ResourceToSF* GetFaceToSFFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain);
  SF::ResourceToSF* GetShellToSFFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain);
  SF::ResourceToSF* GetEdgeToSFFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain);
  SF::ResourceToSF* GetWireToSFFromExpressionId(const std::string& iId, const SF::SFDomain* iDomain);

  ZelGeoImplicitSurface* GetSurface() const { return _surface; }
  ZelSoftwareConfiguration* GetSoftwareConfiguration() const { return _swConfig; }
  const std::shared_ptr<SF::SFDomain>& GetDomain() const { return _domain; }

  // The source node of a built source: a SFNodeWithExecutionInfos<T> that takes the
  // source over, of kind RESOLVEDREF, with the info pointing at iRef; the built source
  // is deleted. Null when iBuilt is null or memory runs out.
  template <class T>
  static SF::ResourceToSF* Wrap(T* iBuilt, void* iRef);

  // The box of a body inflated by the length tolerance of its factory; false after a
  // line (naming iFunction at the caller's iStem and iLine) when the factory is gone or its
  // tolerance is not valid.
  static bool InflatedBox(const char* iFunction, std::string_view iStem, int iLine, const ZelBody& iBody,
                          const ZelTolerance*& oTolerance, ZelMathBox& oBox);

 protected:
  // The surface's object under iId (null when none) or a negative status, after a line
  // naming iFunction when there is no surface.
  HRESULT LookUpObject(const char* iFunction, const std::string& iId, ZelINoxObject*& oObject) const;

  // The polyhedral body of an object that is a body of polyhedral topology; null after
  // the line (naming iFunction at the caller's iStem and iLine) of the check that failed.
  nox::SharedPtr<ZelPolyBody> PolyBodyOfObject(const char* iFunction, std::string_view iStem, int iLine,
                                               ZelINoxObject& iObject) const;

  ZelGeoImplicitSurface* _surface;
  bool _ownsSWConfig = false;
  ZelSoftwareConfiguration* _swConfig;
  std::shared_ptr<SF::SFDomain> _domain;
  std::map<std::string, std::shared_ptr<SF::ResourceToSF>> _overloads;
};

template <class T>
SF::ResourceToSF* ZelImplicitResolver::Wrap(T* iBuilt, void* iRef) {
  if (!iBuilt) return nullptr;
  std::unique_ptr<T> built(iBuilt);
  try {
    auto node = std::make_unique<SFNodeWithExecutionInfos<T>>(*built);
    node->MoveFrom(*built);
    node->SetTypeTag(SF::RESOLVEDREF);
    if (ZelFailed(node->AddInfo(std::make_shared<SF::ResourceToSFExecutionInfo>(iRef)))) return nullptr;
    return node.release();
  } catch (const std::bad_alloc&) {
    ZelDiag::Failed("Wrap", "ZelImplicitResolver", __LINE__, E_OUTOFMEMORY);
    return nullptr;
  }
}
