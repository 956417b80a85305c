#include "SemiSparseVoxelGrid.h"
#include <mutex>
#include "SemiSparseVoxelGridVDB.h"

namespace qeo::geometry {

openvdb::FloatGrid::Ptr MakeVDBGrid(double iStep, const ZelMathPoint& iOrigin, float iBackground) {
  static std::once_flag once;
  std::call_once(once, [] { openvdb::initialize(); });
  openvdb::FloatGrid::Ptr grid = openvdb::FloatGrid::create(iBackground);
  openvdb::math::Transform::Ptr transform = openvdb::math::Transform::createLinearTransform(iStep);
  transform->postTranslate(openvdb::Vec3d(iOrigin.x, iOrigin.y, iOrigin.z));
  grid->setTransform(transform);
  return grid;
}

SemiSparseVoxelGrid::SemiSparseVoxelGrid(double iStep, const ZelMathPoint& iOrigin, float iBackground)
    : _step(iStep), _origin(iOrigin), _background(iBackground), _impl(std::make_unique<Impl>()) {
  _impl->grid = MakeVDBGrid(iStep, iOrigin, iBackground);
}

SemiSparseVoxelGrid::~SemiSparseVoxelGrid() = default;

float SemiSparseVoxelGrid::GetValue(int i, int j, int k) const { return _impl->grid->tree().getValue({i, j, k}); }

bool SemiSparseVoxelGrid::IsActive(int i, int j, int k) const { return _impl->grid->tree().isValueOn({i, j, k}); }

uint64_t SemiSparseVoxelGrid::GetActiveVoxelCount() const { return _impl->grid->tree().activeVoxelCount(); }

uint64_t SemiSparseVoxelGrid::GetLeafCount() const { return _impl->grid->tree().leafCount(); }

uint64_t SemiSparseVoxelGrid::GetMemoryUsage() const { return _impl->grid->tree().memUsage(); }

void SemiSparseVoxelGrid::Clear() {
  _impl->grid->tree().clear();
  // Its values are no longer the import's.
  _impl->import.reset();
}

}  // namespace qeo::geometry
