/*
 * Builds a conformal lattice between a list of support faces and a list of guide faces, each face
 * list coming with a list of start edges and one of end edges. CheckInputs must pass first,
 * because SupportExtent reads the first entry of both face lists unconditionally. For saving, the
 * non-null objects are declared in one long sequence, and WriteInputExt records how many entries
 * each list has and where its nulls sit. The loader uses those numbers to cut the sequence back
 * into six lists with each entry in its old place.
 */
#include "ZelCreateConformalGCMultiFaceLatticeTopExt.h"
#include <algorithm>
#include <array>
#include <new>
#include <string>
#include <vector>
#include "LatticeNBModel.h"
#include "ZelCells.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelLatticeRecordLoad.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelQxBarGraph.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateConformalGCMultiFaceLatticeTopExt)

namespace {

// The lists in the record's order, with the name their fields carry.
constexpr std::array<const char*, 6> kListNames = {"SupportFaces",      "GuideFaces",      "SupportEdgeStarts",
                                                    "SupportEdgeEnds",   "GuideEdgeStarts", "GuideEdgeEnds"};

// The writer and the loader both take their field names from these helpers, so the two cannot
// drift apart. List 0 gives "NoxSupportFacesInputs" and "NoxNullsSupportFaces", and NullLabel(3,
// 2) gives "NoxNullSupportEdgeEnds2".
std::string CountLabel(int iList) { return std::string("Nox") + kListNames[static_cast<size_t>(iList)] + "Inputs"; }
std::string NullsLabel(int iList) { return std::string("NoxNulls") + kListNames[static_cast<size_t>(iList)]; }
std::string NullLabel(int iList, int k) {
  return std::string("NoxNull") + kListNames[static_cast<size_t>(iList)] + std::to_string(k);
}

// Turns a typed list into base pointers in the same order, nulls included, so that face and edge
// lists can be handled by one loop.
template <class T>
std::vector<ZelINoxObject*> Objects(const ZelListPtr<T>& iList) {
  return std::vector<ZelINoxObject*>(iList.begin(), iList.end());
}

}  // namespace

using Ext = ZelCreateConformalGCMultiFaceLatticeTopExt;

Ext::ZelCreateConformalGCMultiFaceLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                               ZelBody* iInputBody)
    : ZelConformalGCLatticeRun(iFactory, iTopData, iInputBody) {}

Ext::~ZelCreateConformalGCMultiFaceLatticeTopExt() = default;

const ZelString* Ext::GetOperatorId() { return ZelCreateConformalGCMultiFaceLatticeTopOperImpl::GetDefaultOperatorId(); }

std::string_view Ext::File() const { return ZEL_FILE_STEM; }

// ---- run variant

int Ext::CheckInputs() {
  auto refuse = [&](const char* iMessage) {
    ZelDiag::Error("RunOperator", File(), __LINE__, iMessage);
    return 1;
  };
  // Both sides must have a single face to be turned away here; one support face against two guide
  // faces goes on.
  if (_supportFaces.Size() == 1 && _guideFaces.Size() == 1)
    return refuse(
        "This use case is covered by ZelCreateConformalGCLatticeTopExt, therefore call that operator instead.");
  // Sizes are compared before emptiness, so an empty face list that still has edges is reported as
  // inconsistent. The message about an empty list appears when all three lists of the side are
  // empty.
  if (_supportFaces.Size() != _supportEdgeStarts.Size() || _supportFaces.Size() != _supportEdgeEnds.Size())
    return refuse(
        "Inconsistent Input Support, list of Faces, StartEdges and EndEdges are inconsistent in size.");
  if (_supportFaces.Size() == 0) return refuse("Inconsistent Input Support, list of Faces is empty.");
  if (_guideFaces.Size() != _guideEdgeStarts.Size() || _guideFaces.Size() != _guideEdgeEnds.Size())
    return refuse("Inconsistent Input Guide, list of Faces, StartEdges and EndEdges are inconsistent in size.");
  if (_guideFaces.Size() == 0) return refuse("Inconsistent Input Guide, list of Faces is empty.");
  // The first face that fails ends the check. Edges are compared by count only, so a null edge
  // gets through.
  for (ZelFace* face : _supportFaces)
    if (CheckExactFace(face, true)) return 1;
  for (ZelFace* face : _guideFaces)
    if (CheckExactFace(face, false)) return 1;
  return 0;
}

