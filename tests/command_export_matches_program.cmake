# `zelvorin --commands` prints the command table's export and exits without opening anything: no
# data folder is created, and what it prints is byte for byte the export that the build generated
# the web client from.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{XDG_DATA_HOME} "${WORK}/data")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})
execute_process(COMMAND "${ZELVORIN}" --commands RESULT_VARIABLE rc
  OUTPUT_FILE "${WORK}/printed.json" ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zelvorin --commands ended with ${rc}: ${err}")
endif()
if(EXISTS "${WORK}/data")
  message(FATAL_ERROR "zelvorin --commands created a data folder")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/printed.json" "${EXPORT}"
  RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "zelvorin --commands differs from the build's export ${EXPORT}")
endif()
