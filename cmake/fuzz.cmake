# Fuzz targets under tools/fuzz_*/. Each folder holds fuzzer_main.cpp (the
# libFuzzer entry, clang builds only; run it by hand for long sessions) and may
# hold replay_main.cpp, a driver that builds with any compiler and runs a short
# deterministic mutation run as a test.
#   drovane_add_fuzz(NAME <name> LABELS <labels...> RUNS <n> MAX_LEN <n>
#                    [REPLAY_MUTATIONS <n>] [COMMON <files...>] [UNDER_TEST <files...>])
# COMMON goes into both programs; UNDER_TEST (the code being fuzzed) is compiled
# into the fuzzer itself too, so that the fuzzer sees its coverage.
include_guard(GLOBAL)

function(_drovane_fuzz_program target)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
  target_link_libraries(${target} PRIVATE writers_media)
  drovane_link_game(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
endfunction()

function(drovane_add_fuzz)
  cmake_parse_arguments(F "" "NAME;RUNS;MAX_LEN;REPLAY_MUTATIONS" "LABELS;COMMON;UNDER_TEST" ${ARGN})
  if(DEFINED F_REPLAY_MUTATIONS)
    add_executable(${F_NAME}_replay ${F_COMMON} ${CMAKE_CURRENT_SOURCE_DIR}/replay_main.cpp)
    _drovane_fuzz_program(${F_NAME}_replay)
    add_test(NAME ${F_NAME}_replay COMMAND ${F_NAME}_replay --mutations ${F_REPLAY_MUTATIONS})
    set_tests_properties(${F_NAME}_replay PROPERTIES LABELS "${F_LABELS}" TIMEOUT 300)
  endif()
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_executable(${F_NAME} ${F_COMMON} ${CMAKE_CURRENT_SOURCE_DIR}/fuzzer_main.cpp ${F_UNDER_TEST})
    target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer-no-link)
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    _drovane_fuzz_program(${F_NAME})
    add_test(NAME ${F_NAME}_brief COMMAND ${F_NAME} -runs=${F_RUNS} -seed=1 -max_len=${F_MAX_LEN})
    set_tests_properties(${F_NAME}_brief PROPERTIES LABELS "${F_LABELS}" TIMEOUT 300)
  endif()
endfunction()
