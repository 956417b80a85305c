/*
 * Gives the beams of a lattice a radius, uniform or varying along a direction, and adds the
 * lattice as a bar graph to a duplicate of the input body. A run checks its inputs, turns the
 * radius description into an expression text, creates the surface, evaluates the text at the
 * lattice nodes and writes the values into the lattice before the bar graph is attached. The
 * lattice is shared, so a guard undoes those writes if a later step fails. The lattice, volume and
 * radius mode must be set before a run. The record holds the same inputs, and the loader rebuilds
 * an operator from them in the order they were written.
 */
#include "ZelCreateAdaptiveLatticeNBTopExt.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <memory>
#include <new>
#include <string>
#include <vector>
#include "DebugChrono.h"
#include "LatticeExport.h"
#include "LatticeNBModel.h"
#include "NoxSharedPtr.h"
#include "PolyBodyHelpers.h"
#include "QxScalarFieldsContext.h"
#include "SFDagFromExpression.h"
#include "SFKVectorGrid.h"
#include "ScalarGridFloatVec.h"
#include "ZelCells.h"
#include "ZelCreateBarGraphLimits.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitCompositionExpressionBuilder.h"
#include "ZelImplicitExpressionBuilder.h"
#include "ZelImplicitResolver.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelLatticeRecordLoad.h"
#include "ZelLatticeResultAssembly.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelQxBarGraph.h"
#include "ZelQxScalarGrid.h"
#include "ZelRunDiagnostics.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTopOpInError.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateAdaptiveLatticeNBTopExt)

