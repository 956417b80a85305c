/*
 * Defines the interface ID and the defaulted constructor and destructor for the 2D skeleton
 * extraction operator.
 */
#include "ZelIPQxExtract2DSkeletonTopOper.h"

const GUID IID_ZelIPQxExtract2DSkeletonTopOper = {0x7a3c0010, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x10}};

ZelIPQxExtract2DSkeletonTopOper::ZelIPQxExtract2DSkeletonTopOper() = default;
ZelIPQxExtract2DSkeletonTopOper::~ZelIPQxExtract2DSkeletonTopOper() = default;
