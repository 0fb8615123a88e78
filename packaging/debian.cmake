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
# The web view plays family videos through GStreamer: the MOV, MP4, AVI and Matroska demuxers come
# with the good plug-ins, a camcorder's MPEG-TS (MTS) with the bad ones, WMV's ASF with the ugly
# ones, the decoders with libav. Nothing links them.
set(NOLIKA_NAMED_DEPENDS gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav)
# The backend opens libavformat, libavutil and libvips on first use (src/plimber/CMakeLists.txt),
# so dpkg-shlibdeps never sees them: the packages holding the libraries this build took the
# headers of are named.
get_property(NOLIKA_OPENED_LIBRARIES GLOBAL PROPERTY PLIMBER_OPENED_LIBRARIES)
foreach(library ${NOLIKA_OPENED_LIBRARIES})
  file(REAL_PATH "${library}" library_file)
  execute_process(COMMAND dpkg-query --search "${library_file}" OUTPUT_VARIABLE owner
    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status ERROR_QUIET)
  # "libavformat59:amd64: /usr/lib/x86_64-linux-gnu/libavformat.so.59.27.100"
  if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)(:[^:]+)?: ")
    message(FATAL_ERROR "No installed package holds ${library_file}, which the backend opens at run "
                        "time; the Debian package could not name it as a dependency.")
  endif()
  list(APPEND NOLIKA_NAMED_DEPENDS "${CMAKE_MATCH_1}")
endforeach()
list(JOIN NOLIKA_NAMED_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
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
