# The text table tests read the demo folder that mkdemo writes.
drovane_use_test_demo(${TEST_TARGET})
# A test of what mkdemo itself does runs the tool.
target_compile_definitions(${TEST_TARGET} PRIVATE MKDEMO_EXE="$<TARGET_FILE:mkdemo>")
add_dependencies(${TEST_TARGET} mkdemo)
# The mission tests write their goals object lists with the fixture writers.
target_link_libraries(${TEST_TARGET} PRIVATE writers)