namespace {

constexpr const char* kCatalogue = "QxScalarFieldsOperators";
// Ties the expression to its data: the text names the grid by this key, and the run adds the grid
// as a resource under the same key. Both uses must stay equal.
constexpr const char* kRadiusGridKey = "#SG.Radius";

// Meant for one short number: snprintf cuts the text at 63 characters. With "%g", six significant
// digits remain, so 0.12345678 gives "0.123457".
std::string Printf(const char* iFormat, double iValue) {
  char text[64];
  std::snprintf(text, sizeof text, iFormat, iValue);
  return text;
}

// Writes new radii into a lattice, keeping the old ones, which go back unless the run
// keeps the new ones. An old beam radius that is its node's old radius (bit for bit) is
// not kept apart: it comes back from the node; the others are kept by beam. Beams are
// reached node by node on all cores, each from its lower end (a beam from a node to
// itself is listed twice there, once taken).
class RadiiGuard {
 public:
  explicit RadiiGuard(LatticeNBModel& ioLattice) : _lattice(ioLattice) {}
  ~RadiiGuard() {
    // A run that stops before Write has nothing to undo, and a finished one has called Keep.
    if (_kept || !_written) return;
    for (uint32_t k = 0; k < _nodes.size(); ++k) _lattice.GetNodeFromId(k).radius = _nodes[k];
    // Old values come from _nodes and _others, not from the lattice, so this pass does not depend
    // on the nodes having been restored first.
    ForEachBeam([&](LatticeNBModel::BeamType& ioBeam) {
      // Binary search by beam address; it relies on the sort at the end of Write. A beam that is
      // not found had its nodes' radii.
      const auto own = std::lower_bound(_others.begin(), _others.end(), Other{&ioBeam, 0.0, 0.0},
                                        [](const Other& a, const Other& b) { return a.beam < b.beam; });
      if (own != _others.end() && own->beam == &ioBeam) {
        ioBeam.firstRadius = own->first;
        ioBeam.secondRadius = own->second;
      } else {
        ioBeam.firstRadius = _nodes[ioBeam.first];
        ioBeam.secondRadius = _nodes[ioBeam.second];
      }
    });
  }
  RadiiGuard(const RadiiGuard&) = delete;
  RadiiGuard& operator=(const RadiiGuard&) = delete;
  // Node radii from iValues (one per node, in id order), then both ends of each beam
  // from its own nodes.
  void Write(const double* iValues) {
    // Call at most once per guard: a second call would save the new radii as if they were the old
    // ones.
    _written = true;
    // This size is also the node range of ForEachBeam, so it must be set before the beams are
    // visited, here and in the destructor.
    _nodes.resize(_lattice.NumNodes());
    // Each index touches one node and one slot of _nodes, so the threads need no lock.
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, static_cast<uint32_t>(_nodes.size()), 4096),
                      [&](const tbb::blocked_range<uint32_t>& r) {
                        for (uint32_t k = r.begin(); k != r.end(); ++k) {
                          auto& node = _lattice.GetNodeFromId(k);
                          _nodes[k] = node.radius;
                          node.radius = iValues[k];
                        }
                      });
    // Comparing bits makes the way back exact: 0.0 and -0.0 count as different, and a NaN equals
    // the same NaN, which == would deny.
    auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
    // One list per thread lets the parallel visit append without a lock.
    tbb::enumerable_thread_specific<std::vector<Other>> others;
    ForEachBeam([&](LatticeNBModel::BeamType& ioBeam) {
      // The nodes already hold new radii here, so the comparison uses the saved ones. It must come
      // before the two assignments below, which overwrite the beam. Example: old node radii 1 and
      // 2 with a beam 1 to 2 store nothing; a beam 1 to 1.5 is stored.
      if (!same(ioBeam.firstRadius, _nodes[ioBeam.first]) || !same(ioBeam.secondRadius, _nodes[ioBeam.second]))
        others.local().push_back({&ioBeam, ioBeam.firstRadius, ioBeam.secondRadius});
      ioBeam.firstRadius = _lattice.GetNodeFromId(ioBeam.first).radius;
      ioBeam.secondRadius = _lattice.GetNodeFromId(ioBeam.second).radius;
    });
    // The thread lists arrive in no fixed order; sorting the merged list by address is what allows
    // the search in the destructor.
    for (const auto& list : others) _others.insert(_others.end(), list.begin(), list.end());
    std::sort(_others.begin(), _others.end(), [](const Other& a, const Other& b) { return a.beam < b.beam; });
  }
  void Keep() { _kept = true; }

 private:
  // Old radii of one beam, keyed by its address: beams must not be added, removed or moved in
  // memory while the guard may still restore them.
  struct Other {
    const LatticeNBModel::BeamType* beam;
    double first, second;
  };
  // iVisit(beam) for every beam once, on all cores.
  template <class Visit>
  void ForEachBeam(Visit&& iVisit) {
    auto& graph = _lattice.GetGraph();
    tbb::parallel_for(tbb::blocked_range<uint32_t>(0, static_cast<uint32_t>(_nodes.size()), 4096),
                      [&](const tbb::blocked_range<uint32_t>& r) {
                        for (uint32_t v = r.begin(); v != r.end(); ++v) {
                          bool selfTaken = false;
                          for (auto [e, end] = boost::out_edges(v, graph); e != end; ++e) {
                            const size_t t = boost::target(*e, graph);
                            // An edge is listed at both of its nodes. The beam between 3 and 7 is
                            // taken at node 3 and skipped at node 7, so two threads do not write
                            // the same beam.
                            if (t < v) continue;
                            if (t == v) {
                              // The flag flips at each listing of a self edge: true at the first,
                              // which is visited, false at the second, which is skipped.
                              selfTaken = !selfTaken;
                              if (!selfTaken) continue;
                            }
                            iVisit(graph[*e]);
                          }
                        }
                      });
  }

  LatticeNBModel& _lattice;
  // Old node radii, indexed by node id.
  std::vector<double> _nodes;
  std::vector<Other> _others;  // old beam radii that are not their nodes', by beam
  bool _written = false;
  bool _kept = false;
};

}  // namespace

using Ext = ZelCreateAdaptiveLatticeNBTopExt;

Ext::ZelCreateAdaptiveLatticeNBTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData, ZelBody* iInputBody)
    : ZelImplicitOperTopExt(iFactory, iTopData), _inputBody(iInputBody) {}

// Lets go of this object's share of the lattice; the model lives on while another owner holds it.
Ext::~ZelCreateAdaptiveLatticeNBTopExt() {
  _volume = nullptr;
  _latticeNBModel.reset();
  ZelImplicitOperTopExt::Clear();
}

const ZelString* Ext::GetOperatorId() { return ZelCreateAdaptiveLatticeNBTopOperImpl::GetDefaultOperatorId(); }

ZelExtNoxReplay* Ext::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, kRecordVersion);
}

// ---- errors

