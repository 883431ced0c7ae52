# make package: two Debian packages from one build, one per install component:
#   convert  quelfin-convert_VERSION_ARCH.deb: the command line; it depends only on the libraries
#            it links (from dpkg-shlibdeps) and pulls in nothing graphical.
#   desktop  quelfin_VERSION_ARCH.deb: the desktop program; besides its libraries it depends on
#            what it loads at run time (the BIZ UD fonts, Qt's translations and SVG plugins),
#            named here, and on the command line of the same version, which the one package of
#            2.1 held too.
# Every install rule names its component (share/CMakeLists.txt). Without Qt (QUELFIN_GUI=OFF)
# only the command line's package is built.
# The packages hold only what make package builds (the programs and the share/ files), so they
# do not wait for the tests and tools to build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
# Named here, so that one component alone (no Qt) is still packaged as its own package.
get_cmake_property(CPACK_COMPONENTS_ALL COMPONENTS)
if("Unspecified" IN_LIST CPACK_COMPONENTS_ALL)
    message(FATAL_ERROR "an install rule names no component (convert or desktop)")
endif()
set(CPACK_PACKAGE_NAME quelfin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
string(REGEX REPLACE "^.*-" "" CPACK_DEBIAN_PACKAGE_RELEASE ${QUELFIN_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quelfin developers")
set(CPACK_PACKAGE_CONTACT "The Quelfin developers <quelfin@users.noreply.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-comments.cmake)

# The descriptions' first lines are the packages' summaries.
set(CPACK_DEBIAN_CONVERT_PACKAGE_NAME quelfin-convert)
set(CPACK_COMPONENT_CONVERT_DESCRIPTION "convert Japanese Shift_JIS text files on the command line
quelfin-convert converts Japanese plain-text files in Shift_JIS (code page
932) in files and pipes: full and half width per group of characters, seven
groups of symbols, letter case, katakana and hiragana, tabs to spaces, tabs
and commas. Bytes that are not converted stay exactly as they were. It also
scrambles files under a number and restores them.

It gives the same bytes as the desktop program Quelfin (package quelfin) and
needs nothing graphical.")
# 2.1 was one package named quelfin that held the command line too.
set(CPACK_DEBIAN_CONVERT_PACKAGE_REPLACES "quelfin (<< ${QUELFIN_PACKAGE_VERSION})")
set(CPACK_DEBIAN_CONVERT_PACKAGE_BREAKS "quelfin (<< ${QUELFIN_PACKAGE_VERSION})")
set(CPACK_DEBIAN_CONVERT_PACKAGE_SUGGESTS parallel)

set(CPACK_DEBIAN_DESKTOP_PACKAGE_NAME quelfin)
set(CPACK_COMPONENT_DESKTOP_DESCRIPTION "convert Japanese Shift_JIS text files in a window
Quelfin is a desktop program for Japanese plain-text files in Shift_JIS
(code page 932): full and half width per group of characters, seven groups
of symbols, letter case, katakana and hiragana, tabs to spaces, tabs and
commas, on a working copy that is shown in a read-only page and saved over
the source or to a new file. It also scrambles files under a number.

The command line quelfin-convert (package quelfin-convert) runs the same
conversions on files and pipes and gives the same bytes.")
set(CPACK_DEBIAN_DESKTOP_PACKAGE_DEPENDS
    "quelfin-convert (= ${QUELFIN_PACKAGE_VERSION}), fonts-morisawa-bizud-gothic, \
fonts-morisawa-bizud-mincho, qt6-translations-l10n, libqt6svg6")
include(CPack)
