#pragma once
// The run shared by the conformal GC lattice extensions (between two faces, between two
// lists of faces, along given cross-sections, by revolution of a cross-section): the
// duplicate of the input body, the cavity body of the volume with its open and
// stitching faces, the variant's own input check, the pattern scaled into the unit cube,
// the variant's cylinder, the subdivision counts, the generation, the cleaning against
// the cavity, the clash test when the volume has stitching faces (or when the variant
// lets "ActivateBGCavityIntersectionCheck" force it), and the cleaned lattice attached
// as the bar graph "#BG.1" of a new group on the volume (ZelLatticeResultAssembly).
//
// Console lines name "RunOperator" and the variant's source file; errors carry the
// variant's request parameter. Wires the run made for the cylinder are removed from the
// factory on every exit, the cavity body too; a failed run leaves no result body.
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "GeneralizedCylinder.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelLists.h"

class LatticeNBModel;
class ZelINoxObject;
class ZelLatticeRecordLoad;
class ZelNoxOutput;
class ZelNoxStream;
class ZelFace;
class ZelVolume;

// What the variants' runs differ in besides their hooks: file names of the dumps,
// console texts, and the mends some of them take.
struct ZelConformalGCRunOptions {
  const char* inputGeometryDump;   // the factory's dump, after the cylinder
  const char* generatedDump;       // the generated lattice's dump
  const char* cleanedDump;         // the cleaned lattice's dump
  const char* generatedEmptyText;  // the line of a generated lattice without beams
  const char* cleanedEmptyText;    // the line of a cleaned lattice without beams
  bool clashSwitch;                // "ActivateBGCavityIntersectionCheck" forces the clash test
  bool cleaningStatusReturned;     // a refused cleaning returns its status (else 1)
  bool namesMissingPattern;        // a second line when no pattern is set
  bool capsCells;                  // counts beyond kMaxCells, or beyond 32 bits, are refused
  bool degenerateBeforeClash;      // a degenerate cleaned lattice fails before the clash test

  // The runs along cross-sections: their dumps and texts, every mend but the early
  // degenerate check; they differ in the cleaned lattice's text and the clash switch.
  static constexpr ZelConformalGCRunOptions AlongWires(const char* iCleanedEmptyText, bool iClashSwitch) {
    return {"conformalGCWires_inputGeometry.NNOX",
            "conformalGCWires_lattice.o3p",
            "conformalGCWires_cleanLattice.o3p",
            "Generated GCConformalNBLattice is empty.",
            iCleanedEmptyText,
            iClashSwitch,
            true,
            true,
            true,
            false};
  }
};

// What every GC record holds besides the variant's fields, as its loader reads them.
struct ZelConformalGCRecordCommon {
  double barLength = 0.0;
  double barRadius = 0.0;
  std::shared_ptr<LatticeNBModel> pattern;
  ZelBody* inputBody = nullptr;
  ZelVolume* volume = nullptr;

  // The base record, the header and the bar length and radius: false after the line.
  bool ReadHead(ZelLatticeRecordLoad& ioRecord, short iVersion);
  // The pattern, the header's close, the input body and the volume (object 1): false
  // after the line.
  bool ReadTail(ZelLatticeRecordLoad& ioRecord);
  // The values read, into a new operator.
  template <class Op>
  void Apply(Op& ioOperator) const {
    ioOperator.SetVolume(volume);
    ioOperator.SetBarLength(barLength);
    ioOperator.SetBarRadius(barRadius);
    ioOperator.SetLatticePatternNBModel(pattern);
  }
};

class ZelConformalGCLatticeRun : public ZelImplicitOperTopExt {
 public:
  int RunOperator() override;
  // Level 1, record version 1, and a new replay stream factory.
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  static constexpr short kRecordVersion = 1;

  // The most cells (nU nV nW) a capped variant generates, and the most sections a swept
  // cylinder gets (a section layer holds at least 3 x 3 cells).
  static constexpr long long kMaxCells = 2000000;
  static constexpr long long kMaxSections = kMaxCells / 9;
  // The count of a capped variant: floor(iLength / iBarLength), at least 3, and 3 for a
  // quotient that is not finite (a bar length of 0); false when the quotient lies beyond
  // the 32-bit range.
  static bool CappedSubdivisionCount(double iLength, double iBarLength, int& oCount);

  // Subdivision count of a length: floor(iLength / iBarLength), at least 3; 3 for a
  // quotient that is not finite or does not fit 32 bits.
  static int SubdivisionCount(double iLength, double iBarLength);
  // The largest side of a face's box.
  static double LargestSide(const ZelFace& iFace);