void Ext::MakeParameterNotDefinedError(const std::string& iP1, const std::string& iP2, const std::string& iP3) {
  auto* error = new ZelTopOpInError("QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9370", kCatalogue);
  error->SetNLSDiagnosticParams({ZelUnicodeString(iP1), ZelUnicodeString(iP2), ZelUnicodeString(iP3)});
  error->SetNLSAdviceParams({ZelUnicodeString(iP1), ZelUnicodeString(iP3)});
  SetPendingError(error);
}

// Chosen when the third argument is an int, as with the number of pairs found. That count appears
// in the diagnostic but not in the advice.
void Ext::MakeParameterNotDefinedError(const std::string& iP1, const std::string& iP2, int iCount) {
  auto* error = new ZelTopOpInError("QxSFInAdaptiveLatticeNBParameterNotDefined_ERR_9371", kCatalogue);
  error->SetNLSDiagnosticParams({ZelUnicodeString(iP1), ZelUnicodeString(iP2), ZelUnicodeString(std::to_string(iCount))});
  error->SetNLSAdviceParams({ZelUnicodeString(iP1)});
  SetPendingError(error);
}

// The diagnostic arguments follow the order of a comparison: "Radius", 0.2, "<", "Min", 0.5 for a
// radius of 0.2 under a minimum of 0.5. The request takes the value before the name.
void Ext::MakeParameterOutOfRangeError(const std::string& iName, const std::string& iRelation, const std::string& iKind,
                                       double iValue, double iBound) {
  auto* error = new ZelTopOpInError("QxSFAdaptiveLatticeNBInParameterOutOfRange_ERR_9372", kCatalogue);
  const ZelUnicodeString value(Printf("%g", iValue)), bound(Printf("%g", iBound)), name(iName);
  error->SetNLSRequestParams({value, name});
  error->SetNLSDiagnosticParams({name, value, ZelUnicodeString(iRelation), ZelUnicodeString(iKind), bound});
  error->SetNLSAdviceParams({name});
  SetPendingError(error);
}

// ---- radius field

void Ext::ConvertPoints(ZelRawColldouble& oPairs) const {
  oPairs.RemoveAll();
  if (_radiusParametricValues.Size() > 0) {
    oPairs = _radiusParametricValues;
    return;
  }
  if (_radiusPoints.Size() != _radiusValues.Size()) return;
  for (int i = 1; i <= _radiusPoints.Size(); ++i) {
    // The parameter is the projection on the reference direction, which is not normalised here:
    // with the origin at 0 and direction (0,0,2), the point (0,0,3) gets t = 6. Points keep the
    // order they were given in.
    oPairs.Append((_radiusPoints[i] - _radiusReferencePoint).Dot(_radiusReferenceDirection));
    oPairs.Append(_radiusValues[i]);
  }
}

// ---- run

