# Debian packages from the install components (cmake/install.cmake):
# `cpack -G DEB` in a build folder. dpkg-shlibdeps names the shared
# libraries each package needs (zlib, the C++ runtime, SDL2 for glintscr
# and the window module); orx only recommends the window module, so a
# machine without a desktop gets orx without SDL.
set(CPACK_PACKAGE_NAME glinter-tools)
set(CPACK_PACKAGE_VENDOR "Glinter tools")
set(CPACK_PACKAGE_CONTACT "Glinter tools developers <glinter-tools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Glinter animation player and media tools")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development orx window glintscr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# orx and glintscr find liborxutil in the library's own package, built
# alongside: dpkg-shlibdeps looks there instead of asking for its shlibs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
    ${PROJECT_BINARY_DIR}/lib ${PROJECT_BINARY_DIR}/lib/glinter-tools)
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME liborxutil0)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
    "Glinter tools media library\n liborxutil reads and writes Glinter animations, FLIC and AVI movies,\n still pictures and sound through a C interface.")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME liborxutil-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
    "Glinter tools media library: development files\n The C headers, the pkg-config file (orxutil) and the CMake package\n (find_package(orxutil), target orxutil::orxutil), with examples.")
set(CPACK_DEBIAN_ORX_PACKAGE_NAME orx)
set(CPACK_COMPONENT_ORX_DEPENDS library)
set(CPACK_DEBIAN_ORX_PACKAGE_RECOMMENDS orx-window)
set(CPACK_COMPONENT_ORX_DESCRIPTION
    "Glinter tools media converter\n orx shows, decodes and converts animations, movies, pictures and sound\n from a shell.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME orx-window)
set(CPACK_COMPONENT_WINDOW_DEPENDS library)
set(CPACK_COMPONENT_WINDOW_DESCRIPTION
    "Glinter tools media converter: the status window\n The window that shows orx's progress on a desktop (ORX_STATUS=window),\n loaded only when asked for; it brings SDL2.")
set(CPACK_DEBIAN_GLINTSCR_PACKAGE_NAME glintscr)
set(CPACK_COMPONENT_GLINTSCR_DESCRIPTION
    "Glinter script player\n glintscr plays presentations written as Glinter scripts: animations with\n sound, bitmaps, text and mouse areas.")

include(CPack)
