#pragma once
// The common frame of a replay loader: reads the base record of an operator's inputs
// (ZelTopOperator::LoadInOutput) into a factory, a top data and the two input lists.
// Bodies the record added to the factory are removed again when the load ends without
// being kept, so that a refused record leaves nothing behind.
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>
#include "ZelBodyFreezeMode.h"
#include "ZelDiagnostics.h"
#include "ZelLists.h"
#include "ZelNoxQrtScaleManager.h"
#include "ZelTopData.h"

class ZelNoxStream;

// A loader's first check: a record version outside [1, newest] is refused, with the
// loader's line, before anything is read.
#define ZEL_LOADER_REFUSE_UNKNOWN_VERSION(newest)                                                      \
  do {                                                                                                 \
    if (!(iVersion >= 1 && iVersion <= newest)) {                                                      \
      ZelDiag::NotSatisfied(__func__, ZEL_FILE_STEM, __LINE__, "iVersion >= 1 && iVersion <= " #newest); \
      return nullptr;                                                                                  \
    }                                                                                                  \
  } while (0)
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

  // Opens the operator's own header (version 1, name ""); false after the line of iLoader
  // at iStem.
  static bool OpenHeader(ZelNoxStream& ioStream, size_t& oPosition, short& oHeader, const char* iLoader,
                         std::string_view iStem);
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

// The operator's stream header of a record being written (name ""): opened at
// construction, closed when the scope ends, after the fields written in it.
class ZelImplicitRecordHeaderWriter {
 public:
  explicit ZelImplicitRecordHeaderWriter(ZelNoxStream& ioStream, short iVersion = 1);
  ~ZelImplicitRecordHeaderWriter();
  ZelImplicitRecordHeaderWriter(const ZelImplicitRecordHeaderWriter&) = delete;
  ZelImplicitRecordHeaderWriter& operator=(const ZelImplicitRecordHeaderWriter&) = delete;

 private:
  ZelNoxStream& _stream;
  size_t _position = 0;
  short _header = 0;
};
