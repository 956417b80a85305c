#include "ZelSkeletonBoundarySampling.h"
#include <fstream>
#include <limits>
#include <memory>
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelGeoFactory.h"
#include "ZelNoxLevels.h"
#include "ZelPQxTopMathEvalToolKit.h"
#include "ZelSkeletonSwitches.h"

ZelSkeletonBoundarySampling::ZelSkeletonBoundarySampling(const SF::SFSWContext& iContext, std::string iFunction,
                                                         std::string iFile)
    : _context(iContext), _function(std::move(iFunction)), _file(std::move(iFile)) {}

bool ZelSkeletonBoundarySampling::Turns(const ZelMathVector& iDirection, const ZelMathVector& iPrevious) const {
  if (_newLevel) return iDirection.GetAngleTo(iPrevious, iPrevious) > 0.5;
  return !iDirection.IsParallel(iPrevious);
}

void ZelSkeletonBoundarySampling::Record(const ZelMathPoint& iFirst, const ZelMathPoint& iLast, int iLoopIndex) {
  for (const ZelMathPoint& p : {iFirst, iLast}) {
    _trueCandidates.push_back(p);
    _candidates.push_back(_newLevel ? ZelMathPoint(p.x, p.y, static_cast<double>(iLoopIndex)) : p);
  }
}

HRESULT ZelSkeletonBoundarySampling::Run(ZelBody* iBody, ZelGeoFactory* iFactory, ZelSoftwareConfiguration* iConfig,
                                         const std::string& iDumpFolder) {
  _newLevel = _context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_WatershedTolValuesSynchronisation);
  _mended = _context.IsNoxVersioningLevelSupported(ZelNoxVersionLevel_Extract2DSkeleton_BoundaryCornersAndBorderEnds);
  _lowPoints.clear();
  _boundaryPoints.clear();
  _trueBoundaryPoints.clear();
  _candidates.clear();
  _trueCandidates.clear();
  auto nullLine = [&](const char* iExpr, int iLine) {
    ZelDiag::NullPtr(_function, _file, iLine, iExpr);
    return E_FAIL;
  };
  const bool dump = !iDumpFolder.empty();
  std::vector<std::vector<ZelMathPoint>> perimeters;

  ZelListPtrZelDomain faces;
  if (iBody) iBody->GetDomains(2, 3, faces);
  std::unique_ptr<ZelPQxTopMathEvalToolKit> topMathToolkit(ZelPQxCreateTopMathEvalToolKit(iFactory, iConfig));
  if (!topMathToolkit) return nullLine("topMathToolkit", __LINE__);

  ZelMathVector previous(0, 0, 0);
  std::vector<ZelMathPoint> run;
  ZelListPtrZelDomain loops;
  ZelListPtrZelCell edges;
  for (int f = 1; f <= faces.Size(); ++f) {
    auto* aFace = dynamic_cast<ZelFace*>(faces[f]);
    if (!aFace) return nullLine("aFace", __LINE__);
    aFace->GetDomains(1, 2, loops);
    for (int l = 1; l <= loops.Size(); ++l) {
      auto* aLoop = dynamic_cast<ZelLoop*>(loops[l]);
      if (!aLoop) return nullLine("aLoop", __LINE__);
      std::unique_ptr<ZelCellHashTable> loopCells;
      if (_newLevel) {
        aLoop->GetAllCells(edges, 1);
        run.clear();
      } else {
        loopCells.reset(aLoop->GetCellHashTable(1));
        if (!loopCells) return nullLine("loopCells", __LINE__);
        loopCells->ConvertTo(edges);
      }
      std::vector<ZelMathPoint> perimeter;
      // The loop's first run, for joining it with the run still open at the loop's end.
      size_t firstRunCandidate = std::numeric_limits<size_t>::max();
      ZelMathVector loopFirstDirection;
      for (int e = 1; e <= edges.Size(); ++e) {
        auto* anEdge = dynamic_cast<ZelEdge*>(edges[e]);
        if (!anEdge) return nullLine("anEdge", __LINE__);
        ZelMathPoint low;
        anEdge->GetPoint(low);
        _lowPoints.push_back(low);
        ZelMathPoint s, t;
        topMathToolkit->GetEdgeExtremities(anEdge, s, t);
        const ZelMathVector d = t - s;
        if (e == 1) loopFirstDirection = d;
        if (run.empty()) {
          run = {s, t};
          previous = d;
          if (dump) perimeter.insert(perimeter.end(), {s, t});
          continue;
        }
        if (!Turns(d, previous)) {
          run.insert(run.end(), {s, t});
          previous = d;
        } else {
          if (_mended && firstRunCandidate == std::numeric_limits<size_t>::max()) firstRunCandidate = _candidates.size();
          Record(run.front(), run.back(), l);
          run.clear();
          if (_mended) {
            // The turning edge opens the next run, so no corner is lost.
            run = {s, t};
            previous = d;
          }
        }
        if (dump) perimeter.push_back(t);
      }
      if (_mended && !run.empty()) {
        // The run open at the loop's end: it continues the loop's first run when it meets
        // it without a turn, else it is a run of its own.
        const bool joins = firstRunCandidate != std::numeric_limits<size_t>::max() &&
                           run.back() == _trueCandidates[firstRunCandidate] && !Turns(loopFirstDirection, previous);
        if (joins) {
          _trueCandidates[firstRunCandidate] = run.front();
          _candidates[firstRunCandidate] = ZelMathPoint(run.front().x, run.front().y, static_cast<double>(l));
        } else {
          Record(run.front(), run.back(), l);
        }
        run.clear();
      }
      if (dump) perimeters.push_back(std::move(perimeter));
    }
  }
  topMathToolkit.reset();

  if (_newLevel) {
    const double mergeLength = iFactory->GetTolerance().GetPointMergeLength();
    for (size_t c = 0; c < _candidates.size(); ++c) {
      double nearest = std::numeric_limits<double>::max();
      for (const auto& b : _boundaryPoints)
        nearest = std::min(nearest, std::hypot(_candidates[c].x - b.x, _candidates[c].y - b.y));
      if (nearest > mergeLength) {
        _boundaryPoints.push_back(_candidates[c]);
        _trueBoundaryPoints.push_back(_trueCandidates[c]);
      }
    }
  } else {
    _boundaryPoints = _candidates;
    _trueBoundaryPoints = _trueCandidates;
  }

  if (dump) {
    std::ofstream out(ZelSkeletonSwitches::DumpPath(iDumpFolder, "InputPerimeter.xyz"));
    for (const auto& perimeter : perimeters)
      for (size_t i = 0; i < perimeter.size() && out; ++i)
        out << perimeter[i].x << ", " << perimeter[i].y << ", " << perimeter[i].z << ", " << i << "\n";
  }
  return 0;
}

void ZelSkeletonBoundarySampling::CarryIntoFrame(const ZelMathTransformation& iTransformation) {
  for (auto& p : _lowPoints) p = iTransformation * p;
  for (size_t i = 0; i < _boundaryPoints.size(); ++i) {
    if (_mended) {
      const double loopIndex = _boundaryPoints[i].z;
      _boundaryPoints[i] = iTransformation * _trueBoundaryPoints[i];
      _boundaryPoints[i].z = loopIndex;
    } else {
      _boundaryPoints[i] = iTransformation * _boundaryPoints[i];
    }
    _trueBoundaryPoints[i] = iTransformation * _trueBoundaryPoints[i];
  }
}