int Ext::RunOperator() {
  // Returns 0 on success and a non-zero code on failure. All checks on the radius description come
  // before the surface is created, and the lattice is not written until the new radii have been
  // computed.
  lattice::helpers::DebugChrono chrono("ZelCreateAdaptiveLatticeNBTopExt::RunOperator", "checks, radius text, surface");
  Clear();
  ZelGeoFactory* factory = _factory;
  ZEL_RUN_RETURN_IF_NULL(factory, 1);
  ZelSoftwareConfiguration* config = GetSoftwareConfiguration();
  ZEL_RUN_RETURN_IF_NULL(config, 1);
  std::unique_ptr<ZelNoxJournalList> ownJournal;
  ZelNoxJournalList* journal = GetRunJournal(ownJournal);
  ZEL_RUN_RETURN_IF_NULL(journal, 1);
  const ZelTopData topData(GetTopData());
  const ZelTolerance& tolerance = factory->GetTolerance();
  // The result is assembled on this duplicate, while the radius limits below are taken from the
  // input body.
  ZelBody* resultBody = DuplicateBody(_inputBody, topData, ZEL_FILE_STEM);
  if (!resultBody) return 1;
  ZelLatticeResultAssembly assembly(*factory, resultBody, ZEL_FILE_STEM);
  const QxScalarFieldsContext context(GetNoxLevel(config, ""));

  ZEL_RUN_RETURN_IF_NULL(_latticeNBModel, 1);
  ZelCreateBarGraphLimits limits(*_inputBody, *_latticeNBModel, context);
  // Checked before the limits are asked for, since they are computed with this volume.
  if (!_volume) {
    SetPendingError(new ZelTopOpInError("QxSFAdaptiveLatticeNBInCavityVolumeNotDefined_ERR_9373", kCatalogue));
    ZEL_RUN_NULL(_volume);
    return 1;
  }
  limits.SetVolume(_volume);
  double rMin = 0.0, rMax = 0.0;
  if (const HRESULT hr = limits.GetRadiusLimits(rMin, rMax); hr < 0) {
    ZEL_RUN_FAILED(hr);
    return 1;
  }
  // Stored before the radius is checked, so the limits can still be read after a run that refused
  // the radius.
  _lastRadiusMin = rMin;
  _lastRadiusMax = rMax;

  // Radius mode, field and text.
  std::string radiusText;
  nox::SharedPtr<ZelQxScalarGrid> radiusQxGrid;
  if (_radiusMode == ZelAdaptiveVariableParameterModeUndefined) {
    MakeParameterNotDefinedError("Radius", "Undefined", "Spatial variation Mode");
    ZEL_RUN_ERROR("Bar Graph Radius spatial variation has not been setted.");
    return 1;
  }
  if (_radiusMode == ZelAdaptiveVariableParameterModeUniform) {
    // The limits themselves are accepted: with limits 0.5 and 3, a radius of 0.5 or 3 passes and
    // 0.4 is refused. A varying radius is not refused this way; its expression is bounded by the
    // same two values.
    if (rMin > _radius) {
      MakeParameterOutOfRangeError("Radius", "<", "Min", _radius, rMin);
      ZEL_RUN_ERROR("Bar Graph Radius value is too small for explicit geometry generation.");
      return 1;
    }
    if (_radius > rMax) {
      MakeParameterOutOfRangeError("Radius", ">", "Max", _radius, rMax);
      ZEL_RUN_ERROR("Bar Graph Radius value is too big for explicit geometry generation.");
      return 1;
    }
    // A uniform radius of 2.5 becomes the text "f2.5", so both modes go through the same
    // evaluation further down.
    radiusText = "f";
    radiusText += Printf("%g", _radius);
  } else if (_radiusMode == ZelAdaptiveVariableParameterModeVariable) {
    const ZelMathVector& d = _radiusReferenceDirection;
    // A direction shorter than the resolution gives no usable axis. The default (0,0,0) ends here,
    // so a variable radius needs its direction set.
    if (tolerance.GetResolution() > std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z)) {
      MakeParameterNotDefinedError("Radius", "Variable", "Reference Direction");
      ZEL_RUN_ERROR("Bar Graph radius was set to Variable but reference direction is (almost) null which has no sense.");
      return 1;
    }
    if (_radiusInterpolationMode == SF::InterpolationNotSet) {
      MakeParameterNotDefinedError("Radius", "Variable", "Interpolation Mode");
      ZEL_RUN_ERROR("Bar Graph radius was set to Variable but InterpolationMode was not set.");
      return 1;
    }
    // These checks concern points and values only; parametric values skip them and meet just the
    // size test after the conversion.
    if (_radiusParametricValues.Size() == 0) {
      // Points and values must pair up; a shorter list would be read past its end.
      const int pairs = std::min(_radiusPoints.Size(), _radiusValues.Size());
      // Three points with two values are refused even though two pairs could be formed; the error
      // then reports 2, the shorter length.
      if (pairs < 2 || _radiusPoints.Size() != _radiusValues.Size()) {
        MakeParameterNotDefinedError("Radius", "Variable", pairs);
        ZEL_RUN_ERROR("Bar Graph Radius was set to Variable but field defining its behaviour has not been defined or "
                      "has less than 2 points.");
        return 1;
      }
      if (_radiusInterpolationMode != SF::InterpolationLinear &&
          _radiusInterpolationMode != SF::InterpolationPolynomial) {
        MakeParameterNotDefinedError("Radius ", "Variable", "Interpolation Mode");
        ZEL_RUN_ERROR("Setted Bar Graph Radius InterpolationMode is currently unavailable.");
        return 1;
      }
    }
    ZelRawColldouble pairs;
    ConvertPoints(pairs);
    // Four numbers are two pairs, the least a variation needs. After the checks above, this mainly
    // catches short parametric lists: two numbers are reported as 1 pair.
    if (pairs.Size() < 4) {
      MakeParameterNotDefinedError("Radius", "Variable", pairs.Size() / 2);
      ZEL_RUN_ERROR("Bar Graph Radius was set to Variable but field defining its behaviour has less than 2 points.");
      return 1;
    }
    // The grid gets its own copy of the numbers, so later changes to the operator's lists do not
    // reach it.
    auto radiusSGPtr = std::make_shared<SF::SFKVectorGrid<std::vector<double>>>();
    for (double v : pairs) radiusSGPtr->_values.push_back(v);
    radiusQxGrid = nox::SharedPtr<ZelQxScalarGrid>::Adopt(new (std::nothrow) ZelQxScalarGrid(radiusSGPtr));
    if (!radiusQxGrid) {
      ZEL_RUN_NULL(radiusQxGrid);
      ZEL_RUN_FAILED(E_FAIL);
      return 1;
    }
    ZelImplicitExpressionBuilder builder(context);
    const SF::SFExpressionNodeHandle ref = builder.GetRef(kRadiusGridKey, nullptr);
    const SF::SFExpressionNodeHandle varying =
        builder.CreateVaryingParameter("radiusParam", _radiusInterpolationMode, _radiusReferencePoint, d,
                                       _radiusReferenceLeft, _radiusReferenceUp, ref);
    builder.SetRoot(varying);
    // First build, with the unbounded parameter as root: its text is dropped and only a failure
    // matters. The second build, with the bounded root, gives the text that is used.
    std::string scratch;
    if (const HRESULT hr = builder.Build(scratch); hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
    ZelImplicitCompositionExpressionBuilder composition(builder);
    builder.SetRoot(composition.CreateBounded(varying, rMin, rMax));
    if (const HRESULT hr = builder.Build(radiusText); hr < 0) {
      ZEL_RUN_FAILED(hr);
      return 1;
    }
  }

  // In this block a non-zero return means failure. The surface has to exist before the radii are
  // evaluated, because the resolver below is built on it.
  if (assembly.TransferOtherImplicits(config, *_inputBody, _volume, journal)) return 1;
  if (assembly.PrepareGroup()) return 1;
  ZelUnicodeString formula;
  if (ZelLatticeResultAssembly::BuildBarGraphFormula(formula, ZEL_FILE_STEM) < 0) return 1;
  if (assembly.CreateSurface(_volume, formula)) return 1;
  // A uniform radius has no grid, so there is nothing to add.
  if (radiusQxGrid && assembly.AddResource(kRadiusGridKey, radiusQxGrid.get())) return 1;
  if (assembly.AddDependencyOnResult()) return 1;

  // Radii at every node, in one evaluation; each beam end takes its node's.
  chrono.Reset("radii");
  LatticeNBModel& lattice = *_latticeNBModel;
  // Declared before the lattice is touched, so every return between Write and Keep puts the old
  // radii back.
  RadiiGuard oldRadii(lattice);
  const size_t n = lattice.NumNodes();
  // The extra element keeps both arrays non-empty for a lattice without nodes, and the nothrow
  // form turns lack of memory into a return code.
  std::unique_ptr<double[]> pointsToEvaluateDouble(new (std::nothrow) double[3 * n + 1]());
  ZEL_RUN_RETURN_IF_NULL(pointsToEvaluateDouble, static_cast<int>(E_OUTOFMEMORY));
  std::unique_ptr<double[]> pointsEvaluatedDouble(new (std::nothrow) double[n + 1]());
  ZEL_RUN_RETURN_IF_NULL(pointsEvaluatedDouble, static_cast<int>(E_OUTOFMEMORY));
  ZelMathBox box;
  for (size_t k = 0; k < n; ++k) {
    const auto& node = lattice.GetNodeFromId(static_cast<uint32_t>(k));
    // Node k takes slots 3k to 3k+2, so node 2 fills 6, 7 and 8. Its radius comes back in slot k,
    // the id order that Write expects.
    pointsToEvaluateDouble[3 * k] = node.x;
    pointsToEvaluateDouble[3 * k + 1] = node.y;
    pointsToEvaluateDouble[3 * k + 2] = node.z;
    box.Add(ZelMathPoint(node.x, node.y, node.z));
  }
  // The grid spans the x extent, or the largest one for a lattice flat in x.
  const ZelMathVector size = box.IsEmpty() ? ZelMathVector(0, 0, 0) : box.Size();
  double extent = size.x > 0.0 ? size.x : std::max({size.x, size.y, size.z});
  // Written as a negation so that a NaN is caught as well. A single node has extent 0 and gets 1,
  // hence a step of 0.1 instead of 0.
  if (!(extent > 0.0) || !std::isfinite(extent)) extent = 1.0;
  SF::ScalarGridFloatVec grid;
  // Eleven samples per axis make ten steps: an x extent of 50 gives a step of 5. The same step
  // serves y and z, whatever their extents.
  grid.SetFrame(box.IsEmpty() ? ZelMathPoint(0, 0, 0) : box.Low(), extent / 10.0, 11, 11, 11);
  auto resolver = std::make_shared<ZelImplicitResolver>(config, assembly.GetSurface(), nullptr);
  const std::shared_ptr<SF::SFDagNode> radiusDag =
      SF::SFDagFromExpression::BuildFromExpression(radiusText, resolver.get(), SF::ResolutionModeFull);
  ZEL_RUN_RETURN_IF_NULL(radiusDag, 1);
  // The results go to a separate buffer, so a failed evaluation leaves the lattice as it was.
  if (const HRESULT hr = SF::PolyBodyHelpers::ComputeScalarsFromDAG(
          config, tolerance, grid, context, radiusDag, static_cast<int>(n), pointsToEvaluateDouble.get(),
          8 * n, pointsEvaluatedDouble.get());
      hr < 0) {
    ZEL_RUN_FAILED(hr);
    return 1;
  }
  // Must come before the bar graph is attached, which takes this same lattice. From here until
  // Keep, leaving the method restores the old radii.
  oldRadii.Write(pointsEvaluatedDouble.get());
  chrono.Reset("bar graph and result");
  // Placed after Write, so the exported lattice shows the new radii.
  if (ZelLatticeOperatorIds::IsSet(ZelLatticeOperatorIds::AdaptiveLatticeNBDumpPath))
    lattice::helpers::ExportO3P(lattice, ZelLatticeOperatorIds::DumpPath(
                                             ZelLatticeOperatorIds::AdaptiveLatticeNBDumpPath,
                                             std::string(ZEL_FILE_STEM) + "_Ln" + std::to_string(__LINE__) +
                                                 "__latticeNBModel.get().o3p"));
  // Write has copied the values, so neither buffer needs to occupy memory while the bar graph is
  // built.
  pointsToEvaluateDouble.reset();
  pointsEvaluatedDouble.reset();

  if (assembly.AttachBarGraph(_latticeNBModel, "_latticeNBModel == barGraph->GetLatticeNBModel()")) return 1;
  ZelBody* result = nullptr;
  if (assembly.Finish(result)) return 1;
  // Called once Finish has succeeded, as nothing after it returns a failure. The lattice then
  // keeps the new radii, and a record written later contains them.
  oldRadii.Keep();
  SetResult(result);
  return 0;
}