  // The parameters every variant takes.
  virtual void SetVolume(ZelVolume* iVolume) { _volume = iVolume; }
  virtual void SetBarLength(double iBarLength) { _barLength = iBarLength; }
  virtual void SetBarRadius(double iBarRadius) { _barRadius = iBarRadius; }
  virtual void SetLatticePatternNBModel(std::shared_ptr<LatticeNBModel> iPattern) { _latticePatternNBModel = iPattern; }

  ZelBody* GetInputBody() const { return _inputBody; }
  ZelVolume* GetVolume() const { return _volume; }
  double GetBarLength() const { return _barLength; }
  double GetBarRadius() const { return _barRadius; }
  const std::shared_ptr<LatticeNBModel>& GetLatticePatternNBModel() const { return _latticePatternNBModel; }

 protected:
  ZelConformalGCLatticeRun(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelConformalGCLatticeRun() override;

  // What the variants differ in.
  virtual const ZelConformalGCRunOptions& RunOptions() const;
  virtual std::string_view File() const = 0;
  virtual const char* RequestTag() const = 0;           // "GC", "GCMultiFace"
  virtual const char* CavityDumpLine() const = 0;       // the line text of the cavity dump's name
  virtual ZelLatticeOperatorIds::Switch DumpSwitch() const = 0;
  // The variant's own inputs, checked before the pattern: 0, or 1 after the lines (and
  // the error).
  virtual int CheckInputs() = 0;
  // The cylinder, after the scaling (iScaleStatus is its status): 0, or the run's return
  // value after the lines (and the error). By default the support count comes from
  // SupportExtent and MakeCylinder makes the sections, a refusal failing with 9353.
  virtual int BuildCylinder(HRESULT iScaleStatus, lattice::qx::GCModel& oModel);
  // Whether the cylinder's wires are the run's own, removed from the factory at its end.
  virtual bool OwnsCylinderWires() const { return true; }
  // The length E of the support count: the larger of the largest sides of the two sides.
  virtual double SupportExtent() const { return 0.0; }
  virtual HRESULT MakeCylinder(int& /*ioSupportCount*/, lattice::qx::GCModel& /*oModel*/) { return E_FAIL; }
  // NURBS first and LINEAR on failure, or LINEAR only.
  virtual bool TriesNURBSFirst() const = 0;
  // The sides of the cylinder closed by envelope bars: none by default.
  virtual lattice::qx::GCEnvelopeConfig Envelope() const { return {}; }

  // Stores error iId (an input error when iInput) with the request parameter, and the
  // role as diagnostic parameter when given.
  void RaiseError(const char* iId, bool iInput, const char* iRole = nullptr);
  // The record of a GC operator: the base record and the stream header (version 1, name
  // ""), "BarLength" and "BarRadius", the variant's fields, then the pattern as a
  // bar-graph record and the header's close.
  void OpenGCRecord(ZelNoxStream& ioStream, size_t& oPosition, short& oHeader);
  void CloseGCRecord(ZelNoxStream& ioStream, size_t iPosition, short iHeader);
  // The input objects of a GC operator: the body, the volume (also when null), then the
  // variant's objects in order: only those that are set, or every one (iNulls Declare:
  // records that count their objects by position read a null back as a null).
  enum class NullInputs { Skip, Declare };
  void RequireGCInputs(const std::vector<ZelINoxObject*>& iObjects, NullInputs iNulls);
  // The dump's banner and the lines every variant starts with: body, volume, bar length
  // and radius, and the pattern line under its label.
  void DumpGCHead(ZelNoxOutput& ioOut, const char* iBannerName, const char* iTag, const char* iPatternLabel) const;
  // The persistent tags of the wires, or "empty ZelWire" for a null one, each followed
  // by a blank, after a field width of 6 set once.
  static void DumpWireTags(ZelNoxOutput& ioOut, const ZelListPtrZelWire& iWires);
  // Refuses a bar length that asks for too many cells or sections: 1 after error 9321
  // naming "BarLength" and its line (iLine, the caller's source line).
  int RefuseBarLength(int iLine, const char* iWhat);
  // The 9350 check of one face: 0, or 1 after the error and its line.
  int CheckExactFace(const ZelFace* iFace, bool iSupport);

  ZelBody* _inputBody;
  ZelVolume* _volume;
  double _barLength;
  double _barRadius;
  std::shared_ptr<LatticeNBModel> _latticePatternNBModel;

 private:
  std::string DumpPath(const std::string& iName) const;
};
