#pragma once
// The frame of the lattice operators' replay loaders: the base record (through
// ZelImplicitRecordLoad, which removes what a refused record added to the factory), the
// operator's stream header of version 1, labelled fields, the lattice as a bar-graph
// record, and the input body and objects. Every refusal prints one line naming the
// loader and its source file and answers false; the loader then returns null.
#include <memory>
#include <string>
#include <string_view>
#include "ZelImplicitRecordLoad.h"
#include "ZelMathPoint.h"
#include "ZelMathVector.h"

class LatticeNBModel;
class ZelINoxObject;
class ZelNoxStream;

class ZelLatticeRecordLoad {
 public:
  ZelLatticeRecordLoad(ZelNoxStream& ioStream, const char* iLoader, std::string_view iFile);
  ~ZelLatticeRecordLoad();
  ZelLatticeRecordLoad(const ZelLatticeRecordLoad&) = delete;
  ZelLatticeRecordLoad& operator=(const ZelLatticeRecordLoad&) = delete;

  // The base record and the header; a loader version other than 1 is refused (the
  // process goes on).
  bool Open(short iVersion);
  bool ReadDouble(const char* iLabel, double& oValue);
  bool ReadUShort(const char* iLabel, unsigned short& oValue);
  bool ReadULong(const char* iLabel, uint64_t& oValue);
  bool ReadPoint(const char* iLabel, ZelMathPoint& oValue);
  bool ReadVector(const char* iLabel, ZelMathVector& oValue);
  // A field that records may leave out: false without a line when the next field has
  // another label.
  bool ReadOptionalUShort(const char* iLabel, unsigned short& oValue);
  // The bar graph; a record without lattice is refused with "<iCondition> not satisfied.".
  bool ReadLattice(const char* iCondition, std::shared_ptr<LatticeNBModel>& oLattice);
  bool Close();

  // The one input body of the record, else the line "inputBody is nullptr".
  ZelBody* InputBody();
  // Object iPosition (1-based) of the input objects when it exists and is of type
  // iType, else null (no line).
  ZelINoxObject* ObjectAt(int iPosition, unsigned iType) const;
  int ObjectCount() const { return _load.inputObjects.Size(); }
  // A refusal line of the loader: "<iExpression> is nullptr".
  void Null(const char* iExpression) const;
  // A refusal line of the loader: "<iCondition> not satisfied.".
  void NotSatisfied(const char* iCondition) const;

  ZelImplicitRecordLoad& Load() { return _load; }

 private:
  ZelNoxStream& _stream;
  ZelImplicitRecordLoad _load;
  std::string _loader;
  std::string _file;
  size_t _position = 0;
  short _header = 0;
  bool _open = false;
};
