# Helpers shared by every folder. Sources are globbed so that adding a unit
# means adding its files, never editing a shared list.

find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
find_package(Threads REQUIRED)

set(DROVANE_GAME_LIBS platform core engine physics base media widgets world vehicles missions net menu editor shell)

# drovane_library(NAME [DEPS dep...]) builds src/NAME/**.cpp into a static library.
function(drovane_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  drovane_record_closure(${name} ${ARG_DEPS})
endfunction()

# The library and everything below it, recorded as the libraries are added
# (lowest first), so the test folders can tell which writers they may link.
function(drovane_record_closure name)
  set(closure ${name})
  foreach(dep ${ARGN})
    get_property(below GLOBAL PROPERTY DROVANE_CLOSURE_${dep})
    list(APPEND closure ${dep} ${below})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY DROVANE_CLOSURE_${name} ${closure})
endfunction()

# Everything of the game, as one link group, for the programs (the game, the
# tools, the benchmarks). The libraries point downwards only, except for the
# seams that are declared low and defined high, which the rescan resolves:
#   - cGame's running operations (world/game.h: StartGame, StartEditor,
#     EndGame, PumpMessage, Shutdown defined by the shell, DrawHeadup by the
#     missions);
#   - the later subsystems' services that start-up and the frame step call
#     through *_services.h headers until their units replace the stand-ins.
#   - the menu's selection and the path file's mission folders that a
#     mission start reads (missions/mission_links.h, defined by menu and shell);
# Test programs do not use it: each links the whole of its own folder's
# library (every object, used by a test or not) and the deps it declares, so
# an upward reference anywhere in the library fails that link. A lower library
# that calls one of the seams above gets it through a hook record installed
# from above, or its test folder defines a double for it.
function(drovane_link_game target)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${DROVANE_GAME_LIBS}>")
  foreach(lib ${DROVANE_GAME_LIBS})
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>)
    target_link_libraries(${target} PRIVATE $<TARGET_PROPERTY:${lib},INTERFACE_LINK_LIBRARIES>)
  endforeach()
endfunction()

# One GoogleTest executable per folder under tests/, labelled with the folder's name.
# A folder may add tests/NAME/deps.cmake to link more (it sees the target name in TEST_TARGET).
function(drovane_add_test_folders)
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*)
  foreach(dir ${dirs})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(folder ${dir} NAME)
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
      continue()
    endif()
    set(TEST_TARGET test_${folder})
    add_executable(${TEST_TARGET} ${srcs})
    target_include_directories(${TEST_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${TEST_TARGET} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
    if(folder STREQUAL "InstallDlg")
      target_link_libraries(${TEST_TARGET} PRIVATE talinst_static)
    elseif(TARGET ${folder})
      drovane_link_whole(${TEST_TARGET} ${folder})
      # The writers of a level the library stands on, never one above it.
      get_property(closure GLOBAL PROPERTY DROVANE_CLOSURE_${folder})
      if("media" IN_LIST closure)
        target_link_libraries(${TEST_TARGET} PRIVATE writers_media)
      elseif("core" IN_LIST closure)
        target_link_libraries(${TEST_TARGET} PRIVATE writers)
      endif()
    else()
      # tests/tools runs the tools and reads what they write: the whole game.
      target_link_libraries(${TEST_TARGET} PRIVATE writers_media)
      drovane_link_game(${TEST_TARGET})
    endif()
    if(EXISTS ${dir}/deps.cmake)
      include(${dir}/deps.cmake)
    endif()
    gtest_discover_tests(${TEST_TARGET}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
      PROPERTIES LABELS ${folder} TIMEOUT 300)
    list(APPEND tested ${folder})
  endforeach()
  # A library without a test folder still gets its own link, so an upward
  # reference in it fails the build there too.
  foreach(lib ${DROVANE_GAME_LIBS})
    if(NOT lib IN_LIST tested)
      add_executable(link_check_${lib} ${CMAKE_SOURCE_DIR}/cmake/link_check_main.cpp)
      drovane_link_whole(link_check_${lib} ${lib})
    endif()
  endforeach()
endfunction()

# Links every object of the library, then the library again as usual for the
# deps it declares (a writer linking the same library pulls nothing twice).
function(drovane_link_whole target lib)
  target_link_libraries(${target} PRIVATE -Wl,--whole-archive $<TARGET_FILE:${lib}> -Wl,--no-whole-archive ${lib})
endfunction()

# tools/NAME/ holds one command-line tool each; it links the game's libraries.
# A tool folder may carry its own CMakeLists.txt instead.
function(drovane_add_tools)
  file(GLOB dirs LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*)
  foreach(dir ${dirs})
    if(NOT IS_DIRECTORY ${dir})
      continue()
    endif()
    get_filename_component(tool ${dir} NAME)
    if(tool STREQUAL "writers")
      continue()
    endif()
    if(EXISTS ${dir}/CMakeLists.txt)
      add_subdirectory(${dir} ${CMAKE_BINARY_DIR}/tools/${tool}-build)
      continue()
    endif()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
    if(NOT srcs)
      continue()
    endif()
    add_executable(${tool} ${srcs})
    target_include_directories(${tool} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${tool} PRIVATE writers_media)
    drovane_link_game(${tool})
    set_target_properties(${tool} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
  endforeach()
endfunction()

# bench/NAME.cpp or bench/NAME/ become Google Benchmark programs bench_NAME.
# A bench may add bench/NAME.cmake (or bench/NAME/deps.cmake) for peer libraries.
function(drovane_add_benches)
  find_package(benchmark REQUIRED)
  file(GLOB entries LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*)
  foreach(entry ${entries})
    get_filename_component(name ${entry} NAME_WE)
    if(IS_DIRECTORY ${entry})
      file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${entry}/*.cpp)
      set(extra ${entry}/deps.cmake)
    elseif(entry MATCHES "\\.cpp$")
      set(srcs ${entry})
      set(extra ${CMAKE_SOURCE_DIR}/bench/${name}.cmake)
    else()
      continue()
    endif()
    if(NOT srcs)
      continue()
    endif()
    set(BENCH_TARGET bench_${name})
    add_executable(${BENCH_TARGET} ${srcs})
    target_include_directories(${BENCH_TARGET} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tools)
    target_link_libraries(${BENCH_TARGET} PRIVATE benchmark::benchmark Threads::Threads writers_media)
    drovane_link_game(${BENCH_TARGET})
    set_target_properties(${BENCH_TARGET} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
    if(EXISTS ${extra})
      include(${extra})
    endif()
    # Smoke run only: speed is read from the full run, never asserted here.
    add_test(NAME bench_smoke_${name}
      COMMAND ${BENCH_TARGET} --benchmark_min_time=0.001)
    set_tests_properties(bench_smoke_${name} PROPERTIES LABELS bench TIMEOUT 300)
  endforeach()
endfunction()

# A test that copies the tests' demo folder (tools/fixtures/demo_copy.h).
function(drovane_use_test_demo target)
  add_dependencies(${target} test_demo_data)
  target_compile_definitions(${target} PRIVATE DROVANE_TEST_DEMO_DIR="${CMAKE_BINARY_DIR}/test-demo")
endfunction()
