/*
 * Fills one volume of a body with a conformal lattice and attaches it to the result as a bar
 * graph. RunOperator checks the inputs, cuts the volume out as a temporary cavity body, has
 * MakeLattice compute the bars, and hands them to the assembly that finishes the result. The bars
 * come straight from the cavity body or, when a frame field is set, from optimising an initial
 * graph along that field. The parameters can also be written to a record, from which the loader
 * builds an equal operator.
 */
#include "ZelCreateConformalLatticeTopExt.h"
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include "LatticeConformalFromBody.h"
#include "LatticeExport.h"
#include "LatticeFrameFields.h"
#include "LatticeHelpers.h"
#include "LatticeNBModel.h"
#include "ZelCells.h"
#include "ZelCreateConformalLatticeTopOperImpl.h"
#include "ZelDiagnostics.h"
#include "ZelImplicitRunTopExt.h"
#include "ZelImplicitRecordLoad.h"
#include "ZelLatticeOperatorIds.h"
#include "ZelLatticeResultAssembly.h"
#include "ZelMathTransformation.h"
#include "ZelNoxJournalList.h"
#include "ZelNoxOutput.h"
#include "ZelNoxStream.h"
#include "ZelObjectTypes.h"
#include "ZelPQxCreateVolumePartitionBodyToolKit.h"

ZEL_DEFINE_POOLED_CLASS(ZelCreateConformalLatticeTopExt)

using lattice::poly::LatticeFrameFields;

// With no setter called there is no frame field, so the lattice would be made from the body, with
// 0 Gauss-Seidel and 1000 Jacobi iterations and a cut-off of 0.
ZelCreateConformalLatticeTopExt::ZelCreateConformalLatticeTopExt(ZelGeoFactory& iFactory, const ZelTopData& iTopData,
                                                                 ZelBody* iInputBody)
    : ZelLatticeAttachmentExt(iFactory, iTopData),
      _inputBody(iInputBody),
      _barLength(0.0),
      _barRadius(0.0),
      _volume(nullptr),
      _nbIterationsGaussSeidel(0),
      _nbIterationsJacobi(1000),
      _frameField(nullptr),
      _densityCutOff(0.0) {}

ZelCreateConformalLatticeTopExt::~ZelCreateConformalLatticeTopExt() {
  _volume = nullptr;
  _frameField = nullptr;
  Clear();
}

const ZelString* ZelCreateConformalLatticeTopExt::GetOperatorId() {
  return ZelCreateConformalLatticeTopOperImpl::GetDefaultOperatorId();
}

void ZelCreateConformalLatticeTopExt::SetBarLength(double iBarLength) { _barLength = iBarLength; }
void ZelCreateConformalLatticeTopExt::SetBarRadius(double iBarRadius) { _barRadius = iBarRadius; }
void ZelCreateConformalLatticeTopExt::SetVolume(ZelVolume* iVolume) { _volume = iVolume; }
void ZelCreateConformalLatticeTopExt::SetNbIterationsGaussSeidel(int iNbIterations) {
  _nbIterationsGaussSeidel = iNbIterations;
}
void ZelCreateConformalLatticeTopExt::SetNbIterationsJacobi(int iNbIterations) { _nbIterationsJacobi = iNbIterations; }
// Keeps the address only: the field must outlive the runs, unless it is also handed over through
// AdoptFrameField.
void ZelCreateConformalLatticeTopExt::SetFrameField(LatticeFrameFields* iFrameField) { _frameField = iFrameField; }
void ZelCreateConformalLatticeTopExt::SetDensityCutOff(double iDensityCutOff) { _densityCutOff = iDensityCutOff; }
// Takes ownership without making the field the active one; the loader calls SetFrameField with the
// same pointer first.
void ZelCreateConformalLatticeTopExt::AdoptFrameField(std::unique_ptr<LatticeFrameFields> iFrameField) {
  _ownedFrameField = std::move(iFrameField);
}

// The frame field is not declared here: it is no topological object and travels inside the record,
// see WriteInputExt.
void ZelCreateConformalLatticeTopExt::RequireDefinitionOfInputAndOutputObjects() {
  AddInputBody(_inputBody, 33);
  AddInputObject(_volume, 32);
  ZelExtTopOperator::RequireDefinitionOfInputAndOutputObjects();
}

ZelExtNoxReplay* ZelCreateConformalLatticeTopExt::IsRecordableExt(short& oLevel, short& oVersion) {
  return ZelRecordableAtLevel1(oLevel, oVersion, kRecordVersion);
}

