# The tool tests run the built tools.
add_dependencies(${TEST_TARGET} libpack)
target_compile_definitions(${TEST_TARGET} PRIVATE LIBPACK_PATH="$<TARGET_FILE:libpack>")
add_dependencies(${TEST_TARGET} e3dview)
target_compile_definitions(${TEST_TARGET} PRIVATE E3DVIEW_PATH="$<TARGET_FILE:e3dview>")
target_compile_definitions(${TEST_TARGET} PRIVATE DROVANE_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
add_dependencies(${TEST_TARGET} levelinfo mkdemo)
