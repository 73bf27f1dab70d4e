# The fuzz targets: each fuzz/<name>_fuzz.cpp becomes an executable linked against the core
# library with libFuzzer. fuzz/run hands this file to the top-level project() call
# (CMAKE_PROJECT_INCLUDE) in a build folder whose whole code carries the fuzzer's coverage
# instrumentation and the sanitizers. The targets are defined once the top-level file has been
# read, so they get the project's language standard and warnings like every other target.
include_guard(GLOBAL)

function(zelvorin_add_fuzz_targets)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  add_custom_target(fuzz_targets)
  foreach(src ${sources})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} EXCLUDE_FROM_ALL ${src})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    target_link_libraries(${name} PRIVATE zelvorin_core zelvorin_web_files)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzz_targets ${name})
  endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL zelvorin_add_fuzz_targets)