namespace {

// The cavity body of a run: removed from its factory when the run ends.
struct CavityHolder {
  // The destructor covers every early return of RunOperator made after the cavity exists.
  ZelBody* body = nullptr;
  ~CavityHolder() { clear(&body); }
};

}  // namespace

// Without a frame field one library call does all the work on the cavity. With one, the cavity and
// the top data are not used: box, grid and directions come from the field. oLattice holds a
// lattice only on success.
int ZelCreateConformalLatticeTopExt::MakeLattice(ZelBody& iCavity, ZelTopData& iTopData,
                                                 std::unique_ptr<LatticeNBModel>& oLattice) {
  if (!_frameField) {
    const ZelMathTransformation identity;
    LatticeNBModel* optimizedLattice = nullptr;
    const int hr = lattice::qx::CreateConformalLatticeFromBody(
        _factory->GetScale(), iCavity, &identity, _factory, &iTopData, _barLength, _barRadius, optimizedLattice,
        _nbIterationsGaussSeidel, _nbIterationsJacobi, _densityCutOff);
    // Ownership is taken before the status is looked at, so a lattice returned along with a
    // failure is freed too.
    oLattice.reset(optimizedLattice);
    if (hr < 0) {
      ZEL_DIAG_FAILED(hr);
      oLattice.reset();
      return 1;
    }
    // A success status without a lattice still counts as a failure. The raw pointer may be tested
    // here because oLattice now owns the same object.
    ZEL_DIAG_RETURN_IF_NULL(optimizedLattice, 1);
    return 0;
  }

  // The caller's field stays as it was: the run prepares a copy.
  LatticeFrameFields field(*_frameField);
  LatticeNBModel initial;
  // The initial graph takes its box and its grid counts from the field, and must exist before
  // either optimisation below.
  int hr = lattice::poly::GenerateInitialBarGraph(field.GetBox(), field.GetNx(), field.GetNy(), field.GetNz(),
                                                  _barRadius, initial, 0, 2.0);
  ZEL_DIAG_RETURN_IF_FAILED(hr, 1);
  hr = lattice::poly::LatticeFrameFieldsPreConditioner(field, 0, 0.55, 1.0);
  ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  // With nothrow a failed allocation gives null, which the next line turns into return code 1
  // instead of an exception.
  std::unique_ptr<LatticeNBModel> optimizedLattice(new (std::nothrow) LatticeNBModel);
  ZEL_DIAG_RETURN_IF_NULL(optimizedLattice, 1);
  // A positive cut-off is applied to the densities as the field gives them. With a cut-off of 0
  // the densities are first rescaled over 0 to 1 and the middle, 0.5, is used. Both calls also
  // receive half the bar radius: 1 for a radius of 2.
  if (_densityCutOff > 0) {
    hr = lattice::poly::FieldOrientedBarGraphOptimization(field, initial, _nbIterationsGaussSeidel, _nbIterationsJacobi,
                                                          _densityCutOff, 0.5 * _barRadius, *optimizedLattice);
    ZEL_DIAG_RETURN_IF_FAILED(hr, hr);
  } else {
    hr = lattice::poly::LatticeFrameFieldsRescaleDensityOverRange(field, 0.0, 1.0);
    ZEL_DIAG_RETURN_IF_FAILED(hr, 1);
    hr = lattice::poly::FieldOrientedBarGraphOptimization(field, initial, _nbIterationsGaussSeidel, _nbIterationsJacobi,
                                                          0.5, 0.5 * _barRadius, *optimizedLattice);
    ZEL_DIAG_RETURN_IF_FAILED(hr, 1);
  }
  oLattice = std::move(optimizedLattice);
  return 0;
}

