# Installation and the Debian package. `cpack -G DEB` in the build folder gives
# tracelog_VERSION_ARCH.deb, its dependencies read from the shared libraries the programs
# link (dpkg-shlibdeps). Everything a Debian package must carry is made here at build time:
# the man pages and the changelog compressed with `gzip -n` (no time stamp, so two builds give
# the same bytes), and the machine-readable copyright file.
include(GNUInstallDirs)

set(TRACELOG_MAINTAINER "The Tracelog developers <tracelog@example.org>" CACHE STRING
    "The package's Maintainer field: a name and a mail address that reaches the packager")

find_program(GZIP_COMMAND gzip REQUIRED)
set(PACKAGE_FILES_DIR ${CMAKE_BINARY_DIR}/package-files)
set(COMPRESSED_DOCS)
foreach(doc tracelog.1 tracelog-export.1 changelog)
    set(out ${PACKAGE_FILES_DIR}/${doc}.gz)
    add_custom_command(
        OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PACKAGE_FILES_DIR}
        COMMAND ${GZIP_COMMAND} -n -9 -c ${CMAKE_SOURCE_DIR}/data/${doc} > ${out}
        DEPENDS ${CMAKE_SOURCE_DIR}/data/${doc}
        COMMENT "Compressing ${doc}")
    list(APPEND COMPRESSED_DOCS ${out})
endforeach()
add_custom_target(package_files ALL DEPENDS ${COMPRESSED_DOCS})

install(TARGETS tracelog RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS tracelog-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES data/tracelog.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PACKAGE_FILES_DIR}/tracelog.1.gz ${PACKAGE_FILES_DIR}/tracelog-export.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES data/tracelog.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES data/org.tracelog.tracelog.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
# udev reads its rules from lib/udev/rules.d under /usr (and /usr/local); not CMAKE_INSTALL_LIBDIR,
# which holds the architecture's folder on Debian.
install(FILES data/60-tracelog-dmm-cables.rules DESTINATION lib/udev/rules.d)
install(FILES data/copyright ${PACKAGE_FILES_DIR}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tracelog)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tracelog)
set(CPACK_PACKAGE_VENDOR "The Tracelog developers")
set(CPACK_PACKAGE_CONTACT "${TRACELOG_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRACELOG_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record a digital multimeter as a slow oscilloscope")
# The extended description: lines of at most 80 characters, as Debian's tools show them.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Tracelog reads a digital multimeter over a serial port or a USB cable and\n"
    "draws the readings live on a 640 x 480, 16-colour graticule screen with the\n"
    "value, the minimum and the maximum.\n"
    ".\n"
    "It polls meters that answer each request with a 14-character reply (600,\n"
    "1200 or 2400 baud), and reads meters that stream packets on their own: the\n"
    "Fortune FS9721 and FS9922 and the Cyrustek ES51922 families (UNI-T, Voltcraft,\n"
    "Tenma, PeakTech and others), also through the USB-HID cables with a CH9325\n"
    "or HE2325U chip and the Victor 70C/86C interface.\n"
    ".\n"
    "It keeps up to 9900 readings, lets you browse a recording page by page with\n"
    "zoom and a cursor read-out, and saves recordings with a description in the\n"
    "DOS-era file format. tracelog-export turns a recording into CSV or PNG.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries' packages are computed (shlibdeps) and added to these: the font that
# tracelog-export --plot writes its labels in, which no library names.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
include(CPack)
