#pragma once
// Shared steps of the operators that turn triangle meshes into volume bodies: point
// welding, the closed-manifold test and the assembly of one volume from mesh faces.
#include <array>
#include <string>
#include <vector>
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelMathPoint.h"

class ZelGeoFactory;
class ZelBody;

namespace ZelPQxPolyTopology {

using Triangle = std::array<int, 3>;

// Merges points closer than iTolerance (equal coordinates for 0). oIndex maps each
// input point to its merged point in oPoints (first occurrence kept).
void WeldPoints(const std::vector<ZelMathPoint>& iPoints, double iTolerance, std::vector<ZelMathPoint>& oPoints,
                std::vector<int>& oIndex);

// S_OK when the triangles bound a closed, consistently oriented 2-manifold (every bar
// between two triangles of opposite directions, one fan around every used point, no
// degenerate triangle); E_FAIL with oWhy set otherwise; E_INVALIDARG for an index out
// of range.
HRESULT CheckClosedManifold(const std::vector<Triangle>& iTriangles, int iPointCount, std::string& oWhy);

// oTriangles: iTriangles (indices below iPointCount) moved by iOffset, on all cores. A
// triangle with an index out of range makes it false (oTriangles unspecified), or is
// left out when iSkipInvalid.
bool OffsetTriangles(const std::vector<Triangle>& iTriangles, int iPointCount, int iOffset, bool iSkipInvalid,
                     std::vector<Triangle>& oTriangles);

// Reverses every triangle (its second and third points swapped), on all cores.
void TurnTriangles(std::vector<Triangle>& ioTriangles);

// CheckClosedManifold of triangles welded from a closed manifold (checked so before
// the weld, over the same points but for those the weld merged): only the bars and the
// fans of the points that took in several (iMerged, one flag per point) can have
// changed, so only the triangles around them are looked at.
HRESULT CheckClosedManifoldAfterWeld(const std::vector<Triangle>& iTriangles, int iPointCount,
                                     const std::vector<char>& iMerged, std::string& oWhy);

// Six times the signed volume enclosed by the triangles.
double SignedVolume6(const std::vector<ZelMathPoint>& iPoints, const std::vector<Triangle>& iTriangles);

// A new body of the factory with one volume and one shell, one face per non-empty
// entry of iFaces (triangles indexing iPoints; together closed and manifold). oFaces
// gets the face made of each entry (null for an empty entry); oVolume the volume. The
// shell keeps iChecked: what the caller checked on the triangles.
ZelBody* BuildVolumeBody(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                         const std::vector<std::vector<Triangle>>& iFaces, std::vector<nox::SharedPtr<ZelFace>>& oFaces,
                         nox::SharedPtr<ZelVolume>& oVolume, const ZelShell::Checked& iChecked = {});
// The same from points and faces the body may take: one face that uses every point,
// first uses in point order, keeps them without a copy.
ZelBody* BuildVolumeBody(ZelGeoFactory& iFactory, std::vector<ZelMathPoint>&& ioPoints,
                         std::vector<std::vector<Triangle>>&& ioFaces, std::vector<nox::SharedPtr<ZelFace>>& oFaces,
                         nox::SharedPtr<ZelVolume>& oVolume, const ZelShell::Checked& iChecked = {});

// A new body of the factory with one open shell (no volume): faces as in
// BuildVolumeBody, and one edge per chain of iChains (point indices along a boundary
// loop or part of one) in oChainEdges.
ZelBody* BuildShellBody(ZelGeoFactory& iFactory, const std::vector<ZelMathPoint>& iPoints,
                        const std::vector<std::vector<Triangle>>& iFaces, const std::vector<std::vector<int>>& iChains,
                        std::vector<nox::SharedPtr<ZelFace>>& oFaces, std::vector<nox::SharedPtr<ZelEdge>>& oChainEdges);

// S_OK when every bar bounds one or two triangles, two of opposite directions, some bar
// bounds one (the surface is open) and no triangle is degenerate; E_FAIL with oWhy otherwise; E_INVALIDARG for an index out of
// range.
HRESULT CheckOrientedEdgeManifold(const std::vector<Triangle>& iTriangles, int iPointCount, std::string& oWhy);

}  // namespace ZelPQxPolyTopology
