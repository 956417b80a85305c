# Third-party libraries used inside the platform layer. Each is a Debian package
# installed by scripts/install-deps.
if(ZEL_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(ZEL_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
find_package(TBB REQUIRED)
find_path(SLEEF_INCLUDE_DIR sleef.h REQUIRED)
find_library(SLEEF_LIBRARY sleef REQUIRED)
add_library(zel_sleef INTERFACE)
target_include_directories(zel_sleef SYSTEM INTERFACE ${SLEEF_INCLUDE_DIR})
target_link_libraries(zel_sleef INTERFACE ${SLEEF_LIBRARY})

# OpenVDB (sparse grids, level set to mesh): its headers need Boost and Imath, and
# linking needs Imath beside TBB. Debian's package ships no config file for the
# library itself, so the target is made here.
find_package(Boost REQUIRED)
find_package(Imath CONFIG REQUIRED)
find_path(OPENVDB_INCLUDE_DIR openvdb/openvdb.h REQUIRED)
find_library(OPENVDB_LIBRARY openvdb REQUIRED)
add_library(zel_openvdb INTERFACE)
target_include_directories(zel_openvdb SYSTEM INTERFACE ${OPENVDB_INCLUDE_DIR})
target_link_libraries(zel_openvdb INTERFACE ${OPENVDB_LIBRARY} Imath::Imath Boost::headers TBB::tbb)

# Eigen (3x3 and small linear algebra), header only.
find_package(Eigen3 3.3 REQUIRED NO_MODULE)

# meshoptimizer (the peer of the decimation bench).
find_package(meshoptimizer CONFIG REQUIRED)

# CGAL (mesh corefinement and booleans), header only; its exact number types need GMP
# and MPFR. The target carries no compile options: the sources that include CGAL get
# -frounding-math from ZEL_CGAL_SOURCES (platform/CMakeLists.txt).
find_package(CGAL 5.5 CONFIG REQUIRED)
find_library(GMP_LIBRARY gmp REQUIRED)
find_library(MPFR_LIBRARY mpfr REQUIRED)
add_library(zel_cgal INTERFACE)
target_include_directories(zel_cgal SYSTEM INTERFACE ${CGAL_INCLUDE_DIRS})
target_link_libraries(zel_cgal INTERFACE ${MPFR_LIBRARY} ${GMP_LIBRARY} Boost::headers)
