#pragma once
// Declarations shared by the published operator classes.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelImplicitTopOperator.h"

class ZelNoxJournalList;
class ZelGeoFactory;
class ZelTopData;
class ZelBody;

// Members of a published implementation class Zel<Op>TopOperImpl: its allocation, its
// meta-class, and the result access through its extension Zel<Op>TopExt.
#define ZEL_DECLARE_OPERATOR_IMPL(Op)                                                                   \
  ZEL_DECLARE_METACLASS(Zel##Op##TopOperImpl)                                                          \
 public:                                                                                               \
  ~Zel##Op##TopOperImpl() override;                                                                    \
  static Zel##Op##TopOperImpl* New(ZelGeoFactory& iFactory, const ZelTopData& iTopData, Zel##Op##TopExt& iExtension); \
  static const ZelString* GetDefaultOperatorId();                                                      \
  ZelBody* GetResult() override;                                                                       \
  ZelBody* GetResult(ZelNoxJournalList* ioJournal) override;                                           \
                                                                                                       \
 protected:                                                                                            \
  Zel##Op##TopOperImpl(ZelGeoFactory& iFactory, const ZelTopData& iTopData, Zel##Op##TopExt& iExtension); \
                                                                                                       \
 private:                                                                                              \
  Zel##Op##TopExt* Ext() const;                                                                        \
                                                                                                       \
 public:

// Members of a published abstract operator class Zel<Op>TopOper.
#define ZEL_DECLARE_OPERATOR(Op)                                                                        \
  ZEL_DECLARE_METACLASS(Zel##Op##TopOper)                                                              \
 public:                                                                                               \
  ~Zel##Op##TopOper() override;                                                                        \
                                                                                                       \
 protected:                                                                                            \
  Zel##Op##TopOper(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelImplicitOperTopExt& iExtension); \
                                                                                                       \
 public:
