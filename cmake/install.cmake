# What `cmake --install` puts where (GNU directory names), the pkg-config
# and CMake package files of the library, and the Debian packages CPack
# makes from the same rules (`cpack -G DEB` in a build folder).
#
# Components, one Debian package each:
#   library      liborxutil.so.0 and its versioned file         liborxutil0
#   development  headers, liborxutil.so, orxutil.pc, the CMake
#                package, README and examples                   liborxutil-dev
#   orx          bin/orx and its manual page                    orx
#   window       the window module of the status display (SDL)  orx-window
#   glintscr     bin/glintscr and its manual page               glintscr
# A WebAssembly build makes the page alone: nothing here applies to it.
if(EMSCRIPTEN)
  return()
endif()
include(CMakePackageConfigHelpers)

set(GLINT_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/glinter-tools)
set(ORXUTIL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/orxutil)

# The library: soname liborxutil.so.0, file liborxutil.so.0.MINOR.PATCH.
target_include_directories(orxutil INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS orxutil EXPORT orxutilTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
                NAMELINK_COMPONENT development)
install(DIRECTORY include/orxutil ${PROJECT_BINARY_DIR}/include/orxutil
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
        FILES_MATCHING PATTERN "*.h")

# pkg-config: written at install time, when the prefix is known (a
# `--prefix` given to `cmake --install` included). The prefix stays a
# placeholder in the configured template; each install fills in its own.
set(ORXUTIL_PC_PREFIX "@ORXUTIL_PC_PREFIX@")
configure_file(cmake/orxutil.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/orxutil.pc.in @ONLY)
install(CODE "
  set(ORXUTIL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  string(MD5 destination \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  set(pc \"${PROJECT_BINARY_DIR}/pkgconfig/\${destination}/orxutil.pc\")
  configure_file(\"${PROJECT_BINARY_DIR}/pkgconfig/orxutil.pc.in\" \"\${pc}\" @ONLY)
  file(INSTALL \"\${pc}\" DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\")
" COMPONENT development)

# The CMake package.
install(EXPORT orxutilTargets NAMESPACE orxutil:: DESTINATION ${ORXUTIL_CMAKE_DIR}
        COMPONENT development)
configure_package_config_file(cmake/orxutilConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/cmake/orxutilConfig.cmake
                              INSTALL_DESTINATION ${ORXUTIL_CMAKE_DIR}
                              PATH_VARS CMAKE_INSTALL_INCLUDEDIR)
# The soname's number is the compatibility promise: 0.x accepts 0.y.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/orxutilConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/orxutilConfig.cmake
              ${PROJECT_BINARY_DIR}/cmake/orxutilConfigVersion.cmake
        DESTINATION ${ORXUTIL_CMAKE_DIR} COMPONENT development)

# The programs and their manual pages (the version filled in here).
install(TARGETS orx RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT orx)
install(TARGETS glintscr RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT glintscr)
foreach(page orx glintscr)
  configure_file(docs/man/${page}.1.in ${PROJECT_BINARY_DIR}/man/${page}.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT ${page})
endforeach()

# Documentation: the README and the examples (scripts, animations, and the
# programs that build against the library).
install(FILES README.md DESTINATION ${GLINT_DOC_DIR} COMPONENT development)
install(DIRECTORY examples/ DESTINATION ${GLINT_DOC_DIR}/examples COMPONENT development
        PATTERN "__pycache__" EXCLUDE)

include(cmake/debian.cmake)
