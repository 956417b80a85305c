# Installation: the shared library (versioned), its headers in one folder, zelhost, the
# exported CMake target QxScalarFieldsOperators::QxScalarFieldsOperators with its config
# and version files, and a pkg-config file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(ZEL_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/QxScalarFieldsOperators)
set(ZEL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/QxScalarFieldsOperators)

# The headers a user includes: those of include/ and PrivateInterfaces/, the platform
# headers a host calls (ZEL_HOST_API_HEADERS), and every header they include, found by
# name in the library's and the platform's folders. Names are unique across folders, so
# they install into one folder.
set(ZEL_HOST_API_HEADERS
    ZelGeoFactory.h ZelTopTools.h ZelTopData.h ZelCells.h ZelError.h ZelNoxOutput.h ZelDiagnostics.h
    ZelNoxStream.h ZelPolyBody.h ZelPolyMeshImpl.h ZelPolyMeshWriters.h ZelPolyMeshChecker.h ZelPolyMeshMeasures.h
    ZelSoftwareConfiguration.h ZelPQxCreatePolyBodyAdapter.h NoxSharedPtr.h)
# The operator interfaces and the object model a host reaches them through.
file(GLOB ZEL_INTERFACE_HEADERS RELATIVE ${PROJECT_SOURCE_DIR}/platform/ZelQxOperatorsInterfaces
     ${PROJECT_SOURCE_DIR}/platform/ZelQxOperatorsInterfaces/ZelIPQx*.h)
list(APPEND ZEL_HOST_API_HEADERS ${ZEL_INTERFACE_HEADERS} ZelFillDictionary.h ZelObjectModelModules.h)
function(zel_header_closure out_var)
  set(search_dirs ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/PrivateInterfaces)
  file(GLOB subdirs LIST_DIRECTORIES true ${PROJECT_SOURCE_DIR}/include/* ${PROJECT_SOURCE_DIR}/platform/*)
  foreach(dir ${subdirs})
    if(IS_DIRECTORY ${dir})
      list(APPEND search_dirs ${dir})
    endif()
  endforeach()
  file(GLOB_RECURSE pending ${PROJECT_SOURCE_DIR}/include/*.h)
  file(GLOB private_headers ${PROJECT_SOURCE_DIR}/PrivateInterfaces/*.h)
  list(APPEND pending ${private_headers})
  foreach(name ${ZEL_HOST_API_HEADERS})
    unset(found)
    find_file(found ${name} PATHS ${search_dirs} NO_DEFAULT_PATH NO_CACHE REQUIRED)
    list(APPEND pending ${found})
  endforeach()
  set(closure "")
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST closure)
      continue()
    endif()
    list(APPEND closure ${header})
    file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line ${lines})
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
      get_filename_component(here ${header} DIRECTORY)
      unset(found)
      find_file(found ${name} PATHS ${here} ${search_dirs} NO_DEFAULT_PATH NO_CACHE)
      if(NOT found)
        message(FATAL_ERROR "${header} includes \"${name}\", which is in none of the library's folders")
      endif()
      get_filename_component(found ${found} ABSOLUTE)
      list(APPEND pending ${found})
    endforeach()
  endwhile()
  # One folder: two headers of one name would overwrite each other.
  set(names "")
  foreach(header ${closure})
    get_filename_component(name ${header} NAME)
    if(name IN_LIST names)
      message(FATAL_ERROR "two installed headers are named ${name}")
    endif()
    list(APPEND names ${name})
  endforeach()
  set(${out_var} ${closure} PARENT_SCOPE)
endfunction()
zel_header_closure(ZEL_INSTALL_HEADERS)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEL_INSTALL_HEADERS})

install(FILES ${ZEL_INSTALL_HEADERS} DESTINATION ${ZEL_INSTALL_INCLUDEDIR} COMPONENT Development)
install(TARGETS QxScalarFieldsOperators EXPORT QxScalarFieldsOperatorsTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime NAMELINK_COMPONENT Development
        INCLUDES DESTINATION ${ZEL_INSTALL_INCLUDEDIR})
set_target_properties(zelhost PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
install(TARGETS zelhost RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
install(EXPORT QxScalarFieldsOperatorsTargets NAMESPACE QxScalarFieldsOperators::
        DESTINATION ${ZEL_INSTALL_CMAKEDIR} COMPONENT Development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/QxScalarFieldsOperatorsConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/QxScalarFieldsOperatorsConfig.cmake
                              INSTALL_DESTINATION ${ZEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/QxScalarFieldsOperatorsConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/QxScalarFieldsOperatorsConfig.cmake
              ${PROJECT_BINARY_DIR}/QxScalarFieldsOperatorsConfigVersion.cmake
        DESTINATION ${ZEL_INSTALL_CMAKEDIR} COMPONENT Development)

# The .pc file finds the prefix from its own place, so an installed tree can move.
file(RELATIVE_PATH ZEL_PC_PREFIX "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
string(REGEX REPLACE "/$" "" ZEL_PC_PREFIX "${ZEL_PC_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/QxScalarFieldsOperators.pc.in
               ${PROJECT_BINARY_DIR}/QxScalarFieldsOperators.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/QxScalarFieldsOperators.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
