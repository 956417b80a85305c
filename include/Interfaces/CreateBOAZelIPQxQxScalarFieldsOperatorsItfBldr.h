#pragma once
// The creation function of the interface builder that the library registers with the
// object model: the given builder with a reference, or a new builder when given null
// (iOuter must be null). A host gets the builder through the dictionary, which calls it.
#include "ExportedByQxScalarFieldsOperators.h"
#include "ZelBaseUnknown.h"

extern "C" ExportedByQxScalarFieldsOperators IUnknown*
CreateBOAZelIPQxQxScalarFieldsOperatorsItfBldrZelIPQxQxScalarFieldsOperatorsItfBldrImpl(ZelBaseUnknown* iImplementation,
                                                                                   ZelBaseUnknown* iOuter);