// Measures each side by the longest side of the box around all its faces and returns the larger
// result. Two faces spanning x from 0 to 10 and from 8 to 30, with smaller y and z sides, give 30,
// whereas the wider face alone would give 22.
double Ext::SupportExtent() const {
  auto largest = [](const ZelListPtrZelFace& iFaces) {
    // Entries count from 1. The box starts from the first face because a default box could add a
    // region that no face covers.
    ZelMathBox box = iFaces[1]->GetBoundingBox();
    for (int i = 2; i <= iFaces.Size(); ++i) box.AddInside(iFaces[i]->GetBoundingBox());
    const ZelMathPoint low = box.GetLowLimit(), high = box.GetHighLimit();
    return std::max({high.z - low.z, high.y - low.y, high.x - low.x});
  };
  return std::max(largest(_supportFaces), largest(_guideFaces));
}

HRESULT Ext::MakeCylinder(int& ioSupportCount, lattice::qx::GCModel& oModel) {
  ZelTopData topData(GetTopData());
  return lattice::qx::CreateGeneralyzedCylinderBetweenListOfSurfaces(_factory, &topData, _supportFaces,
                                                                     _supportEdgeStarts, _supportEdgeEnds, _guideFaces,
                                                                     _guideEdgeStarts, _guideEdgeEnds, ioSupportCount,
                                                                     oModel);
}

// ---- inputs, record, dump

void Ext::RequireDefinitionOfInputAndOutputObjects() {
  std::vector<ZelINoxObject*> objects;
  // The sequence follows kListNames, the order in which the loader deals the objects out again.
  // Nulls are skipped, which is why WriteInputExt has to record their places.
  for (const auto& list : {Objects(_supportFaces), Objects(_guideFaces), Objects(_supportEdgeStarts),
                           Objects(_supportEdgeEnds), Objects(_guideEdgeStarts), Objects(_guideEdgeEnds)})
    objects.insert(objects.end(), list.begin(), list.end());
  RequireGCInputs(objects, NullInputs::Skip);
}

void Ext::WriteInputExt(ZelNoxStream& ioStream) {
  const std::array<std::vector<ZelINoxObject*>, 6> lists = {Objects(_supportFaces),      Objects(_guideFaces),
                                                             Objects(_supportEdgeStarts), Objects(_supportEdgeEnds),
                                                             Objects(_guideEdgeStarts),   Objects(_guideEdgeEnds)};
  // Tested before the record is opened, so a refused list leaves no half-written fields. Counts
  // and 1-based null positions are stored in 16 bits, and a count of 65536 would wrap to 0.
  for (const auto& list : lists)
    if (list.size() > 65535) {
      ZEL_DIAG_NOT_SATISFIED(list.size() <= 65535);
      ioStream.MarkWriteFailed();
      return;
    }
  size_t position = 0;
  short header = 0;
  OpenGCRecord(ioStream, position, header);
  for (int l = 0; l < 6; ++l)
    ioStream.WriteUShort(CountLabel(l).c_str(), static_cast<unsigned short>(lists[static_cast<size_t>(l)].size()));
  // Null entries are not declared as objects: their positions let the loader keep the
  // others in place.
  for (int l = 0; l < 6; ++l) {
    const auto& list = lists[static_cast<size_t>(l)];
    std::vector<unsigned short> nulls;
    // For a list holding A, null, B the record gets the count 3, then one null at position 2.
    for (size_t i = 0; i < list.size(); ++i)
      if (!list[i]) nulls.push_back(static_cast<unsigned short>(i + 1));
    // A list without nulls writes neither a null count nor positions, so the loader has to read
    // that count as optional.
    if (nulls.empty()) continue;
    ioStream.WriteUShort(NullsLabel(l).c_str(), static_cast<unsigned short>(nulls.size()));
    for (size_t k = 0; k < nulls.size(); ++k)
      ioStream.WriteUShort(NullLabel(l, static_cast<int>(k + 1)).c_str(), nulls[k]);
  }
  CloseGCRecord(ioStream, position, header);
}

