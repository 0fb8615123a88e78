# Builds the page with Vite into OUT_DIR and compiles every file of it into a GResource C
# source (compressed), under PREFIX. Run with cmake -P; see desktop/native/CMakeLists.txt.
cmake_policy(SET CMP0057 NEW)  # IN_LIST
foreach(var UI_DIR OUT_DIR XML C_OUT NPM GLIB_COMPILE_RESOURCES PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_page.cmake: ${var} is not set")
  endif()
endforeach()

if(NOT EXISTS "${UI_DIR}/node_modules/.package-lock.json")
  message(FATAL_ERROR "The page's npm packages are missing: run scripts/install-deps (npm ci in desktop/ui).")
endif()

execute_process(
  COMMAND "${NPM}" run build -- --outDir "${OUT_DIR}" --emptyOutDir --logLevel warn
  WORKING_DIRECTORY "${UI_DIR}"
  RESULT_VARIABLE build_result)
if(NOT build_result EQUAL 0)
  message(FATAL_ERROR "The page build failed (npm run build in ${UI_DIR}).")
endif()

file(GLOB_RECURSE page_files RELATIVE "${OUT_DIR}" "${OUT_DIR}/*")
list(SORT page_files)
if(NOT "index.html" IN_LIST page_files)
  message(FATAL_ERROR "The page build left no index.html in ${OUT_DIR}.")
endif()
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${PREFIX}\">\n")
foreach(file IN LISTS page_files)
  string(APPEND xml "    <file compressed=\"true\">${file}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE "${XML}" "${xml}")

execute_process(
  COMMAND "${GLIB_COMPILE_RESOURCES}" --sourcedir "${OUT_DIR}" --target "${C_OUT}" --generate-source "${XML}"
  RESULT_VARIABLE compile_result)
if(NOT compile_result EQUAL 0)
  message(FATAL_ERROR "glib-compile-resources failed for ${XML}.")
endif()