int ZelCreateConformalLatticeTopExt::RunOperator() {
  // The same extension can be run again, so each run starts by clearing what an earlier one left.
  Clear();
  if (CheckVolume(_inputBody, _volume, ZEL_FILE_STEM)) return 1;
  // With a frame field, a cut-off that is neither 0 nor positive would select no
  // optimisation and attach an empty lattice.
  if (_frameField && !(_densityCutOff >= 0)) {
    // Written as a negation, the test also catches NaN: -0.1 and NaN are refused, 0 passes.
    // Without a frame field the cut-off goes to the library unchecked.
    ZEL_DIAG_NOT_SATISFIED(_densityCutOff >= 0);
    return 1;
  }
  // A copy, shared by the assembly and the lattice computation.
  ZelTopData topData(GetTopData());
  std::unique_ptr<ZelLatticeResultAssembly> assembly;
  if (const int rc = StartAttachment(_inputBody, _volume, topData, ZEL_FILE_STEM, assembly); rc != 0) return rc;

  // Declared before the cavity holder and therefore destroyed after it, so the toolkit outlives
  // the body it made.
  const std::unique_ptr<ZelPQxVolumePartitionBodyToolKit> partitionBodyToolkit(
      ZelPQxCreateVolumePartitionBodyToolKit(_inputBody, GetSoftwareConfiguration()));
  ZEL_DIAG_RETURN_IF_NULL(partitionBodyToolkit, 1);
  CavityHolder cavityBody;
  ZelListPtrZelCell cells;
  cells.Append(_volume);
  // The list holds just the one volume, so the new body represents that cell alone and not the
  // whole input body.
  cavityBody.body = partitionBodyToolkit->CreateBodyFromCells(cells, false, nullptr);
  if (!cavityBody.body) {
    ZelDiag::NullPtr(__func__, ZEL_FILE_STEM, __LINE__, "cavityBody.get()");
    return 1;
  }
  // Debugging aid, active only when its switch is set. The file name contains the line number, so
  // it changes when code above is added or removed.
  if (ZelLatticeOperatorIds::IsSet(ZelLatticeOperatorIds::ConformalLatticeDumpPath)) {
    const std::string name = "ZelCreateConformalLatticeTopExt_Ln" + std::to_string(__LINE__) + "_~cavityBody.NNOX";
    lattice::helpers::ExportBody(cavityBody.body,
                                 ZelLatticeOperatorIds::DumpPath(ZelLatticeOperatorIds::ConformalLatticeDumpPath, name));
  }

  std::unique_ptr<LatticeNBModel> lattice;
  if (const int rc = MakeLattice(*cavityBody.body, topData, lattice); rc != 0) return rc;
  // The bar graph shares the lattice, so sole ownership is turned into shared ownership before
  // attaching.
  const std::shared_ptr<LatticeNBModel> optimizedLatticePtr(std::move(lattice));
  if (assembly->AttachBarGraph(optimizedLatticePtr, "optimizedLatticePtr == barGraph->GetLatticeNBModel()")) return 1;
  // Nothing below uses the cavity, so it is removed before the result is assembled rather than at
  // the end of the run.
  clear(&cavityBody.body);

  ZelBody* result = nullptr;
  if (assembly->Finish(result)) return 1;
  // Set only once the assembly has finished; a run that fails earlier returns without setting a
  // result.
  SetResult(result);
  return 0;
}

void ZelCreateConformalLatticeTopExt::Dump(ZelNoxOutput& ioOut) {
  DumpFrame(ioOut, "ConformalLattice", "ZelCreateConformalLatticeTopExt::Dump", "# -----------------------------");
  ioOut << "  * Body to lattice  = " << BodyLabel(_inputBody) << "\n";
  // A missing volume is printed as #0.
  ioOut << "  * Volume to lattice  = #" << (_volume ? _volume->GetPersistentTag() : 0u) << "\n";
  ioOut << "  Bar Length               = " << noxsetw(6) << _barLength << "\n";
  ioOut << "  Bar Radius               = " << noxsetw(6) << _barRadius << "\n";
  ioOut << "  Iterations Gauss-Seidel  = " << noxsetw(6) << _nbIterationsGaussSeidel << "\n";
  ioOut << "  Iterations Jacobi        = " << noxsetw(6) << _nbIterationsJacobi << "\n";
  if (_frameField) ioOut << "  Frame fields have been defined." << "\n";
}

// The loader reads these values in the same order and under the same labels. A change to either
// needs the same change in ZelLoadZelCreateConformalLattice, and a new kRecordVersion, since the
// loader accepts that one version only.
void ZelCreateConformalLatticeTopExt::WriteInputExt(ZelNoxStream& ioStream) {
  ZelExtGeoOperator::WriteInputExt(ioStream);
  const ZelImplicitRecordHeaderWriter header(ioStream, kRecordVersion);
  ioStream.WriteDouble("BarLength", _barLength);
  ioStream.WriteDouble("BarRadius", _barRadius);
  ioStream.WriteLong("NbIterationsGaussSeidel", _nbIterationsGaussSeidel);
  ioStream.WriteLong("NbIterationsJacobi", _nbIterationsJacobi);
  ioStream.WriteDouble("DensityCutOff", _densityCutOff);
  // Tells the loader whether field data follows; without the flag it could not know if it should
  // read on.
  ioStream.WriteBoolean("HasFrameFields", _frameField != nullptr);
  if (_frameField) LatticeFrameFields::Stream(ioStream, *_frameField);
}

