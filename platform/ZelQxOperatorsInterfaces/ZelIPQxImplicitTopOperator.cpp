/*
 * Defines the ID and special members of the base that the particular implicit operator interfaces
 * share.
 */
#include "ZelIPQxImplicitTopOperator.h"

const GUID IID_ZelIPQxImplicitTopOperator = {0x7a3c0001, 0x51d2, 0x4e8b, {0xa1, 0x6f, 0x3c, 0x92, 0x00, 0x00, 0x00, 0x01}};

ZelIPQxImplicitTopOperator::ZelIPQxImplicitTopOperator() = default;
ZelIPQxImplicitTopOperator::~ZelIPQxImplicitTopOperator() = default;
