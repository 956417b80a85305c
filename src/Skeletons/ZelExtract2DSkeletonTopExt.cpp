/*
 * Computes the 2D skeleton of a face body as a wire body and records what it created. RunOperator
 * samples the input, builds thick boundaries in a frame aligned to Z, derives a distance map from
 * them and extracts the skeleton from that map as a polygon body. This is imported as a regular
 * body, optionally stripped of branches ending in valleys, moved back to the input frame and
 * optionally smoothed. Intermediate bodies live in the caller's factory and are removed as they
 * are replaced. The remaining functions write the parameters to a stream and rebuild the operator
 * from such a record.
 */
#include "ZelExtract2DSkeletonTopExt.h"
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>
#include "LatticeExport.h"
#include "NoxTkCompatCtx.h"
#include "QxScalarFieldsContext.h"
#include "ZelBuild2DDistanceMapFromBoundaries.h"
#include "ZelBuild2DSkeletonFromDistanceMapAsElevation.h"
#include "ZelCells.h"
#include "ZelCreateFaceAnalyzer.h"
#include "ZelExtract2DBoundaries.h"
#include "ZelExtract2DSkeletonTopOperImpl.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelMathConstants.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxLevels.h"
#include "ZelNoxOutput.h"
#include "ZelNoxProgressBar.h"
#include "ZelNoxStream.h"
#include "ZelPQxCreateExtractCellsOpe.h"
#include "ZelPQxCreatePlanarPolyWireSmoother.h"
#include "ZelPQxCreatePolyBodyImporter.h"
#include "ZelPolyBody.h"
#include "ZelPolyBodyDiagnosisPrinter.h"
#include "ZelPolyStreamPolyBody.h"
#include "ZelSkeletonBoundarySampling.h"
#include "ZelSkeletonSwitches.h"
#include "ZelSkeletonText.h"
#include "ZelSoftwareConfiguration.h"
#include "ZelTransfoManager.h"

ZEL_DEFINE_POOLED_CLASS(ZelExtract2DSkeletonTopExt)

namespace {

using ZelSkeletonText::Text;

// These macros contain no return, so a use that must stop the run needs its own return after it.
// __LINE__ expands to the place of use.
#define RUN_LINE_NULL(expr) ZelDiag::NullPtr("RunOperator", ZEL_FILE_STEM, __LINE__, expr)
#define RUN_LINE_FAILED(hr) ZelDiag::Failed("RunOperator", ZEL_FILE_STEM, __LINE__, hr)
#define RUN_NOTICE(text) ZelDiag::Info("RunOperator", ZEL_FILE_STEM, __LINE__, text)

// The bodies a run makes in the caller's factory before its result: each replaced
// candidate leaves the factory, and every candidate leaves it when the run fails.
class Candidates {
 public:
  explicit Candidates(ZelGeoFactory& iFactory) : _factory(iFactory) {}
  ~Candidates() {
    // Without Keep the last candidate is removed as well, which covers the early returns of a
    // failed run.
    if (!_kept && _current) _factory.Remove(_current, 0);
  }
  ZelBody* Get() const { return _current; }
  // A new candidate replaces the current one, which leaves the factory.
  void Replace(ZelBody* iBody, const std::string& iDumpFolder, int iLine) {
    // The comparison protects a step that hands back the very body it was given: removing it would
    // leave _current pointing at a deleted body.
    if (_current && _current != iBody) {
      if (!iDumpFolder.empty()) Dump(iDumpFolder, iLine, "bodyToRemove", _current);
      _factory.Remove(_current, 0);
    }
    _current = iBody;
  }
  // Call this once the body has become the operator's result; from then on the destructor leaves
  // it in the factory.
  void Keep() { _kept = true; }
  // The call site's line goes into the file name so that dumps of several steps do not overwrite
  // each other. With iLine 40 and iName result the name ends in _Ln40_result.NNOX.
  static void Dump(const std::string& iFolder, int iLine, const char* iName, const ZelBody* iBody) {
    lattice::helpers::ExportBody(iBody, ZelSkeletonSwitches::DumpPath(iFolder, std::string(ZEL_FILE_STEM) + "_Ln" +
                                                                               std::to_string(iLine) + "_" + iName +
                                                                               ".NNOX"));
  }

