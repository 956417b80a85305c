#include "ZelIPQxBuildExplicitShellSurfaceTopOper.h"

const GUID IID_ZelIPQxBuildExplicitShellSurfaceTopOper = {0x7a3c0003, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x03}};

ZelIPQxBuildExplicitShellSurfaceTopOper::ZelIPQxBuildExplicitShellSurfaceTopOper() = default;
ZelIPQxBuildExplicitShellSurfaceTopOper::~ZelIPQxBuildExplicitShellSurfaceTopOper() = default;
