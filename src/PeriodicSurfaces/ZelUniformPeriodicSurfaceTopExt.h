#pragma once
// The periodic-surface extensions of one periodicity and one thickness (the TPMS infill and
// the TPMS shell surface): those parameters, the cylindrical wrap, their limit queries,
// record and dump lines, and the reading of their records.
#include <cstdint>
#include <vector>
#include "ZelMathPoint.h"
#include "ZelMathVector.h"
#include "ZelCreateTPMSLimits.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelPeriodicSurfaceTopExt.h"

class ZelUniformPeriodicSurfaceTopExt : public ZelPeriodicSurfaceTopExt {
 public:
  virtual void SetPeriodicity(double iPeriodicity);
  virtual void SetThickness(double iThickness);
  virtual void SetCylindricalTransformation(unsigned char iOn);
  virtual void SetCylindricalTransformationAxisOrigin(const ZelMathPoint& iOrigin);
  virtual void SetCylindricalTransformationAxisOrientation(const ZelMathVector& iOrientation);
  virtual void SetCylindricalTransformationPeriodicity(double iPeriodicity);
  virtual void SetPatternLength(double iLength);
  virtual void SetNbOfAngularRepetitions(int iCount);
  virtual HRESULT GetPeriodicityLimits(double& oMin, double& oMax);
  virtual HRESULT GetThicknessLimits(double& oMin, double& oMax);
  virtual bool IsSupportedTPMSType(ZelTPMSType iType);

  double GetPeriodicity() const { return _periodicity; }
  double GetThickness() const { return _thickness; }
  unsigned char GetCylindricalTransformation() const { return _cylindricalTransformation; }
  double GetCylindricalPeriodicity() const { return _cylindricalPeriodicity; }
  const ZelMathPoint& GetCylindricalAxisOrigin() const { return _cylindricalAxisOrigin; }
  const ZelMathVector& GetCylindricalAxisOrientation() const { return _cylindricalAxisOrientation; }

  // The fields of a record of either operator; the affine ones only where iAffineVersion
  // is given, the limits mode from iLimitsModeVersion on.
  struct Record {
    uint32_t type = 0;
    double periodicity = 0.0;
    double thickness = 0.0;
    std::vector<double> args;
    uint32_t count1 = 0;
    uint32_t count2 = 0;
    bool cylindrical = false;
    double cylindricalPeriodicity = 0.0;
    ZelMathPoint origin;
    ZelMathVector orientation;
    bool affine = false;
    ZelMathTransformation matrix;
    int64_t limitsMode = 1;
  };
  // Reads the operator's own header after the base record; false after the line of the
  // field that failed, written for iLoader at iStem.
  static bool ReadRecord(ZelNoxStream& ioStream, const char* iLoader, std::string_view iStem, short iVersion,
                         short iAffineVersion, short iLimitsModeVersion, Record& oRecord);
  // The input body, the volume and the open faces of both sub-domains of a loaded record;
  // false after the line of the one that is missing, written for iLoader at iStem.
  static bool CollectInputs(const ZelImplicitRecordLoad& iLoad, const Record& iRecord, const char* iLoader,
                            std::string_view iStem, ZelBody*& oInputBody, ZelVolume*& oVolume,
                            ZelListPtrZelFace& oFaces1, ZelListPtrZelFace& oFaces2);
  // Sets a loaded operator's parameters from a record.
  template <class Oper>
  static void Apply(Oper& ioOper, const Record& iRecord, ZelVolume* iVolume, ZelListPtrZelFace& iFaces1,
                    ZelListPtrZelFace& iFaces2) {
    ioOper.SetVolume(iVolume);
    ioOper.SetTPMSType(static_cast<ZelTPMSType>(static_cast<int32_t>(iRecord.type)));
    ioOper.SetPeriodicity(iRecord.periodicity);
    ioOper.SetThickness(iRecord.thickness);
    if (iFaces1.Size() > 0) ioOper.SetSubDomain1OpenFaces(iFaces1);
    if (iFaces2.Size() > 0) ioOper.SetSubDomain2OpenFaces(iFaces2);
    ioOper.SetCylindricalTransformation(iRecord.cylindrical ? 1 : 0);
    ioOper.SetCylindricalTransformationAxisOrientation(iRecord.orientation);
    ioOper.SetCylindricalTransformationAxisOrigin(iRecord.origin);
    ioOper.SetCylindricalTransformationPeriodicity(iRecord.cylindricalPeriodicity);
    ioOper.SetLimitsMode(static_cast<int>(iRecord.limitsMode));
    for (size_t i = 0; i < iRecord.args.size(); ++i) ioOper.SetArg(static_cast<int>(i) + 1, iRecord.args[i]);
  }
  // A loader after its version check: the base record, ReadRecord, CollectInputs, a new
  // operator from iCreate with the record's parameters (Apply), then iMore(operator,
  // record) for the operator's own; null after the line of what failed.
  template <class Oper, class Create, class More>
  static Oper* Load(ZelNoxStream& ioStream, const char* iLoader, std::string_view iStem, short iVersion,
                    short iAffineVersion, short iLimitsModeVersion, Create iCreate, More iMore) {
    ZelImplicitRecordLoad load(ioStream);
    if (load.Read(iLoader) < 0) return nullptr;
    Record record;
    if (!ReadRecord(ioStream, iLoader, iStem, iVersion, iAffineVersion, iLimitsModeVersion, record)) return nullptr;
    ZelBody* inputBody = nullptr;
    ZelVolume* volume = nullptr;
    ZelListPtrZelFace faces1, faces2;
    if (!CollectInputs(load, record, iLoader, iStem, inputBody, volume, faces1, faces2)) return nullptr;
    Oper* op = iCreate(load.factory, &load.topData, inputBody);
    if (!op) return nullptr;
    Apply(*op, record, volume, faces1, faces2);
    iMore(*op, record);
    load.Keep();
    return op;
  }

 protected:
  using ZelPeriodicSurfaceTopExt::ZelPeriodicSurfaceTopExt;

  // The limit calculator of the current parameters; periodicity only when iWithPeriodicity.
  void ConfigureLimits(ZelCreateTPMSLimits& ioLimits, bool iWithPeriodicity) const;
  // iQuery's answer on the limit calculator of the current parameters.
  template <class Query>
  auto WithLimits(bool iWithPeriodicity, Query&& iQuery) {
    ZelCreateTPMSLimits limits(*_inputBody, MakeContext());
    ConfigureLimits(limits, iWithPeriodicity);
    return iQuery(limits);
  }
  // Type, periodicity, thickness, arguments and open-face counts, then the cylindrical wrap.
  void WriteUniformFields(ZelNoxStream& ioStream) const;
  void WriteCylindrical(ZelNoxStream& ioStream) const;
  // Body, volume, type, periodicity, thickness, arguments, open faces, cylindrical wrap.
  void DumpUniformFields(ZelNoxOutput& ioOut) const;

  double _periodicity = 0.0;
  double _thickness = 0.0;
  unsigned char _cylindricalTransformation = 0;
  double _cylindricalPeriodicity = 0.0;
  ZelMathPoint _cylindricalAxisOrigin;
  ZelMathVector _cylindricalAxisOrientation;
};
