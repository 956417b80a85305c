#pragma once
// The common frame of a replay loader: reads the base record of an operator's inputs
// (ZelTopOperator::LoadInOutput) into a factory, a top data and the two input lists.
// Bodies the record added to the factory are removed again when the load ends without
// being kept, so that a refused record leaves nothing behind.
#include <memory>
#include <vector>
#include "ZelBodyFreezeMode.h"
#include "ZelDiagnostics.h"
#include "ZelLists.h"
#include "ZelNoxQrtScaleManager.h"
#include "ZelTopData.h"

class ZelNoxStream;
class ZelGeoFactory;

class ZelImplicitRecordLoad {
 public:
  explicit ZelImplicitRecordLoad(ZelNoxStream& ioStream);
  ~ZelImplicitRecordLoad();
  ZelImplicitRecordLoad(const ZelImplicitRecordLoad&) = delete;
  ZelImplicitRecordLoad& operator=(const ZelImplicitRecordLoad&) = delete;

  // Reads the base record; a negative code after a diagnostic line with iLoader's name.
  HRESULT Read(const char* iLoader);
  // The loaded operator keeps its inputs.
  void Keep() { _kept = true; }

  // The single object of a list when it is a body, else null.
  static ZelBody* SingleBody(const ZelListPtrZelINoxObject& iList);

  ZelGeoFactory* factory = nullptr;
  ZelTopData topData;
  ZelBodyFreezeMode freezeMode = ZelBodyFreezeOn;
  ZelListPtrZelINoxObject inputBodies;   // the first list: the declared input bodies
  ZelListPtrZelINoxObject inputObjects;  // the second list: the declared input objects

 private:
  ZelNoxStream& _stream;
  // Nothing reads the record's scale after the load; the manager ends with the load.
  std::unique_ptr<ZelNoxQrtScaleManager> _scaleManager;
  std::vector<ZelBody*> _before;
  bool _kept = false;
};

// The operator's stream header of a record being read (version 1, name ""): opened by
// Open, closed by Close or, at the latest, when the scope ends, so that a loader that
// gives up leaves no header open.
class ZelImplicitRecordHeader {
 public:
  explicit ZelImplicitRecordHeader(ZelNoxStream& ioStream) : _stream(ioStream) {}
  ~ZelImplicitRecordHeader() { Close(); }
  ZelImplicitRecordHeader(const ZelImplicitRecordHeader&) = delete;
  ZelImplicitRecordHeader& operator=(const ZelImplicitRecordHeader&) = delete;

  // False, after a diagnostic line naming iLoader, when the next field is not the header.
  bool Open(const char* iLoader);
  // False when reading went past the header's group.
  bool Close();

 private:
  ZelNoxStream& _stream;
  size_t _position = 0;
  short _header = 0;
  bool _open = false;
};
