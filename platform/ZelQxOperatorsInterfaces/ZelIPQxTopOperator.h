#pragma once
// The operator interface of the host: a reference-counted interface that stands for one
// topological operator and reaches its methods. Interfaces of particular operators
// derive from it and add their own methods after these.
//
// ZEL_IPQX_TOP_OPERATOR_OPERATIONS lists the operations in their slot order, each as
// X(kind, return type, name, (parameters), (arguments)); kind FWD is forwarded to the
// operator method of the same name, SPECIAL is implemented by each adapter. The lists of
// the operator interfaces follow the same form (kind MODEL: a lattice-model setter).
#include "ZelBodyFreezeMode.h"
#include "ZelLists.h"
#include "ZelNoxVirtualItf.h"

class ZelGeoFactory;
class ZelString;
class ZelSoftwareConfiguration;
class ZelExtGeoOperator;
class ZelNoxOutput;
class ZelBody;
class ZelNoxJournalList;
class ZelTopData;
class ZelNoxDiagnosis;
class ZelIPQxTopOperator;

#define ZEL_IPQX_TOP_OPERATOR_OPERATIONS(X)                                                          \
  X(FWD, int, Run, (), ())                                                                           \
  X(SPECIAL, ZelGeoFactory*, GetFactory, (), ())                                                     \
  X(FWD, const ZelString*, GetOperatorId, (), ())                                                    \
  X(SPECIAL, void, SetOperatorId, (const ZelString& iId), (iId))                                     \
  X(FWD, void, EnableInterrupt, (bool iOn), (iOn))                                                   \
  X(FWD, ZelSoftwareConfiguration*, GetSoftwareConfiguration, (), ())                               \
  X(SPECIAL, ZelIPQxTopOperator*, IsTopological, (), ())                                             \
  X(FWD, HRESULT, DefineFactory, (ZelGeoFactory * iFactory), (iFactory))                             \
  X(FWD, int, GetSessionIdentifier, (), ())                                                          \
  X(FWD, void, SetWarningMode, (int iMode), (iMode))                                                 \
  X(FWD, int, GetWarningMode, (), ())                                                                \
  X(FWD, int, GetResultStatus, (), ())                                                               \
  X(FWD, void, SetResultStatus, (int iStatus), (iStatus))                                            \
  X(FWD, int, GetNumberOfReplay, (), ())                                                             \
  X(SPECIAL, ZelExtGeoOperator*, GetExtensible, (bool iRequire), (iRequire))                         \
  X(FWD, void, DumpObjects, (ZelNoxOutput & ioOut), (ioOut))                                         \
  X(FWD, ZelBody*, GetResult, (ZelNoxJournalList * ioJournal), (ioJournal))                          \
  X(FWD, ZelBody*, GetResult, (), ())                                                                \
  X(FWD, void, SetFreezeMode, (ZelBodyFreezeMode iMode), (iMode))                                    \
  X(FWD, ZelBodyFreezeMode, GetFreezeMode, (), ())                                                   \
  X(FWD, ZelNoxJournalList*, GetJournal, (), ())                                                     \
  X(FWD, HRESULT, GetInputObjectsForJournal, (ZelListPtrZelINoxObject & oObjects), (oObjects))       \
  X(FWD, bool, HasConsistentResult, (), ())                                                          \
  X(FWD, const ZelTopData&, GetTopData, (), ())                                                      \
  X(FWD, void, SetSoftwareConfiguration, (ZelSoftwareConfiguration * iConfig), (iConfig))           \
  X(FWD, const ZelNoxDiagnosis*, GetWarning, (int iIndex), (iIndex))                                 \
  X(FWD, void, AppendWarning, (ZelNoxDiagnosis * iWarning), (iWarning))                              \
  X(FWD, void, RemoveAllWarning, (), ())                                                             \
  X(FWD, HRESULT, BasicCheckJournal, (), ())                                                         \
  X(FWD, bool, GivesBodyAsResult, (), ())                                                            \
  X(FWD, bool, GivesValidJournalAsResult, (), ())                                                    \
  X(SPECIAL, ZelExtGeoOperator*, GetExtensibleAgain, (bool iRequire), (iRequire))                    \
  X(FWD, HRESULT, CreateManifolds, (), ())                                                           \
  X(FWD, HRESULT, AppendDeclarativeManifoldAgent, (void* iAgent), (iAgent))                          \
  X(FWD, ZelBody*, GetLiveResult, (ZelNoxJournalList * ioJournal), (ioJournal))                      \
  X(FWD, ZelBody*, GetLiveResult, (), ())                                                            \
  X(FWD, void*, GetContextForFastRun, (), ())                                                        \
  X(FWD, void, EnableCellTracker, (bool iOn), (iOn))                                                 \
  X(FWD, bool, IsCellTrackerEnable, (), ())                                                          \
  X(FWD, void*, CreateCellTracker, (), ())                                                           \
  X(FWD, HRESULT, SetVoBTool, (void* iTool), (iTool))                                                \
  X(FWD, HRESULT, GetVoBResults, (void* oResults), (oResults))                                       \
  X(FWD, HRESULT, SetDRepBehavior, (int iBehavior), (iBehavior))                                     \
  X(FWD, void, SetFailsafeMode, (int iMode), (iMode))                                                \
  X(FWD, int, GetFailsafeMode, (), ())                                                               \
  X(FWD, ZelNoxDiagnosis*, GetFailsafeDiagnosis, (), ())                                             \
  X(FWD, HRESULT, ReadInputBodies, (ZelListPtrZelBody & oBodies), (oBodies))

// A pure virtual declaration of one listed operation.
#define ZEL_IPQX_DECLARE_OPERATION(Kind, Return, Name, Params, Args) virtual Return Name Params = 0;

class ZelIPQxTopOperator : public ZelNoxVirtualItf {
 public:
  // GetFactory: the operator's factory. IsTopological: this interface when the operator
  // gives a body as result, else null. GetExtensible and GetExtensibleAgain: the
  // operator's extension; without one, the one it makes on request when iRequire, else
  // null. The rest reach the operator method of the same name.
  ZEL_IPQX_TOP_OPERATOR_OPERATIONS(ZEL_IPQX_DECLARE_OPERATION)

 protected:
  ZelIPQxTopOperator();
  ~ZelIPQxTopOperator() override;
};

// The meta-class of the operator interface, the parent of the library's interfaces.
class ZelIPQxTopOperatorImpl {
 public:
  static const ZelNoxItfMetaClass* ZelIPQxTopOperator_MetaClass();
};

extern const GUID IID_ZelIPQxTopOperator;
