# Writes the manual page of plimber-backend from its --help, at build time: help2man for the main
# help, and one sub-section per sub-command made from that sub-command's --help, so the page
# follows the command table without being edited. The result is gzip-compressed, without a
# time stamp, as Debian wants manual pages.
# DATE_EPOCH (the release's time) dates the page, so that a rebuild writes the same file.
#   cmake -DPROGRAM=... -DVERSION=... -DDATE_EPOCH=... -DINCLUDE=... -DHELP2MAN=... -DOUT=plimber-backend.1.gz -P manpage.cmake
foreach(var PROGRAM VERSION DATE_EPOCH INCLUDE HELP2MAN OUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "manpage.cmake: ${var} is not set")
  endif()
endforeach()

set(ENV{LC_ALL} C.UTF-8)
set(ENV{SOURCE_DATE_EPOCH} "${DATE_EPOCH}")
execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()

# The lines under "Subcommands:" are "  name   one-line description".
string(REGEX REPLACE ".*\nSubcommands:\n" "" listing "${help}")
string(REPLACE "\n" ";" listing "${listing}")
set(sections "[sub-commands]\n")
foreach(line IN LISTS listing)
  if(NOT line MATCHES "^  ([a-z][a-z0-9-]*)  ")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  execute_process(COMMAND "${PROGRAM}" ${name} --help OUTPUT_VARIABLE sub_help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${name} --help failed (${status})")
  endif()
  # roff: a backslash is \e, and a line must not start with a control character.
  string(REPLACE "\\" "\\e" sub_help "${sub_help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" sub_help "${sub_help}")
  # The help is a one-line summary, the parser's usage line (it names the parser, "sorvena",
  # where the page names the program) and the options.
  string(REGEX MATCH "^[^\n]*" summary "${sub_help}")
  string(REGEX REPLACE "^[^\n]*\nUsage: [^\n]*" "" options "${sub_help}")
  string(STRIP "${options}" options)
  string(APPEND sections ".SS ${name}\n${summary}\n.PP\n\\fBplimber-backend ${name}\\fR [\\fIOPTIONS\\fR]\n"
                         ".PP\n.nf\n${options}\n.fi\n")
endforeach()

get_filename_component(work "${OUT}" DIRECTORY)
set(sub_include "${work}/plimber-backend-sub-commands.h2m")
file(WRITE "${sub_include}" "${sections}")
string(REGEX REPLACE "\\.gz$" "" page "${OUT}")
execute_process(
  COMMAND "${HELP2MAN}" --no-info --locale=C.UTF-8 --version-string=${VERSION}
          --include=${INCLUDE} --include=${sub_include} --output=${page} "${PROGRAM}"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip failed (${status})")
endif()
