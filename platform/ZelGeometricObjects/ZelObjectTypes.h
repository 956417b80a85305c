#pragma once
// Type ids answered by ZelINoxObject::IsATypeOf.
inline constexpr unsigned ZelBodyType = 0x8000004;
inline constexpr unsigned ZelCellType = 0x8010004;
inline constexpr unsigned ZelVertexType = 0x8010005;
inline constexpr unsigned ZelEdgeType = 0x8011005;
inline constexpr unsigned ZelFaceType = 0x8012005;
inline constexpr unsigned ZelVolumeType = 0x8013005;
inline constexpr unsigned ZelShellType = 0x8014005;
inline constexpr unsigned ZelLoopType = 0x8015005;
inline constexpr unsigned ZelWireType = 0x8016005;
inline constexpr unsigned ZelGeoImplicitSurfaceType = 0x8020004;
inline constexpr unsigned ZelSurfaceType = 0x9200001;
inline constexpr unsigned ZelPolyhedralSurfaceType = 0x9200003;
