# Installation: libqx.so with its SONAME links, the public header, a CMake package
# (find_package(qx CONFIG) -> qx::qx) and a pkg-config file; tools/ installs qx-replay and
# qx-oms-inspect into bin/.
include(CMakePackageConfigHelpers)

set(QX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qx)
set(QX_PKGCONFIG_DIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS qx EXPORT qxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/qx/qx.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qx)

install(EXPORT qxTargets NAMESPACE qx:: DESTINATION ${QX_CMAKE_DIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/qxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/qxConfig.cmake
  INSTALL_DESTINATION ${QX_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/qxConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/qxConfig.cmake
              ${PROJECT_BINARY_DIR}/package/qxConfigVersion.cmake
        DESTINATION ${QX_CMAKE_DIR})

# The pkg-config file locates the prefix from its own directory, so it stays right when the
# prefix is chosen at install time (cmake --install BUILD --prefix P).
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(QX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(QX_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(QX_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH QX_PC_UP /prefix/${QX_PKGCONFIG_DIR} /prefix)
  string(REGEX REPLACE "/$" "" QX_PC_UP "${QX_PC_UP}")
  set(QX_PC_PREFIX "\${pcfiledir}/${QX_PC_UP}")
  set(QX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(QX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/qx.pc.in ${PROJECT_BINARY_DIR}/package/qx.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/qx.pc DESTINATION ${QX_PKGCONFIG_DIR})