// ---- inputs, record, dump

void Ext::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 33);
  AddInputObject(_volume, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

// Names and order must match the reads in the loader at the end; a change on one side needs the
// same change on the other.
void Ext::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream, kRecordVersion);
  // No arguments follow. The loader still reads and drops as many numbers as a record announces
  // here.
  ioStream.WriteULong("ArgumentsCount", 0);
  ioStream.WriteULong("RadiusMode", static_cast<uint32_t>(_radiusMode));
  ioStream.WriteDouble("Radius", _radius);
  ioStream.WritePoint("RadiusReferenceOrigin", _radiusReferencePoint);
  ioStream.WriteVector("RadiusReferenceDirection", _radiusReferenceDirection);
  ioStream.WriteVector("RadiusReferenceLeft", _radiusReferenceLeft);
  ioStream.WriteVector("RadiusReferenceUp", _radiusReferenceUp);
  ioStream.WriteULong("RadiusInterpolationMode", static_cast<uint32_t>(_radiusInterpolationMode));
  // A field given by points is recorded as the pairs a run makes of them.
  ZelRawColldouble pairs;
  // Three points are written as count 6 and "RadiusSG1" to "RadiusSG6". Unequal lists give count
  // 0, and a variable radius reloaded from that is refused when run.
  ConvertPoints(pairs);
  ioStream.WriteULong("RadiusScalarGridCount", static_cast<uint64_t>(pairs.Size()));
  for (int i = 1; i <= pairs.Size(); ++i) ioStream.WriteDouble(("RadiusSG" + std::to_string(i)).c_str(), pairs[i]);
  const auto barGraph = nox::SharedPtr<ZelQxBarGraph>::Adopt(new (std::nothrow) ZelQxBarGraph(_latticeNBModel));
  if (barGraph) barGraph->Stream(ioStream);
}

