# CPack runs this on its staging tree before it packs it: folders 0755, files 0644 or, when they
# were executable, 0755, whatever the builder's umask was (dpkg-buildpackage and dh_fixperms do
# the same). A package built under umask 077 would otherwise install folders nobody else can
# open, such as /usr/share/icons/hicolor/512x512.
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  message(FATAL_ERROR "normalize_permissions.cmake: no staging folder \"${CPACK_TEMPORARY_DIRECTORY}\"")
endif()
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TEMPORARY_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