 private:
  ZelGeoFactory& _factory;
  ZelBody* _current = nullptr;
  bool _kept = false;
};

}  // namespace

ZelExtract2DSkeletonTopExt::ZelExtract2DSkeletonTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                       ZelBody* iInputBody)
    : ZelImplicitOperTopExt(iFactory, iTopData), _inputBody(iInputBody) {}

ZelExtract2DSkeletonTopExt::~ZelExtract2DSkeletonTopExt() {
  Clear();
  // Gives back the reference held since the last run; callers that fetched the polygon body hold
  // their own.
  if (_skeletonAsPolyBody) _skeletonAsPolyBody->Release();
  _skeletonAsPolyBody = nullptr;
}

const ZelString* ZelExtract2DSkeletonTopExt::GetOperatorId() {
  return ZelExtract2DSkeletonTopOperImpl::GetDefaultOperatorId();
}

void ZelExtract2DSkeletonTopExt::GetSkeletonAsPolyCurves(ZelListPtrZelGeometry& oSkeletonAsPolyCurves) {
  oSkeletonAsPolyCurves = _skeletonAsPolyCurves;
}

// Adds a reference for the caller, who must release it. The pointer is null if no skeleton has
// been computed.
void ZelExtract2DSkeletonTopExt::GetSkeletonAsPolyBody(ZelPolyBody*& oSkeletonAsPolyBody) {
  oSkeletonAsPolyBody = _skeletonAsPolyBody;
  if (oSkeletonAsPolyBody) oSkeletonAsPolyBody->AddRef();
}

void ZelExtract2DSkeletonTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 33);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelExtract2DSkeletonTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, kRecordVersion);
}

// Takes the plane from the first face only; further faces cause a message, not an error. With no
// face at all it returns E_FAIL and leaves oPlane untouched.
int ExtractFaceMathPlane(ZelSoftwareConfiguration* iConfig, ZelBody* iBody, ZelMathPlane& oPlane) {
  ZelListPtrZelCell faces;
  if (iBody) iBody->GetAllCells(faces, 2);
  if (faces.Size() > 1)
    ZelNoxOutput::GetOut() << "Test for Face Analyser use : Body is not Mono Faced ! Faces number is " << faces.Size()
                           << "\n";
  auto* aFace = faces.Size() > 0 ? dynamic_cast<ZelFace*>(faces[1]) : nullptr;
  ZEL_DIAG_RETURN_IF_NULL(aFace, E_FAIL);
  std::unique_ptr<ZelFaceAnalyzer> faceAnalyzer(ZelCreateFaceAnalyzer(iConfig, aFace, false, nullptr));
  ZEL_DIAG_RETURN_IF_NULL(faceAnalyzer, E_FAIL);
  ZelMathPoint point;
  double unused = 0;
  ZelMathVector first, second;
  const int hr = faceAnalyzer->GetPointAndDirections(point, unused, first, second);
  oPlane = ZelMathPlane(point, first, second);
  return hr;
}

