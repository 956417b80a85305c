#pragma once
// The open faces of one sub-domain of an offset node with domains, as the queries of
// those nodes hand them out.
#include <string_view>
#include "ZelDiagnostics.h"
#include "ZelLists.h"

namespace SF {
class SFOpenFacesHolder;
}

// Appends the faces of sub-domain iSubDomain (1 or 2) of iNode to ioFaces: S_OK, or
// E_FAIL after the line of "GetSubDomainOpenFaces" at the caller's iStem and iLine for a
// null node (named iNodeExpression), a face without resource or a resource that is no face.
HRESULT ZelSFSubDomainOpenFaces(const SF::SFOpenFacesHolder* iNode, const char* iNodeExpression, int iSubDomain,
                                ZelListPtrZelFace& ioFaces, std::string_view iStem, int iLine);
