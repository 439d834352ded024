# The start-up tests run the real program.
target_compile_definitions(${TEST_TARGET} PRIVATE DROVANE_EXE="$<TARGET_FILE:DrovaneDemo>")
add_dependencies(${TEST_TARGET} DrovaneDemo)