// Returns 0 on success and either 1 or a negative HRESULT on failure, so a caller must test for
// nonzero, not just for a negative value.
int ZelExtract2DSkeletonTopExt::RunOperator() {
  // The switches override this run's values, not the operator's parameters: records and
  // dumps keep what the caller set.
  double threshold = _regularizationThreshold, step = _discretizationStep;
  int smootherMode = _simplifierAndSmootherMode, builderMode = _skeletonBuilderMode;
  RUN_NOTICE("Regularization Threshold=: " + Text(threshold));
  // Zero is a valid override here, while a negative number leaves the caller's threshold in force.
  if (const std::string& s = ZelSkeletonSwitches::RegularizationTreshold(); !s.empty() && std::atof(s.c_str()) >= 0) {
    threshold = std::atof(s.c_str());
    RUN_NOTICE("Regularization Threshold Override=: " + Text(threshold));
  }
  RUN_NOTICE("Discretization Step=: " + Text(step));
  // The step must be above zero, so text that atof reads as 0 does not replace the caller's value.
  if (const std::string& s = ZelSkeletonSwitches::DiscretizationStep(); !s.empty() && std::atof(s.c_str()) > 0) {
    step = std::atof(s.c_str());
    RUN_NOTICE("Discretization Step Override=: " + Text(step));
  }
  RUN_NOTICE("SimplifierAndSmootherMode =: " + Text(smootherMode));
  if (const std::string& s = ZelSkeletonSwitches::SimplifierAndSmootherMode(); !s.empty() && std::atof(s.c_str()) >= 0) {
    // The number is read as a double and truncated, so 2.7 selects mode 2.
    smootherMode = static_cast<int>(std::atof(s.c_str()));
    RUN_NOTICE("simplifierAndSmootherMode Override = : " + Text(smootherMode));
  }
  RUN_NOTICE("SkeletonBuilderMode =: " + Text(builderMode));
  // Values below 1 mean that no override applies.
  if (const int m = ZelSkeletonSwitches::SkeletonBuilderModeAsStringFromEnv(); m >= 1) {
    builderMode = m;
    RUN_NOTICE("SkeletonBuilderMode Override = : " + Text(builderMode));
  }
  Clear();
  ZelGeoFactory* factory = _factory;
  if (!factory) {
    RUN_LINE_NULL("factory");
    return 1;
  }
  const ZelTolerance& tolerance = factory->GetTolerance();
  ZelSoftwareConfiguration* config = GetSoftwareConfiguration();
  if (!config) {
    RUN_LINE_NULL("config");
    return 1;
  }
  // A false answer from the progress bar ends the run before any geometry is built.
  if (_progressBar && !_progressBar->SetProgress(0.0, 100.0, true, nullptr)) return 1;
  QxScalarFieldsContext context(GetNoxLevel(config, ""));
  context.Set2DSkeletonMode(builderMode);
  const std::string& dumpFolder = ZelSkeletonSwitches::Extract2DSkeletonDumpPath();

  ZelSkeletonBoundarySampling sampling(context);
  // Sampling reads the input body as it stands, so its points are in the input frame and not yet
  // in the turned one.
  if (const HRESULT hr = sampling.Run(_inputBody, factory, config, dumpFolder); hr < 0) return hr;
  ZelTopData localTopData(GetTopData());
  std::unique_ptr<ZelNoxJournalList> ownJournal;
  ZelNoxJournalList* journal = GetRunJournal(ownJournal);
  if (!journal) {
    RUN_LINE_NULL("journal");
    return 1;
  }
  if (!dumpFolder.empty() && _inputBody) Candidates::Dump(dumpFolder, __LINE__, "&_inputBody", _inputBody);

  ZelExtract2DBoundaries boundaries(context, _inputBody);
  if (const HRESULT hr = boundaries.Run(); hr < 0) {
    RUN_LINE_FAILED(hr);
    return hr;
  }
  std::vector<nox::SharedPtr<ZelPolyBody>> extrudedBoundaries = boundaries.GetExtrudedBoundaries();
  for (size_t i = 0; i < extrudedBoundaries.size(); ++i)
    if (!extrudedBoundaries[i].get()) {
      RUN_LINE_NULL("extrudedBoundaries[i].get()");
      return 1;
    }
  // T leads from the input frame to the frame of the boundaries. It is needed twice: for the
  // sampled points here and, inverted, for the finished body.
  const ZelMathTransformation T = boundaries.GetAppliedTransformation();
  // The distance map is built from the turned boundaries, so the points have to follow them. Below
  // this level they stay in the input frame, which keeps the results of older levels unchanged.
  if (context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_TransformedBoundaryPoints) &&
      !T.IsIdentity())
    sampling.CarryIntoFrame(T);

  ZelBuild2DDistanceMapFromBoundaries distanceMap(context, extrudedBoundaries, step);
  // The points must be set before Run. The first failing call skips the remaining ones and its
  // code is returned.
  HRESULT hr = distanceMap.SetLowPoints(sampling.GetLowPoints());
  if (hr >= 0) hr = distanceMap.SetBoundaryPoints(sampling.GetBoundaryPoints());
  if (hr >= 0) hr = distanceMap.Run();
  if (hr < 0) {
    RUN_LINE_FAILED(hr);
    return hr;
  }
  std::vector<nox::SharedPtr<ZelIPolyMesh>> deviationMapsAsElevation = distanceMap.GetDeviationMapAsElevationMesh();
  // Raw pointers for the builder. The shared pointers in deviationMapsAsElevation own the meshes
  // and must therefore outlive the builder's run.
  std::vector<ZelIPolyMesh*> meshes;
  for (size_t i = 0; i < deviationMapsAsElevation.size(); ++i) {
    if (!deviationMapsAsElevation[i].get()) {
      RUN_LINE_NULL("deviationMapsAsElevation[i].get()");
      return 1;
    }
    meshes.push_back(deviationMapsAsElevation[i].get());
  }
  ZelBuild2DSkeletonFromDistanceMapAsElevation builder(context, meshes, threshold, tolerance, smootherMode);
  // From this level on the builder works with the run's step, including an override; below it the
  // builder keeps its own step.
  if (context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation)) {
    builder._discretizationStep = step;
    builder._simplifierAndSmootherMode = smootherMode;
  }
  if ((hr = builder.Run()) < 0) {
    RUN_LINE_FAILED(hr);
    return hr;
  }
  // Another run may have left a polygon body here, and its reference must be given back before the
  // pointer is overwritten.
  if (_skeletonAsPolyBody) _skeletonAsPolyBody->Release();
  _skeletonAsPolyBody = nullptr;
  if ((hr = builder.GetSkeletonAsPolyBody(_skeletonAsPolyBody)) < 0) {
    RUN_LINE_FAILED(hr);
    return hr;
  }
  if (!_skeletonAsPolyBody) {
    RUN_LINE_NULL("_skeletonAsPolyBody");
    return E_FAIL;
  }
  if (!dumpFolder.empty()) {
    const std::string path = ZelSkeletonSwitches::DumpPath(dumpFolder, "_skeletonAsPolyBody.poly");
    ZelDiag::Write(ZelDiag::Location("RunOperator", ZEL_FILE_STEM, __LINE__, ZelDiagLocation::Ln) +
                   "  dumping PolyBody _skeletonAsPolyBody to " + path);
    // Dumping is diagnostic: a failure is logged and the run goes on.
    const HRESULT dumped = ZelPolyStreamPolyBody(ZelUnicodeString(path), _skeletonAsPolyBody, 1, 0x2fffffff, nullptr);
    if (dumped < 0) RUN_LINE_FAILED(dumped);
    if (ZelPolyIsZelBodyReady(_skeletonAsPolyBody, tolerance, true, config, nullptr))
      ZelPolyBodyDiagnosisPrinter::PrintAllErrors(_skeletonAsPolyBody, ZelNoxOutput::GetOut());
  }

  struct ImporterRelease {
    // The importer is reference counted, so the smart pointer calls Release instead of delete.
    void operator()(ZelPQxPolyBodyImporter* i) const { i->Release(); }
  };
  std::unique_ptr<ZelPQxPolyBodyImporter, ImporterRelease> polyBodyImporter(
      ZelPQxCreatePolyBodyImporter(factory, config, _skeletonAsPolyBody));
  if (!polyBodyImporter) {
    RUN_LINE_NULL("polyBodyImporter");
    return E_OUTOFMEMORY;
  }
  // From here on each step hands its new body to this holder, so an early return leaves no
  // intermediate body in the factory.
  Candidates resultAsBodyPH(*factory);
  ZelBody* imported = nullptr;
  if ((hr = polyBodyImporter->Run(imported)) < 0) {
    RUN_LINE_FAILED(hr);
    return hr;
  }
  if (!imported) {
    RUN_LINE_NULL("resultAsBodyPH");
    return E_FAIL;
  }
  resultAsBodyPH.Replace(imported, dumpFolder, __LINE__);

  // The cleanup is off unless the switch starts with a positive number, because atoi gives 0 for
  // other text.
  if (std::atoi(ZelSkeletonSwitches::CleanupModeForBranchesGoingIntoValleys().c_str()) > 0) {
    // Wires with an end at a valley point run into a valley: they go.
    const double r = 0.9 * step;
    ZelListPtrZelDomain wires;
    resultAsBodyPH.Get()->GetDomains(1, 3, wires);
    ZelListPtrZelCell cellsToRemove;
    for (int w = 1; w <= wires.Size(); ++w) {
      auto* aWire = dynamic_cast<ZelWire*>(wires[w]);
      if (!aWire) {
        RUN_LINE_NULL("aWire");
        return E_FAIL;
      }
      ZelVertex *first = nullptr, *second = nullptr;
      aWire->GetExtremityVertices(first, second, nullptr, nullptr);
      // A wire lacking either end vertex cannot end in a valley and is kept.
      if (!first || !second) continue;
      const ZelMathPoint* startP = first->GetPointObject();
      if (!startP) {
        RUN_LINE_NULL("startP");
        return E_FAIL;
      }
      const ZelMathPoint* endP = second->GetPointObject();
      if (!endP) {
        RUN_LINE_NULL("endP");
        return E_FAIL;
      }
      // The reach is 0.9 of a step: with a step of 2, an end 1.8 or less from a valley point
      // condemns the wire and one at 1.9 does not. The break after the first match keeps the edges
      // from being listed twice.
      for (const ZelMathPoint& q : builder._valleyPoints)
        if (q.DistanceTo(*startP) <= r || q.DistanceTo(*endP) <= r) {
          ZelListPtrZelCell edges;
          aWire->GetAllCells(edges, 1);
          for (ZelCell* e : edges) cellsToRemove.Append(e);
          break;
        }
    }
    // The extraction gets a journal of its own, so its entries stay out of the run's journal. It
    // is declared before the top data and the operator that use it and is thus destroyed after
    // them.
    auto dummyJournal = std::make_unique<ZelNoxJournalList>(config, nullptr);
    const ZelTopData cleanupTopData(config, dummyJournal.get());
    struct OpeRelease {
      void operator()(ZelIPQxExtractCellsOpe* o) const { o->Release(); }
    };
    std::unique_ptr<ZelIPQxExtractCellsOpe, OpeRelease> extractCells(
        ZelPQxCreateExtractCellsOpe(factory, cleanupTopData, resultAsBodyPH.Get(), cellsToRemove));
    if (!extractCells) {
      RUN_LINE_NULL("extractCells");
      return E_FAIL;
    }
    // The list names the edges to drop, so the result has to be everything else; without this mode
    // the valley branches would be what remains.
    extractCells->SetComplementaryMode(true);
    const int res = extractCells->Run();
    // Stricter than the HRESULT tests above: a positive code counts as a failure too.
    if (!(res == 0)) {
      ZelDiag::NotSatisfied("RunOperator", ZEL_FILE_STEM, __LINE__, "res == 0");
      return E_FAIL;
    }
    if (!extractCells->GetResult()) {
      RUN_LINE_NULL("resultAsBodyPH");
      return E_FAIL;
    }
    resultAsBodyPH.Replace(extractCells->GetResult(), dumpFolder, __LINE__);
  }

  // Back to the input frame. The cleanup has to come earlier, since the valley points belong to
  // the turned frame, and the smoothing later, since its plane is read from the input body. T can
  // differ from the identity without any rotation, because it also holds the z shift.
  if (!T.IsIdentity()) {
    ZelMathTransformation inverse;
    T.Inverse(inverse);
    ZelTransfoManager back(inverse, factory, ZelTransfoManager::kNewBodyImage, config);
    back.Add(resultAsBodyPH.Get(), nullptr);
    back.Run();
    ZelBody* image = back.ReadImage(static_cast<const ZelBody*>(resultAsBodyPH.Get()));
    if (!image) {
      RUN_LINE_NULL("resultAsBodyPH");
      return 1;
    }
    resultAsBodyPH.Replace(image, "", __LINE__);
  }

  if (smootherMode == 2) {
    struct SmootherRelease {
      void operator()(ZelPQxPlanarPolyWireSmoother* s) const { s->Release(); }
    };
    std::unique_ptr<ZelPQxPlanarPolyWireSmoother, SmootherRelease> smoother(
        ZelPQxCreatePlanarPolyWireSmoother(factory, localTopData, resultAsBodyPH.Get()));
    // If no smoother could be created, the run continues with the unsmoothed body.
    if (smoother) {
      ZelMathPlane plane;
      ExtractFaceMathPlane(config, _inputBody, plane);
      smoother->SetPlane(plane);
      smoother->SetStep(step);
      // A 24th of pi is 7.5 degrees.
      smoother->SetAngle(ZelPI / 24);
      {
        // The scope object exists only around the smoother's Run and is destroyed before the
        // result is read.
        NoxTkCompatCtx scope;
        smoother->Run();
      }
      if (!smoother->GetResult()) {
        RUN_LINE_NULL("resultAsBodyPH");
        return 1;
      }
      resultAsBodyPH.Replace(smoother->GetResult(), "", __LINE__);
    }
  }
  if (!resultAsBodyPH.Get()) {
    RUN_LINE_NULL("resultAsBodyPH");
    return 1;
  }
  if (!dumpFolder.empty()) Candidates::Dump(dumpFolder, __LINE__, "resultAsBodyPH", resultAsBodyPH.Get());
  ZelBody* result = resultAsBodyPH.Get();
  SetResult(result);
  // Must follow SetResult: the body now belongs to the result, and the error returns below no
  // longer remove it.
  resultAsBodyPH.Keep();
  polyBodyImporter.reset();

  // The journal: every edge, and the vertices that end a wire.
  auto journalTemp = std::make_unique<ZelNoxJournalList>(config, nullptr);
  // An empty parent list, so the edges and vertices are reported as created from nothing rather
  // than from cells of the input.
  const ZelListPtrZelINoxObject none;
  ZelListPtrZelCell cells;
  result->GetAllCells(cells, 1);
  for (ZelCell* edge : cells) journalTemp->ReportCreation(none, edge, nullptr);
  result->GetAllCells(cells, 0);
  for (ZelCell* cell : cells) {
    auto* aVertex = dynamic_cast<ZelVertex*>(cell);
    if (!aVertex) {
      RUN_LINE_NULL("aVertex");
      return 1;
    }
    std::unique_ptr<ZelCellIterator> radialIt(aVertex->CreateNeighbourhoodIterator(result, nullptr));
    if (!radialIt) {
      RUN_LINE_NULL("radialIt");
      return 1;
    }
    int count = 0;
    while (radialIt->Next()) ++count;
    // Counts the neighbours of the vertex within the result. A chain of three edges has two end
    // vertices with one neighbour and two inner ones with two, so the journal receives three edges
    // and two vertices. A branching vertex with three is left out as well.
    if (count <= 1) journalTemp->ReportCreation(none, aVertex, nullptr);
  }
  // Ownership passes to the run's journal. Since the entries are gathered separately first, a
  // failure in the loops above adds nothing to it.
  journal->InsertJournal(journalTemp.release());
  journal->Tass();
  return 0;
}

