#pragma once
// Consistent outward orientation of closed triangle soups.
#include <array>
#include <cstdint>
#include <vector>
#include "ZelMathPoint.h"

// Turns the triangles of a welded soup (shared corners have one index) so that
// neighbours run every shared edge in opposite directions and every connected piece
// faces out of the solid: a piece that an even number of the others enclose (an outer
// wall, or matter inside a cavity) encloses a positive volume, one that an odd number
// enclose (a cavity's wall) a negative one. False, and the triangles unchanged, when an
// edge bounds other than two triangles or a piece cannot be oriented.
bool ZelOrientClosedSoupOutward(const std::vector<ZelMathPoint>& iPoints, std::vector<std::array<int, 3>>& ioTriangles);

// The same rule for pieces already consistent with their neighbours: iPiece numbers the
// triangles' closed pieces 0 .. iPieces - 1 (pieces that do not cross each other);
// answers, per piece, 1 when it must be turned. One piece costs one volume sum; several
// cost a ray per piece that another's box holds, cast in one pass over the triangles.
std::vector<uint8_t> ZelPolyPiecesToTurn(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles,
                                         const std::vector<int>& iPiece, int iPieces);

// Per triangle of a soup whose connected pieces are each closed and consistent: 1 where
// the rule above turns its piece. Empty when the soup is one piece (its orientation is
// left to the caller) or no piece turns.
std::vector<uint8_t> ZelPolyNestedTrianglesToTurn(const std::vector<ZelMathPoint>& iPoints,
                                                  const std::vector<std::array<int, 3>>& iTriangles);

// How many of the other pieces enclose each piece (pieces as for ZelPolyPiecesToTurn;
// their triangles need not be consistent nor their points welded).
std::vector<int> ZelPolyPieceDepths(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles,
                                    const std::vector<int>& iPiece, int iPieces);

// Six times the signed volume enclosed by the triangles (summed on all cores, in a fixed
// order of blocks).
double ZelPolySignedVolume6(const std::vector<ZelMathPoint>& iPoints, const std::vector<std::array<int, 3>>& iTriangles);
