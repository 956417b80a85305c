#include "ZelIPQxBuildExplicitPolyBodyTopOper.h"

const GUID IID_ZelIPQxBuildExplicitPolyBodyTopOper = {0x7a3c0002, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x02}};

ZelIPQxBuildExplicitPolyBodyTopOper::ZelIPQxBuildExplicitPolyBodyTopOper() = default;
ZelIPQxBuildExplicitPolyBodyTopOper::~ZelIPQxBuildExplicitPolyBodyTopOper() = default;
