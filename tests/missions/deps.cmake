# The text table tests read the demo folder that mkdemo writes.
target_compile_definitions(${TEST_TARGET} PRIVATE MKDEMO_EXE="$<TARGET_FILE:mkdemo>")
add_dependencies(${TEST_TARGET} mkdemo)
