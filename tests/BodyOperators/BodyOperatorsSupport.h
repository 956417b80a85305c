#pragma once
// Bodies and views shared by the body-operator tests.
#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>
#include "NoxSharedPtr.h"
#include "ZelBody.h"
#include "ZelCells.h"
#include "ZelCreateImplicitBodyTopOper.h"
#include "ZelExtNoxReplay.h"
#include "ZelImplicitOperTopExt.h"
#include "ZelImplicitTopOpFactory.h"
#include "ZelNoxStream.h"
#include "ZelGeoFactory.h"
#include "ZelGeoImplicitSurface.h"
#include "ZelImplicitBody.h"
#include "ZelImplicitVolumeGroup.h"
#include "ZelQxScalarFieldsOperatorsModule.h"
#include "ZelTopData.h"
#include "ZelTopTools.h"

namespace body_ops {

// One body of axis-aligned boxes, one volume each, in which boxes that touch share the
// vertices, edges and faces of their common side (each face is triangulated outward for
// the first box that makes it).
inline ZelBody* MakeBoxesBody(ZelGeoFactory& ioFactory, const std::vector<ZelMathBox>& iBoxes) {
  return ZelTopTools::CreateBoxesBody(ioFactory, iBoxes);
}

inline ZelVolume* VolumeOf(const ZelBody& iBody, int iPosition) {
  ZelListPtrZelVolume volumes;
  iBody.GetVolumes(volumes);
  return iPosition >= 1 && iPosition <= volumes.Size() ? volumes[iPosition] : nullptr;
}

inline std::vector<ZelCell*> CellsOf(const ZelBody& iBody, int iDim = -1) {
  ZelListPtrZelCell cells;
  iBody.GetCells(cells, iDim);
  return {cells.begin(), cells.end()};
}

// A volume group as the tests compare it: its volumes and its surface's text.
struct GroupView {
  std::vector<const ZelVolume*> volumes;
  std::string text;
  bool operator==(const GroupView&) const = default;
};

inline std::vector<GroupView> Groups(const ZelBody& iBody) {
  std::vector<GroupView> out;
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  for (int g = 0; data && g < data->GetVolumeGroupsCount(); ++g) {
    const ZelImplicitVolumeGroup* group = data->GetVolumeGroupByIndex(g);
    GroupView view;
    for (int v = 1; v <= group->GetVolumeCount(); ++v) view.volumes.push_back(group->GetVolume(v));
    view.text = group->GetImplicitSurface()->GetExpression().str();
    out.push_back(view);
  }
  return out;
}

inline const ZelGeoImplicitSurface* SurfaceOf(const ZelBody& iBody, int iGroup) {
  const ZelImplicitBody* data = ZelImplicitBody::GetImplicitBody(iBody);
  const ZelImplicitVolumeGroup* group = data ? data->GetVolumeGroupByIndex(iGroup) : nullptr;
  return group ? group->GetImplicitSurface() : nullptr;
}

// The result of the create-implicit-body operator attaching iText to iVolume of iBody.
inline ZelBody* Attach(ZelGeoFactory& ioFactory, ZelBody* iBody, ZelVolume* iVolume, const char* iText,
                       ZelINoxObject* iDependency = nullptr) {
  ZelTopData topData;
  std::unique_ptr<ZelCreateImplicitBodyTopOper> op(ZelCreateCreateImplicitBodyTopOper(&ioFactory, &topData, iBody));
  if (!op) return nullptr;
  op->SetVolume(iVolume);
  op->SetExpression(iText);
  if (iDependency) op->SetDependency("#BPH.dep", iDependency);
  return op->Run() == 0 ? op->GetResult() : nullptr;
}

// The operator's replay record, written through its replay stream factory.
inline std::vector<uint8_t> Record(ZelGeoFactory& iFactory, ZelImplicitTopOperator& iOperator) {
  short level = 0, version = 0;
  ZelExtNoxReplay* replay = iOperator.GetImplicitExtension()->IsRecordableExt(level, version);
  if (!replay) return {};
  ZelNoxStream stream(&iFactory);
  const HRESULT written = replay->WriteOperator(stream, iOperator);
  replay->Release();
  return written == S_OK ? stream.GetBytes() : std::vector<uint8_t>();
}

// A record in the layout of an older record version, as the writers of that version
// wrote it: the replay frame, the base record, then, in one stream header, the fields
// iWriteFields writes for that version.
template <class WriteFields>
std::vector<uint8_t> LegacyRecord(ZelGeoFactory& iFactory, ZelImplicitTopOperator& iOperator, const char* iOperatorId,
                                  short iVersion, WriteFields iWriteFields) {
  ZelImplicitOperTopExt& ext = *iOperator.GetImplicitExtension();
  ext.ClearInputDeclarations();
  ext.DeclareInputs();
  ZelNoxStream s(&iFactory);
  size_t frame = 0, fields = 0;
  short frameHeader = 0, fieldsHeader = 0;
  s.OpenWriteStreamHeader(frame, frameHeader, 1, "ZelNoxReplayRecord");
  s.WriteString("Library", ZelUnicodeString(ZelQxScalarFieldsOperatorsModule::GetLibraryName()));
  s.WriteString("OperatorId", ZelUnicodeString(iOperatorId));
  s.WriteShort("Level", 1);
  s.WriteShort("Version", iVersion);
  ext.ZelExtGeoOperator::WriteInputExt(s);
  s.OpenWriteStreamHeader(fields, fieldsHeader, 1, "");
  iWriteFields(s);
  s.CloseWriteStreamHeader(fields, fieldsHeader);
  s.CloseWriteStreamHeader(frame, frameHeader);
  return s.GetBytes();
}

// Reads a record's frame in a stream on iFactory and hands the stream to the loader with
// iVersion; the operator comes back with the stream, which the loaded inputs need.
template <class Op>
struct Loaded {
  std::unique_ptr<ZelNoxStream> stream;
  std::unique_ptr<Op> op;
  bool closed = false;  // the frame closed cleanly after the loader
};
template <class Op, class Loader>
Loaded<Op> Load(ZelGeoFactory& iFactory, const std::vector<uint8_t>& iBytes, short iVersion, Loader iLoader) {
  Loaded<Op> out;
  out.stream = std::make_unique<ZelNoxStream>(&iFactory, iBytes);
  ZelNoxReplayFrame frame;
  ZelImplicitTopOpFactory reader;
  if (reader.ReadOperator(*out.stream, frame) < 0) return out;
  out.op.reset(iLoader(*out.stream, nullptr, iVersion));
  out.closed = out.op && ZelExtNoxReplay::CloseOperator(*out.stream, frame) >= 0;
  return out;
}

}  // namespace body_ops