void ZelExtract2DSkeletonTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ZelExtract2DSkeleton", "ZelExtract2DSkeletonTopExt::Dump");
  ioOut << "  * Body to lattice     = " << BodyLabel(_inputBody) << "\n";
  ioOut << "  Regularization Treshold             = " << noxsetw(6) << _regularizationThreshold << "\n";
  ioOut << "  Discretization Step             = " << noxsetw(6) << _discretizationStep << "\n";
}

// The field names and their order must match what ZelLoadZelExtract2DSkeleton reads, including the
// spelling of the threshold key. The values are the caller's parameters, not the overrides of a
// run.
void ZelExtract2DSkeletonTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
  ioStream.WriteDouble("RegularizationTreshold", _regularizationThreshold);
  ioStream.WriteDouble("DiscretizationStep", _discretizationStep);
  ioStream.WriteLong("SimplifierAndSmootherMode", _simplifierAndSmootherMode);
  ioStream.WriteLong("SkeletonBuilderMode", _skeletonBuilderMode);
}

// Only the base data and a header are written; the operator adds no output fields.
void ZelExtract2DSkeletonTopExt::WriteOutputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteOutputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream);
}

unsigned char ZelExtract2DSkeletonTopExt::ValidateOutputExt(ZelNoxStream& ioStream, ZelNoxOutput& ioOut, int iMode) {
  return ZelExtGeoOperator::ValidateOutputExt(ioStream, ioOut, iMode);
}

