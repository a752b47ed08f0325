# A Debian package of what `cmake --install` installs: `cpack -G DEB` in a build made with
# -DCMAKE_INSTALL_PREFIX=/usr (scripts/package.sh does both). Its dependencies come from the
# shared libraries the program links, through dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane-tunewell)
set(CPACK_PACKAGE_VENDOR Quorvane)
set(CPACK_PACKAGE_CONTACT "Quorvane <support@quorvane.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Calibrate and tune the Quorvane Korvix pedal unit")
# Debian shows the description as it is written: lines under 80 characters.
set(CPACK_PACKAGE_DESCRIPTION
    "Shows the live readings of the Korvix pedal unit's clutch, brake and throttle,
edits their calibration, dead zones, brake limit and response curves, stores
them in the unit or in XML files, and replaces the unit's firmware. The
command-line companion tunewell applies settings files without the window and
switches them for the time a game runs (a Steam launch option).")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://quorvane.com/tunewell)
# The udev rule applies to a unit that is already plugged in only once udev looks at it again.
# The autostart entry in /etc is the administrator's to change or remove: a conffile.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/debian/postinst
                                       ${CMAKE_CURRENT_LIST_DIR}/debian/conffiles)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
