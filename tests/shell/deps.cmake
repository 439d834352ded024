# The start-up tests run the real program, on fixtures and on the demo data.
target_compile_definitions(${TEST_TARGET} PRIVATE DROVANE_EXE="$<TARGET_FILE:DrovaneDemo>"
                                                  MKDEMO_EXE="$<TARGET_FILE:mkdemo>")
add_dependencies(${TEST_TARGET} DrovaneDemo mkdemo)
drovane_use_test_demo(${TEST_TARGET})
# The display tests talk to their X server as a window manager would (libx11-dev).
find_package(X11 REQUIRED)
target_link_libraries(${TEST_TARGET} PRIVATE X11::X11)
