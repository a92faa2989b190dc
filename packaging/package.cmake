# The Debian package, made by CPack: `cmake --build BUILD --target package` writes
# BUILD/folian_VERSION_ARCH.deb from what `cmake --install` installs under /usr. Built from an
# optimised build without the sanitizers (scripts/package-test.sh builds and checks one).
set(FOLIAN_MAINTAINER "FOLIAN maintainers <maintainers@users.noreply.c-seed-68c2dc2d.example>"
    CACHE STRING "The maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folian)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${FOLIAN_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "text-mode catalog of books and computer documentation")
# The long description; CPack puts the summary above it and indents it as the control file has
# it, an empty line becoming the " ." that parts its paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "FOLIAN keeps the catalog of a private collection of books and computer
documentation on an 80x25 colour text screen in any terminal: two catalogs
(Regular and Computer) in dBASE III tables with NTX indexes, menus driven by
the function keys, forms to add, change, delete and view records, printed
listings, a screen browse and text export.

folian-admin creates, checks, re-indexes and repairs the catalog's files.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# F2 shows the manual page with man; lp prints the listings.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "man-db")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups-client, cups-filters")
# Directories the package shares with the system belong to root with the usual modes.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
