/*
 * Defines the interface ID and the out-of-line defaulted constructor and destructor behind the
 * abstract singularity bounding mesh operator interface.
 */
#include "ZelIPQxBuildSingularityBoundingMeshTopOper.h"

const GUID IID_ZelIPQxBuildSingularityBoundingMeshTopOper = {0x7a3c0004, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x04}};

ZelIPQxBuildSingularityBoundingMeshTopOper::ZelIPQxBuildSingularityBoundingMeshTopOper() = default;
ZelIPQxBuildSingularityBoundingMeshTopOper::~ZelIPQxBuildSingularityBoundingMeshTopOper() = default;
