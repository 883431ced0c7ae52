# make package: a Debian package of everything cmake --install puts in place. The libraries'
# packages come from dpkg-shlibdeps; the fonts, the Qt translations and plugins the program
# loads at run time are named here.
# The package holds only what make package builds (the programs and the share/ files), so it
# does not wait for the tests and tools to build.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quelfin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Quelfin developers")
set(CPACK_PACKAGE_CONTACT "The Quelfin developers <quelfin@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert Japanese Shift_JIS text files")
set(CPACK_PACKAGE_DESCRIPTION
    "Quelfin is a desktop program for Japanese plain-text files in Shift_JIS\n\
(code page 932): full and half width per group of characters, seven groups\n\
of symbols, letter case, katakana and hiragana, tabs to spaces, tabs and\n\
commas, on a working copy that is shown in a read-only page and saved over\n\
the source or to a new file. It also scrambles files under a number.\n\
.\n\
quelfin-convert runs the same conversions on files and pipes and gives the\n\
same bytes.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-morisawa-bizud-gothic, fonts-morisawa-bizud-mincho, qt6-translations-l10n, libqt6svg6")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "parallel")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/strip-comments.cmake)
include(CPack)
