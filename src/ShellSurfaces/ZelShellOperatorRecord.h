#pragma once
// The replay fields the two shell operators share, after the base record, under one
// stream header of version 1: "SmoothingMode", "SmoothingAmplitude",
// "DiscretizationAccuracyLevel", "nbCavitiesToLattice" (the declared cavities, only when
// there are some) and, for the explicit-shell-surface operator, "NBConnectedComponents".
#include <cstdint>
#include "ZelDiagnostics.h"
#include "ZelLists.h"

class ZelNoxStream;

struct ZelShellOperatorRecord {
  int smoothingMode = 0;
  double smoothingAmplitude = 0.0;
  int accuracyLevel = 2;
  uint64_t cavityCount = 0;
  int components = -1;

  // Writes the fields (the component count when iWithComponents).
  void Write(ZelNoxStream& ioStream, const ZelListPtrZelVolume& iCavities, bool iWithComponents) const;
  // Reads them: the cavity count only when iHasObjects, the component count only when
  // iWithComponents. False, with a line naming iLoader, on a field that cannot be read.
  bool Read(ZelNoxStream& ioStream, bool iHasObjects, bool iWithComponents, const char* iLoader);
  // The cavities of the record: every input object, when the count matches and each is
  // a volume; empty otherwise.
  ZelListPtrZelVolume Cavities(const ZelListPtrZelINoxObject& iObjects) const;
};