void Ext::Dump(ZelNoxOutput& ioOut) {
  DumpGCHead(ioOut, "ZelCreateConformalGCMultiFaceLattice", "ZelCreateConformalGCMultiFaceLatticeTopExt::Dump",
             "  PatternBarGraph   = ");
  auto tag = [](const ZelINoxObject* iObject) { return iObject ? iObject->GetPersistentTag() : 0u; };
  auto lines = [&](const char* iLabel, const std::vector<ZelINoxObject*>& iList) {
    // Nulls print as tag 0 instead of being left out, so the nth line of a side's face, start edge
    // and end edge entries stay comparable.
    for (const ZelINoxObject* object : iList) ioOut << iLabel << noxsetw(6) << tag(object) << "\n";
  };
  lines("  SupportFace = ", Objects(_supportFaces));
  lines("  SupportEdgeStart = ", Objects(_supportEdgeStarts));
  lines("  SupportEdgeEnd = ", Objects(_supportEdgeEnds));
  lines("  GuideFace = ", Objects(_guideFaces));
  lines("  GuideEdgeStart = ", Objects(_guideEdgeStarts));
  lines("  GuideEdgeEnd = ", Objects(_guideEdgeEnds));
}

// ---- loader

ZelCreateConformalGCMultiFaceLatticeTopOper* ZelLoadZelCreateConformalGCMultiFaceLattice(ZelNoxStream& ioStream, void*,
                                                                                        short iVersion) {
  ZelLatticeRecordLoad record(ioStream, "ZelLoadZelCreateConformalGCMultiFaceLattice", ZEL_FILE_STEM);
  ZelConformalGCRecordCommon common;
  // Head, counts, null positions and tail are read in the order in which WriteInputExt wrote them.
  // A failed read returns null before an operator has been created.
  if (!common.ReadHead(record, iVersion)) return nullptr;
  std::array<unsigned short, 6> counts{};
  for (int l = 0; l < 6; ++l)
    if (!record.ReadUShort(CountLabel(l).c_str(), counts[static_cast<size_t>(l)])) return nullptr;
  std::array<std::vector<bool>, 6> isNull;
  for (int l = 0; l < 6; ++l) {
    // Sized by the count alone; the range test below keeps position - 1 inside this vector. A
    // position recorded twice just sets the same flag again.
    isNull[static_cast<size_t>(l)].assign(counts[static_cast<size_t>(l)], false);
    unsigned short nulls = 0;
    if (!record.ReadOptionalUShort(NullsLabel(l).c_str(), nulls)) continue;
    for (int k = 1; k <= nulls; ++k) {
      unsigned short position = 0;
      if (!record.ReadUShort(NullLabel(l, k).c_str(), position)) return nullptr;
      if (position < 1 || position > counts[static_cast<size_t>(l)]) {
        record.NotSatisfied("null position within its list");
        return nullptr;
      }
      isNull[static_cast<size_t>(l)][position - 1u] = true;
    }
  }
  if (!common.ReadTail(record)) return nullptr;
  // Each list takes the next objects in turn; a recorded null keeps its place and takes
  // none, a missing object or one of another kind leaves a null.
  ZelListPtrZelFace faces[2];
  // Lists 2 to 5 land in edges 0 to 3: support starts, support ends, guide starts, guide ends.
  ZelListPtrZelEdge edges[4];
  int position = 2;
  for (int l = 0; l < 6; ++l) {
    const bool isFace = l < 2;
    for (unsigned k = 0; k < counts[static_cast<size_t>(l)]; ++k) {
      ZelINoxObject* object = nullptr;
      // The position moves on only when an object is taken. With a first list of 3 entries whose
      // second is null, that list takes objects 2 and 3, and the next list begins at 4.
      if (!isNull[static_cast<size_t>(l)][k]) object = record.ObjectAt(position++, isFace ? ZelFaceType : ZelEdgeType);
      if (isFace)
        faces[l].Append(static_cast<ZelFace*>(object));
      else
        edges[l - 2].Append(static_cast<ZelEdge*>(object));
    }
  }
  ZelCreateConformalGCMultiFaceLatticeTopOper* op =
      ZelCreateCreateConformalGCMultiFaceLatticeTopOper(record.Load().factory, &record.Load().topData, common.inputBody);
  if (!op) return nullptr;
  common.Apply(*op);
  op->SetListOfSupportFace(faces[0]);
  op->SetListOfSupportEdgeStart(edges[0]);
  op->SetListOfSupportEdgeEnd(edges[1]);
  op->SetListOfGuideFace(faces[1]);
  op->SetListOfGuideEdgeStart(edges[2]);
  op->SetListOfGuideEdgeEnd(edges[3]);
  // Reached only when the operator exists and has received its lists; the earlier returns leave
  // without this call.
  record.Load().Keep();
  return op;
}
