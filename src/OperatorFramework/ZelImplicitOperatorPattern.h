#pragma once
// The shared pattern of every implicit operator triple: the creators' checks, the
// implementation's allocation and the extension's forwarders.
#include "ZelBody.h"
#include "ZelGeoFactory.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelNoxLevels.h"
#include "ZelTopData.h"

namespace ZelImplicitOperatorPattern {

// A body the topological creators accept: dimension 3 with both kind flags set.
inline bool IsSolidBody(const ZelBody& iBody) {
  int dim = -1;
  unsigned char homogeneous = 1, manifold = 1;
  iBody.GetBodyDimension(dim, homogeneous, manifold, nullptr);
  return homogeneous && manifold && dim == 3;
}

// Implementation creator: conforms the top data, allocates the extension from its pool
// and wraps it. Null on a null argument or a failed allocation; a throwing extension
// constructor returns its memory to the pool and lets the exception pass.
template <class Impl, class Ext, class Input>
Impl* CreateImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData, Input iInput) {
  ZelTopData local;
  const ZelTopData& topData =
      ZelImplicitOperTopExt::MakeTopDataConformToImplicitExtension(iTopData, local, ZelNoxCreatorRequestedLevel);
  Ext* extension = new Ext(*iFactory, topData, iInput);
  if (!extension) return nullptr;
  Impl* op = Impl::New(*iFactory, topData, *extension);
  if (!op) delete extension;  // the operator would have owned it
  return op;
}

template <class Impl, class Ext>
Impl* CreateImplForBody(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody) {
  if (!iFactory || !iTopData || !iBody) return nullptr;
  return CreateImpl<Impl, Ext, ZelBody*>(iFactory, iTopData, iBody);
}

}  // namespace ZelImplicitOperatorPattern

// Operator creator ZelCreate<Op>TopOper on a body: null arguments and bodies that are
// not solids are refused, the rest goes to the implementation creator.
#define ZEL_DEFINE_BODY_OPERATOR_CREATORS(Op)                                                          \
  Zel##Op##TopOperImpl* ZelCreate##Op##TopOperImpl(ZelGeoFactory* iFactory, ZelTopData* iTopData,     \
                                                  ZelBody* iBody) {                                   \
    return ZelImplicitOperatorPattern::CreateImplForBody<Zel##Op##TopOperImpl, Zel##Op##TopExt>(       \
        iFactory, iTopData, iBody);                                                                   \
  }                                                                                                   \
  Zel##Op##TopOper* ZelCreate##Op##TopOper(ZelGeoFactory* iFactory, ZelTopData* iTopData, ZelBody* iBody) { \
    if (!iFactory || !iTopData || !iBody) return nullptr;                                             \
    if (!ZelImplicitOperatorPattern::IsSolidBody(*iBody)) return nullptr;                             \
    return ZelCreate##Op##TopOperImpl(iFactory, iTopData, iBody);                                     \
  }

// Implementation's New and meta-classes, and the operator class's meta-class; both
// parents are ZelImplicitTopOperator's meta-class.
#define ZEL_DEFINE_OPERATOR_CLASSES(Op)                                                                \
  ZEL_DEFINE_METACLASS(Zel##Op##TopOper, ZelImplicitTopOperator::StaticMetaClass())                   \
  ZEL_DEFINE_METACLASS(Zel##Op##TopOperImpl, ZelImplicitTopOperator::StaticMetaClass())               \
  Zel##Op##TopOper::Zel##Op##TopOper(ZelGeoFactory& iFactory, const ZelTopData& iTopData,             \
                                     ZelImplicitOperTopExt& iExtension)                               \
      : ZelImplicitTopOperator(iFactory, iTopData, iExtension) {}                                     \
  Zel##Op##TopOper::~Zel##Op##TopOper() = default;                                                    \
  Zel##Op##TopOperImpl::Zel##Op##TopOperImpl(ZelGeoFactory& iFactory, const ZelTopData& iTopData,    \
                                             Zel##Op##TopExt& iExtension)                             \
      : Zel##Op##TopOper(iFactory, iTopData, iExtension) {}                        \
  Zel##Op##TopOperImpl::~Zel##Op##TopOperImpl() = default;                                            \
  Zel##Op##TopOperImpl* Zel##Op##TopOperImpl::New(ZelGeoFactory& iFactory, const ZelTopData& iTopData, \
                                                  Zel##Op##TopExt& iExtension) {                      \
    return new Zel##Op##TopOperImpl(iFactory, iTopData, iExtension);                                  \
  }                                                                                                   \
  Zel##Op##TopExt* Zel##Op##TopOperImpl::Ext() const {                                               \
    return static_cast<Zel##Op##TopExt*>(GetImplicitExtension());                                     \
  }                                                                                                   \
  ZelBody* Zel##Op##TopOperImpl::GetResult() { return Ext()->GetResult(); }                           \
  ZelBody* Zel##Op##TopOperImpl::GetResult(ZelNoxJournalList* ioJournal) { return Ext()->GetResult(ioJournal); }

// Extension overrides of both GetResult operations, reaching the platform base.
#define ZEL_EXTENSION_RESULT_ACCESS                                                         \
  ZelBody* GetResult() override { return ZelExtTopOperator::GetResult(); }                  \
  ZelBody* GetResult(ZelNoxJournalList* ioJournal) override { return ZelExtTopOperator::GetResult(ioJournal); }

// The overrides every operator extension declares: its id, its run, its record level
// and version, its dump, its record writer, and both result accessors.
#define ZEL_DECLARE_EXTENSION_OVERRIDES                                      \
  const ZelString* GetOperatorId() override;                                \
  int RunOperator() override;                                               \
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override; \
  void Dump(ZelNoxOutput& ioOut) override;                                  \
  void WriteInputExt(ZelNoxStream& ioStream) override;                      \
  ZEL_EXTENSION_RESULT_ACCESS
