# Installing a library as a CMake package that other programs find with
# find_package(<Package>) and link as <Package>::<Package>.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Gives a shared library its version and SONAME and installs it with its
# public headers and <Package>Config.cmake.
#   dd_install_library(TARGET t PACKAGE Name VERSION x.y.z
#     HEADER_BASE dir HEADERS ... [HEADER_SUBDIR sub] [DEPENDENCIES pkg ...])
# HEADERS are paths under HEADER_BASE; they install under include/HEADER_SUBDIR
# with the same relative paths, and the installed target puts that folder on
# the include path, so consumers include them as the build tree does.
# DEPENDENCIES are the packages the installed target's interface needs found.
function(dd_install_library)
  cmake_parse_arguments(L "" "TARGET;PACKAGE;VERSION;HEADER_BASE;HEADER_SUBDIR" "HEADERS;DEPENDENCIES" ${ARGN})
  # The SONAME changes with the major version only: a minor release keeps
  # programs linked against an earlier one working.
  string(REGEX MATCH "^[0-9]+" soversion "${L_VERSION}")
  set_target_properties(${L_TARGET} PROPERTIES
    VERSION ${L_VERSION} SOVERSION ${soversion} EXPORT_NAME ${L_PACKAGE})
  list(TRANSFORM L_HEADERS PREPEND ${L_HEADER_BASE}/)
  target_sources(${L_TARGET} PUBLIC FILE_SET HEADERS BASE_DIRS ${L_HEADER_BASE} FILES ${L_HEADERS})

  set(includedir ${CMAKE_INSTALL_INCLUDEDIR})
  if(L_HEADER_SUBDIR)
    string(APPEND includedir "/${L_HEADER_SUBDIR}")
  endif()
  set(cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/${L_PACKAGE})
  install(TARGETS ${L_TARGET} EXPORT ${L_PACKAGE}Targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    FILE_SET HEADERS DESTINATION ${includedir})
  install(EXPORT ${L_PACKAGE}Targets NAMESPACE ${L_PACKAGE}:: DESTINATION ${cmakedir})

  set(DD_PACKAGE ${L_PACKAGE})
  set(DD_PACKAGE_DEPENDENCIES "")
  foreach(dep IN LISTS L_DEPENDENCIES)
    string(APPEND DD_PACKAGE_DEPENDENCIES "find_dependency(${dep})\n")
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/package)
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
    ${out}/${L_PACKAGE}Config.cmake INSTALL_DESTINATION ${cmakedir})
  write_basic_package_version_file(${out}/${L_PACKAGE}ConfigVersion.cmake
    VERSION ${L_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${out}/${L_PACKAGE}Config.cmake ${out}/${L_PACKAGE}ConfigVersion.cmake
    DESTINATION ${cmakedir})
endfunction()
