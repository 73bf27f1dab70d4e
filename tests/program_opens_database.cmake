# Runs the program as a user would: without a screen it must refuse to start, headless it must
# create its database in a fresh data folder, name itself and that file, say where the LAN listens
# and end cleanly when asked to, and on a data folder it cannot create it must say so and fail.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{ZELVORIN_LAN} "0")
unset(ENV{DISPLAY})
unset(ENV{WAYLAND_DISPLAY})

# Without a display and without --headless there is no window to show: never a silent server.
set(ENV{XDG_DATA_HOME} "${WORK}/windowless")
execute_process(COMMAND "${ZELVORIN}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "expected exit 1 without a display, got ${rc}: ${err}")
endif()
if(NOT err MATCHES "^Zelvorin başlatılamadı: ")
  message(FATAL_ERROR "unexpected error text without a display: '${err}'")
endif()
if(EXISTS "${WORK}/windowless")
  message(FATAL_ERROR "a start that failed still created the data folder")
endif()

# Headless: the program's name and version, then its database file by its full path, the line that
# says the LAN is off, the one about the seeded PINs of the fresh file and how to stop it; SIGTERM
# ends the program with exit 0. The wait for the last line is bounded only so that a hung program
# fails the test instead of blocking it.
set(ENV{XDG_DATA_HOME} "${WORK}/data")
set(script [=[
"$1" --headless > "$2" 2>&1 &
pid=$!
tries=0
while ! grep -q "^Durdurmak için Ctrl-C$" "$2" 2>/dev/null && [ $tries -lt 600 ] && kill -0 $pid 2>/dev/null; do
  sleep 0.1
  tries=$((tries + 1))
done
kill -TERM $pid 2>/dev/null
wait $pid
]=])
execute_process(COMMAND sh -c "${script}" sh "${ZELVORIN}" "${WORK}/headless.out"
  RESULT_VARIABLE rc)
file(READ "${WORK}/headless.out" printed)
if(printed STREQUAL "")
  message(FATAL_ERROR "the headless program printed nothing (exit ${rc})")
endif()
set(expected_start "^Zelvorin [0-9]+\\.[0-9]+\\.[0-9]+\n")
string(REGEX MATCH "${expected_start}" name_line "${printed}")
if(name_line STREQUAL "")
  message(FATAL_ERROR "the first line is not the name and version: '${printed}' (exit ${rc})")
endif()
string(LENGTH "${name_line}" skip)
string(SUBSTRING "${printed}" ${skip} -1 rest)
set(expected_rest "veritabanı: ${WORK}/data/com.zelvorin.app/zelvorin.db\nLAN kapalı\n\
Kurulumla gelen PIN'ler hâlâ geçerli; yönetimi PIN 6071 açar. Yönetim → Personel'den değiştir.\n\
Durdurmak için Ctrl-C\n")
if(NOT rest STREQUAL expected_rest)
  message(FATAL_ERROR "unexpected lines after '${name_line}': '${rest}' (exit ${rc})")
endif()
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the headless program ended with ${rc} on SIGTERM")
endif()
if(NOT EXISTS "${WORK}/data/com.zelvorin.app/zelvorin.db")
  message(FATAL_ERROR "database file was not created")
endif()

# A data folder below a plain file cannot be made: the program must say so and fail.
file(WRITE "${WORK}/blocker" "")
set(ENV{XDG_DATA_HOME} "${WORK}/blocker")
execute_process(COMMAND "${ZELVORIN}" --headless RESULT_VARIABLE rc OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "expected exit 1 on an impossible folder, got ${rc}")
endif()
if(NOT err MATCHES "^Zelvorin başlatılamadı: dosya hatası: ")
  message(FATAL_ERROR "unexpected error text: '${err}'")
endif()
