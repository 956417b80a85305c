#include "ZelQxScalarGrid.h"

#include <new>

#include "ZelMathStream.h"

namespace {
const bool kReaderRegistered =
    (ZelImplicitResource::RegisterReader(ZelQxScalarGrid::kKind, &ZelQxScalarGrid::Read), true);
}  // namespace

ZelQxScalarGrid::ZelQxScalarGrid(std::shared_ptr<Grid> iGrid) : _grid(std::move(iGrid)) { (void)kReaderRegistered; }

ZelQxScalarGrid::~ZelQxScalarGrid() = default;

HRESULT ZelQxScalarGrid::Stream(ZelMathStream& ioStream) const {
  ioStream.WriteBoolean("HasGrid", _grid != nullptr);
  if (!_grid) return S_OK;
  ioStream.WriteDoubleArray("Extent", {_grid->_extent[0], _grid->_extent[1], _grid->_extent[2]});
  ioStream.WriteIntArray("Counts", {_grid->_counts[0], _grid->_counts[1], _grid->_counts[2]});
  ioStream.WriteULong("Flags", _grid->_flags);
  ioStream.WriteDoubleArray("Values", _grid->_values);
  return ioStream.IsWriteGood() ? S_OK : E_FAIL;
}

ZelImplicitResource* ZelQxScalarGrid::Read(ZelMathStream& ioStream) {
  bool hasGrid = false;
  if (!ioStream.ReadBoolean("HasGrid", hasGrid)) return nullptr;
  if (!hasGrid) return new (std::nothrow) ZelQxScalarGrid(nullptr);
  std::vector<double> extent;
  std::vector<int32_t> counts;
  uint64_t flags = 0;
  auto grid = std::make_shared<Grid>();
  if (!ioStream.ReadDoubleArray("Extent", extent) || !ioStream.ReadIntArray("Counts", counts) ||
      !ioStream.ReadULong("Flags", flags) || !ioStream.ReadDoubleArray("Values", grid->_values))
    return nullptr;
  if (extent.size() != 3 || counts.size() != 3) return nullptr;
  // The samples the counts frame (an axis of count 0 is not used) must tile the values
  // exactly, each sample taking the same number of values.
  uint64_t samples = 1;
  bool framed = false;
  for (int32_t c : counts) {
    if (c < 0 || (c > 0 && __builtin_mul_overflow(samples, static_cast<uint64_t>(c), &samples))) return nullptr;
    framed = framed || c > 0;
  }
  if (framed && (samples > grid->_values.size() || grid->_values.size() % samples != 0)) return nullptr;
  for (double e : extent)
    if (!(e >= 0.0)) return nullptr;
  for (int k = 0; k < 3; ++k) {
    grid->_extent[k] = extent[static_cast<size_t>(k)];
    grid->_counts[k] = counts[static_cast<size_t>(k)];
  }
  grid->_flags = flags;
  return new (std::nothrow) ZelQxScalarGrid(std::move(grid));
}
