# Checks the manual page PAGE: groff formats it with every warning on and
# prints none, and man renders it with its sections.
foreach(tool groff man)
  find_program(${tool}_exe ${tool})
  if(NOT ${tool}_exe)
    message(FATAL_ERROR "${tool} is not installed (tools/deps.sh test installs it)")
  endif()
endforeach()

execute_process(COMMAND ${groff_exe} -man -ww -z ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT err STREQUAL "" OR NOT out STREQUAL "")
  message(FATAL_ERROR "groff -man -ww -z ${PAGE}: status ${status}\n${out}${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env MANWIDTH=80 ${man_exe} -l ${PAGE}
                RESULT_VARIABLE status OUTPUT_VARIABLE page ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "man -l ${PAGE}: status ${status}\n${err}")
endif()
foreach(section NAME SYNOPSIS DESCRIPTION MODES OPTIONS CONFIGURATION FILES DIAGNOSTICS "EXIT STATUS"
                EXAMPLES "SEE ALSO")
  string(FIND "${page}" "\n${section}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "man -l ${PAGE}: no section ${section} in\n${page}")
  endif()
endforeach()
string(FIND "${page}" "audit, name and sort a collection" at)
if(at EQUAL -1)
  message(FATAL_ERROR "man -l ${PAGE}: the NAME line is not rendered")
endif()
message(STATUS "${PAGE}: no groff warnings; man renders every section")
