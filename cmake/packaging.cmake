# The Debian package: `./dev package` (cpack -G DEB in the release build) writes
# skins_<version>_<arch>.deb. Its library dependencies are computed from the binaries by
# dpkg-shlibdeps; only the font, which no binary links, is named here.
set(CPACK_PACKAGE_NAME skins)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Skins developers")
set(CPACK_PACKAGE_CONTACT "The Skins developers <skins@skins.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "game about weapon skins, cases and a squad")
set(CPACK_PACKAGE_DESCRIPTION "Open cases and watch the reveal row stop on the skin won, sell skins,
equip a squad that earns money every hour, bet on the roulette and play
the price-guessing quiz, in Russian or English. Ships with a local demo
game server (skins-server).")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SKINS_STORE_URL})
include(CPack)
