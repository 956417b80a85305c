#pragma once
// Writes a polyhedral body to a ".poly" file, a text format of our own:
//
//   ZelPolyBody 1                      format name and version
//   faces F                            then F face blocks:
//   face I V T                           face index I (0-based), V points, T triangles
//   v X Y Z                              V point lines
//   t A B C                              T triangle lines, 0-based point indices of the
//                                        face, counter-clockwise seen from outside
//   polylines P                        then P polyline blocks:
//   polyline J N                         polyline index J (0-based), N points
//   p X Y Z                              N point lines
//   edges E                            (only for a body with edges) E edge blocks:
//   edge K N S F                         edge position K (1-based), N points, the 1-based
//                                        positions of its start and end vertices in the
//                                        body's vertex list (0: none)
//   p X Y Z                              N point lines
//   end
//
// One item per line, fields separated by one blank, lines ended by "\n". Numbers are
// written in the shortest form that reads back to the same double; a non-finite
// coordinate is written as "nan", "inf" or "-inf". A part left out by the content mask
// is written with a count of 0.
#include "ZelDiagnostics.h"
#include "ZelUnicodeString.h"

class ZelPolyBody;

// Content mask bits; 0x2FFFFFFF, every bit the host sets, writes everything.
inline constexpr unsigned ZelPolyStreamFaces = 0x1;
inline constexpr unsigned ZelPolyStreamPolylines = 0x2;
inline constexpr unsigned ZelPolyStreamEdges = 0x4;

// iMode 1 is the text form, the only one. E_INVALIDARG for a null body, an empty path or
// another mode; E_FAIL (with a diagnostic line) when the file cannot be written. The
// last argument is reserved and must be null.
HRESULT ZelPolyStreamPolyBody(const ZelUnicodeString& iPath, const ZelPolyBody* iPolyBody, int iMode,
                              unsigned iContentMask, void* iReserved);
