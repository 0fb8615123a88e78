# The Debian package nolika_<version>_<arch>.deb, made by CPack's DEB generator from the install
# layout of CMakeLists.txt beside this file, installed below /usr. Library dependencies come from
# dpkg-shlibdeps; what the programs start or load at run time without linking it is named here.
set(NOLIKA_PACKAGE_MAINTAINER "NOLIKA maintainers <maintainers@nolika.invalid>" CACHE STRING
    "Maintainer field of the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "nolika")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "NOLIKA")
set(CPACK_PACKAGE_CONTACT "${NOLIKA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/normalize_permissions.cmake")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}")

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")  # nolika_0.1.0_amd64.deb
set(CPACK_DEBIAN_PACKAGE_SECTION "graphics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${NOLIKA_HOMEPAGE}")
set(CPACK_DEBIAN_COMPRESSION_TYPE "xz")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web view plays family videos (H.264 and HEVC in MOV and MP4) through GStreamer: the
# demuxers come with the good plug-ins, the decoders with libav. Nothing links them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "gstreamer1.0-plugins-base, gstreamer1.0-plugins-good, gstreamer1.0-libav")
# iPhones are reached through the usbmuxd daemon.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "usbmuxd")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[family photo and video archive (семейный архив фото и видео)
NOLIKA moves a family's photos and videos from a folder, an iPhone or an
Android phone into one archive folder sorted into year, month and day
folders by capture date. It never imports the same content twice, resumes
broken phone downloads, converts HEIC photos to JPEG on request and shows
the archive with thumbnails and a viewer. The program speaks Russian.

НОЛИКА переносит фото и видео семьи из папки, с iPhone или с телефона
Android в одну папку-архив, разложенную по годам, месяцам и дням съёмки.
Один и тот же снимок никогда не попадает в архив дважды, прерванная
загрузка с телефона продолжается, снимки HEIC по желанию превращаются в
JPEG, а архив можно смотреть в программе: миниатюры и просмотр фото и
видео.]=])

include(CPack)
