#pragma once
// Extension of the adaptive LatticeNB operator: its radius description, dump, record and
// run. The run writes the radii into the caller's lattice and puts the old ones back on
// any failure after that; a radius given by points is converted in the run only (the
// parametric values stay as the caller set them), and recorded as those pairs.
#include <memory>
#include <string>
#include "SFEngineTypes.h"
#include "ZelCreateAdaptiveLatticeNBTopOperImpl.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitOperatorPattern.h"
#include "ZelLists.h"
#include "ZelMathPoint.h"
#include "ZelMathVector.h"
#include "ZelNoxMemoryPool.h"

class LatticeNBModel;
class ZelVolume;

class ZelCreateAdaptiveLatticeNBTopExt : public ZelImplicitOperTopExt {
  ZEL_DECLARE_POOLED_CLASS(ZelCreateAdaptiveLatticeNBTopExt)
 public:
  ZelCreateAdaptiveLatticeNBTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody);
  ~ZelCreateAdaptiveLatticeNBTopExt() override;

  const ZelString* GetOperatorId() override;
  int RunOperator() override;
  ZelExtNoxReplay* IsRecordableExt(short& oLevel, short& oVersion) override;
  void Dump(ZelNoxOutput& ioOut) override;
  // The base record, then under a stream header (version 1, name ""): "ArgumentsCount"
  // 0, "RadiusMode", "Radius", the frame ("RadiusReferenceOrigin", "...Direction",
  // "...Left", "...Up"), "RadiusInterpolationMode", "RadiusScalarGridCount" and the
  // values "RadiusSG<i>" (the pairs the points give when only points are set), then the
  // lattice as a bar-graph record (an empty one without lattice).
  void WriteInputExt(ZelNoxStream& ioStream) override;
  void RequireDefinitionOfInputAndOutputObjects() override;
  ZEL_EXTENSION_RESULT_ACCESS

  virtual void SetVolume(ZelVolume* iVolume) { _volume = iVolume; }
  virtual void SetLatticeNBModel(std::shared_ptr<LatticeNBModel> iLattice) { _latticeNBModel = iLattice; }
  virtual void SetRadiusMode(ZelAdaptiveVariableParameterMode iMode) { _radiusMode = iMode; }
  virtual void SetRadius(double iRadius) { _radius = iRadius; }
  virtual void SetRadiusReferencePoint(const ZelMathPoint& iPoint) { _radiusReferencePoint = iPoint; }
  virtual void SetRadiusReferenceDirection(const ZelMathVector& iDirection) { _radiusReferenceDirection = iDirection; }
  virtual void SetRadiusReferenceLeft(const ZelMathVector& iLeft) { _radiusReferenceLeft = iLeft; }
  virtual void SetRadiusReferenceUp(const ZelMathVector& iUp) { _radiusReferenceUp = iUp; }
  virtual void SetRadiusInterpolationMode(SF::InterpolationMode iMode) { _radiusInterpolationMode = iMode; }
  virtual void SetRadiusByParametricValues(const ZelRawColldouble& iValues) { _radiusParametricValues = iValues; }
  virtual void SetRadiusByListOfPointsAndValues(const ZelListValZelMathPoint& iPoints, const ZelRawColldouble& iValues) {
    _radiusPoints = iPoints;
    _radiusValues = iValues;
  }

  // Read access for tests and the host.
  ZelVolume* GetVolume() const { return _volume; }
  const std::shared_ptr<LatticeNBModel>& GetLatticeNBModel() const { return _latticeNBModel; }
  ZelAdaptiveVariableParameterMode GetRadiusMode() const { return _radiusMode; }
  double GetRadius() const { return _radius; }
  const ZelMathPoint& GetRadiusReferencePoint() const { return _radiusReferencePoint; }
  const ZelMathVector& GetRadiusReferenceDirection() const { return _radiusReferenceDirection; }
  SF::InterpolationMode GetRadiusInterpolationMode() const { return _radiusInterpolationMode; }
  const ZelRawColldouble& GetRadiusParametricValues() const { return _radiusParametricValues; }
  // The radius limits of the last run that computed them.
  double GetLastRadiusMin() const { return _lastRadiusMin; }
  double GetLastRadiusMax() const { return _lastRadiusMax; }

  static constexpr short kRecordVersion = 1;

 protected:
  void Clear() override { ZelImplicitOperTopExt::Clear(); }
  // Errors 9370 (three texts), 9371 (two texts and a count) and 9372.
  void MakeParameterNotDefinedError(const std::string& iP1, const std::string& iP2, const std::string& iP3);
  void MakeParameterNotDefinedError(const std::string& iP1, const std::string& iP2, int iCount);
  void MakeParameterOutOfRangeError(const std::string& iName, const std::string& iRelation, const std::string& iKind,
                                    double iValue, double iBound);

 private:
  // The (t, radius) pairs of the field: the parametric values, or those of the points.
  void ConvertPoints(ZelRawColldouble& oPairs) const;

  ZelBody* _inputBody;
  ZelVolume* _volume = nullptr;
  std::shared_ptr<LatticeNBModel> _latticeNBModel;
  ZelAdaptiveVariableParameterMode _radiusMode = ZelAdaptiveVariableParameterModeUndefined;
  double _radius = 0.0;
  ZelMathPoint _radiusReferencePoint{0, 0, 0};
  ZelMathVector _radiusReferenceDirection{0, 0, 0};
  ZelMathVector _radiusReferenceLeft{0, 0, 0};
  ZelMathVector _radiusReferenceUp{0, 0, 0};
  SF::InterpolationMode _radiusInterpolationMode = SF::InterpolationNotSet;
  ZelRawColldouble _radiusParametricValues;
  ZelListValZelMathPoint _radiusPoints;
  ZelRawColldouble _radiusValues;
  double _lastRadiusMin = 0.0;
  double _lastRadiusMax = 0.0;
};