void Ext::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelCreateAdaptiveLatticeNB", "ZelCreateAdaptiveLatticeNBTopExt::Dump");
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
  // Prints 0 as the tag when no volume is set.
  ioOut << "  Volume = " << noxsetw(6) << (_volume ? _volume->GetPersistentTag() : 0u) << "\n";
  ioOut << "  BarGraph   = " << noxsetw(6) << "E_NOTIMPL" << "\n";
}

// ---- loader

ZelCreateAdaptiveLatticeNBTopOper* ZelLoadZelCreateAdaptiveLatticeNB(ZelNoxStream& ioStream, void*, short iVersion) {
  ZelLatticeRecordLoad record(ioStream, "ZelLoadZelCreateAdaptiveLatticeNB", ZEL_FILE_STEM);
  if (!record.Open(iVersion)) return nullptr;
  // Counts are not trusted: every value is read as it comes, the first read that fails
  // ends the load.
  uint64_t arguments = 0, mode = 0, interpolation = 0, count = 0;
  if (!record.ReadULong("ArgumentsCount", arguments)) return nullptr;
  // The values are of no use here but must be read to reach the fields behind them.
  for (uint64_t i = 1; i <= arguments; ++i) {
    double dropped = 0.0;
    if (!record.ReadDouble(("arg" + std::to_string(i)).c_str(), dropped)) return nullptr;
  }
  double radius = 0.0;
  ZelMathPoint origin(0, 0, 0);
  ZelMathVector direction(0, 0, 0), left(0, 0, 0), up(0, 0, 0);
  if (!record.ReadULong("RadiusMode", mode) || !record.ReadDouble("Radius", radius) ||
      !record.ReadPoint("RadiusReferenceOrigin", origin) || !record.ReadVector("RadiusReferenceDirection", direction) ||
      !record.ReadVector("RadiusReferenceLeft", left) || !record.ReadVector("RadiusReferenceUp", up) ||
      !record.ReadULong("RadiusInterpolationMode", interpolation) || !record.ReadULong("RadiusScalarGridCount", count))
    return nullptr;
  ZelRawColldouble values;
  for (uint64_t i = 1; i <= count; ++i) {
    double value = 0.0;
    if (!record.ReadDouble(("RadiusSG" + std::to_string(i)).c_str(), value)) return nullptr;
    values.Append(value);
  }
  std::shared_ptr<LatticeNBModel> lattice;
  if (!record.ReadLattice("latticeNBModel", lattice) || !record.Close()) return nullptr;
  // Exactly one object is expected besides the body. With none or several, volume stays null and
  // is reported below as missing.
  auto* volume = record.ObjectCount() == 1 ? static_cast<ZelVolume*>(record.ObjectAt(1, ZelVolumeType)) : nullptr;
  ZelBody* inputBody = record.InputBody();
  if (!inputBody) return nullptr;
  if (!volume) {
    record.Null("inputVolume");
    return nullptr;
  }
  ZelCreateAdaptiveLatticeNBTopOper* op =
      ZelCreateCreateAdaptiveLatticeNBTopOper(record.Load().factory, &record.Load().topData, inputBody);
  if (!op) return nullptr;
  op->SetLatticeNBModel(lattice);
  op->SetVolume(volume);
  // Undoes the conversion to unsigned made when writing: a mode of -1 is stored as 4294967295 and
  // becomes -1 again through the 32-bit signed step.
  op->SetRadiusMode(static_cast<ZelAdaptiveVariableParameterMode>(static_cast<int32_t>(mode)));
  op->SetRadius(radius);
  op->SetRadiusReferencePoint(origin);
  op->SetRadiusReferenceDirection(direction);
  op->SetRadiusReferenceLeft(left);
  op->SetRadiusReferenceUp(up);
  op->SetRadiusInterpolationMode(static_cast<SF::InterpolationMode>(static_cast<int32_t>(interpolation)));
  // The field returns as parametric values even if it was first given by points. ConvertPoints
  // passes them through unchanged, so running or recording the loaded operator uses the same
  // pairs.
  op->SetRadiusByParametricValues(values);
  // Called last, when the operator has all its inputs; the failure returns above leave without it.
  record.Load().Keep();
  return op;
}