ZelExtract2DSkeletonTopOper* ZelLoadZelExtract2DSkeleton(ZelNoxStream& ioStream, void*, short iVersion) {
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  ZelImplicitRecordHeader header(ioStream);
  if (!header.Open(__func__)) return nullptr;
  // Versions 1 to 3 hold the two doubles, version 4 adds the smoother mode and version 5 the
  // builder mode. A new field needs a higher limit here and its own version test, or older records
  // would be read for data they do not contain.
  ZEL_DIAG_RETURN_UNLESS(iVersion >= 1 && iVersion <= 5, nullptr);
  double threshold = -1.0, step = -1.0;
  int64_t smootherMode = 0, builderMode = 0;
  ioStream.ReadDouble("RegularizationTreshold", threshold);
  ioStream.ReadDouble("DiscretizationStep", step);
  if (iVersion >= 4) ioStream.ReadLong("SimplifierAndSmootherMode", smootherMode);
  if (iVersion >= 5) ioStream.ReadLong("SkeletonBuilderMode", builderMode);
  // Closing comes after all fields of the given version have been read; if it fails, no operator
  // is created.
  ZEL_DIAG_RETURN_UNLESS(header.Close(), nullptr);
  ZelBody* inputBody = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(inputBody, nullptr);
  ZelExtract2DSkeletonTopOper* op = ZelCreateExtract2DSkeletonTopOper(load.factory, &load.topData, inputBody);
  if (!op) return nullptr;
  op->SetRegularizationThreshold(threshold);
  op->SetDiscretizationStep(step);
  // For older records the setters are not called, so the new operator keeps its own default modes
  // instead of the zeros above.
  if (iVersion >= 4) op->SetSimplifierAndSmootherModes(static_cast<int>(smootherMode));
  if (iVersion >= 5) op->Set2DSkeletonBuilderMode(static_cast<int>(builderMode));
  // Reached only when the operator exists; every failing path returns without calling Keep.
  load.Keep();
  return op;
}
