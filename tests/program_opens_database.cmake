# Runs the program on an empty data folder and on a folder it cannot create, and checks what it
# prints and how it ends.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

set(ENV{XDG_DATA_HOME} "${WORK}/data")
execute_process(COMMAND "${ZELVORIN}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(STRIP "${out}" out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit ${rc}: ${err}")
endif()
if(NOT out STREQUAL "${WORK}/data/com.zelvorin.app/zelvorin.db")
  message(FATAL_ERROR "unexpected path printed: '${out}'")
endif()
if(NOT EXISTS "${out}")
  message(FATAL_ERROR "database file was not created")
endif()

# A data folder below a plain file cannot be made: the program must say so and fail.
file(WRITE "${WORK}/blocker" "")
set(ENV{XDG_DATA_HOME} "${WORK}/blocker")
execute_process(COMMAND "${ZELVORIN}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0)
  message(FATAL_ERROR "expected a failure on an impossible folder")
endif()
if(NOT err MATCHES "Zelvorin başlatılamadı: dosya hatası: ")
  message(FATAL_ERROR "unexpected error text: '${err}'")
endif()
