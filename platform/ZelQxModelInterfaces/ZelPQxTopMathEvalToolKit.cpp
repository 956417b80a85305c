#include "ZelPQxTopMathEvalToolKit.h"
#include <new>
#include "ZelCells.h"

int ZelPQxTopMathEvalToolKit::GetEdgeExtremities(const ZelEdge* iEdge, ZelMathPoint& oStart, ZelMathPoint& oEnd) const {
  if (!iEdge || iEdge->GetPolyline().empty()) return static_cast<int>(0x80070057u);
  oStart = iEdge->GetPolyline().front();
  oEnd = iEdge->GetPolyline().back();
  return 0;
}

ZelPQxTopMathEvalToolKit* ZelPQxCreateTopMathEvalToolKit(ZelGeoFactory* iFactory, ZelSoftwareConfiguration*) {
  if (!iFactory) return nullptr;
  return new (std::nothrow) ZelPQxTopMathEvalToolKit();
}