namespace {

// The stream delivers 64 bits while the parameters are int. A value such as 3000000000 is refused
// instead of wrapping to a negative count, and oValue is then left as it was.
bool ReadInt32(ZelNoxStream& ioStream, const char* iLabel, int& oValue) {
  int64_t value = 0;
  if (!ioStream.ReadLong(iLabel, value) || value < INT32_MIN || value > INT32_MAX) {
    ZelDiag::Error("ZelLoadZelCreateConformalLattice", ZEL_FILE_STEM, __LINE__,
                   std::string("cannot read \"") + iLabel + "\"");
    return false;
  }
  oValue = static_cast<int>(value);
  return true;
}

bool ReadReal(ZelNoxStream& ioStream, const char* iLabel, double& oValue) {
  if (ioStream.ReadDouble(iLabel, oValue)) return true;
  ZelDiag::Error("ZelLoadZelCreateConformalLattice", ZEL_FILE_STEM, __LINE__,
                 std::string("cannot read \"") + iLabel + "\"");
  return false;
}

}  // namespace

// Everything is read and checked before the operator is created, so a bad record returns null
// without leaving an operator behind.
ZelCreateConformalLatticeTopOper* ZelLoadZelCreateConformalLattice(ZelNoxStream& ioStream, void*, short iVersion) {
  ZelImplicitRecordLoad load(ioStream);
  if (load.Read(__func__) < 0) return nullptr;
  ZelImplicitRecordHeader header(ioStream);
  if (!header.Open(__func__)) return nullptr;
  ZEL_DIAG_RETURN_UNLESS(iVersion == ZelCreateConformalLatticeTopExt::kRecordVersion, nullptr);
  double barLength = 0.0, barRadius = 0.0, densityCutOff = 0.0;
  int nbGaussSeidel = 0, nbJacobi = 0;
  bool hasFrameFields = false;
  if (!ReadReal(ioStream, "BarLength", barLength) || !ReadReal(ioStream, "BarRadius", barRadius) ||
      !ReadInt32(ioStream, "NbIterationsGaussSeidel", nbGaussSeidel) ||
      !ReadInt32(ioStream, "NbIterationsJacobi", nbJacobi) || !ReadReal(ioStream, "DensityCutOff", densityCutOff))
    return nullptr;
  ZEL_DIAG_RETURN_UNLESS(ioStream.ReadBoolean("HasFrameFields", hasFrameFields), nullptr);
  std::unique_ptr<LatticeFrameFields> frameField;
  if (hasFrameFields) {
    LatticeFrameFields* read = nullptr;
    LatticeFrameFields::Unstream(ioStream, read);
    // The raw pointer gets an owner at once, so every later return frees the field. A null pointer
    // means that the promised field could not be read.
    frameField.reset(read);
    if (!frameField) return nullptr;
  }
  ZEL_DIAG_RETURN_UNLESS(header.Close(), nullptr);

  ZelBody* inputBody = ZelImplicitRecordLoad::SingleBody(load.inputBodies);
  ZEL_DIAG_RETURN_IF_NULL(inputBody, nullptr);
  const ZelListPtrZelINoxObject& objects = load.inputObjects;
  // The record must hold exactly one object besides the body, and it must be a volume. The list is
  // 1-based, so its only element is objects[1].
  ZelVolume* volume = objects.Size() == 1 && objects[1] && objects[1]->IsATypeOf(ZelVolumeType)
                          ? static_cast<ZelVolume*>(objects[1])
                          : nullptr;
  ZEL_DIAG_RETURN_IF_NULL(volume, nullptr);
  ZelCreateConformalLatticeTopOper* op = ZelCreateCreateConformalLatticeTopOper(load.factory, &load.topData, inputBody);
  if (!op) return nullptr;
  op->SetVolume(volume);
  op->SetBarLength(barLength);
  op->SetBarRadius(barRadius);
  op->SetNbIterationsGaussSeidel(nbGaussSeidel);
  op->SetNbIterationsJacobi(nbJacobi);
  op->SetDensityCutOff(densityCutOff);
  if (frameField) {
    // The address is passed on before the move, which leaves the local pointer null. After both
    // calls the extension uses the field and owns it.
    op->SetFrameField(frameField.get());
    static_cast<ZelCreateConformalLatticeTopExt*>(op->GetImplicitExtension())->AdoptFrameField(std::move(frameField));
  }
  // Reached only when the operator has all its parameters; every failure above returns before it.
  load.Keep();
  return op;
}
