# The Debian package, made by CPack from what `cmake --install` lays out (see the README):
#   cpack --config build/CPackConfig.cmake -B build/package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumenook-artist)
set(CPACK_PACKAGE_VENDOR Lumenook)
set(CPACK_PACKAGE_CONTACT "Lumenook <support@lumenook.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "record vocal takes in time with a producer's beat")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumenook Artist is for a singer who records vocals for a producer working somewhere else.
The producer's beat streams in, in time; every take goes back to the producer while it is
sung, and is kept on disk. Works with JACK, PipeWire and ALSA.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LUMENOOK_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# JUCE opens the JACK library at run time, and GStreamer its plugins (the voice call's WebRTC, ICE,
# RTP and Opus), so dpkg-shlibdeps cannot see them; the secret service keeps the account token, and
# xdg-open shows the sign-in page.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0, xdg-utils, gnome-keyring, \
gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-plugins-bad, gstreamer1.0-nice")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2, pipewire-jack, pipewire-alsa")
include(CPack)
