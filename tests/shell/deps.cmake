# The start-up tests run the real program, on fixtures and on the demo data.
target_compile_definitions(${TEST_TARGET} PRIVATE DROVANE_EXE="$<TARGET_FILE:DrovaneDemo>"
                                                  MKDEMO_EXE="$<TARGET_FILE:mkdemo>")
add_dependencies(${TEST_TARGET} DrovaneDemo mkdemo)
