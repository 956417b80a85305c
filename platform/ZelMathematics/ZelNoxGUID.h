#pragma once
// Interface identifier of the operator interfaces: the object model's 16-byte id.
#include "ZelIID.h"

using GUID = ZelIID;
