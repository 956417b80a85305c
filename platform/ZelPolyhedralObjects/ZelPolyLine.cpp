/*
 * Creates empty polylines on the heap, or null without memory.
 */
#include "ZelPolyLine.h"
#include <new>

ZelPolyLine* ZelPolyLine::New(int, bool, bool) { return new (std::nothrow) ZelPolyLine(); }
