# The tool tests run the built tools.
add_dependencies(${TEST_TARGET} libpack)
target_compile_definitions(${TEST_TARGET} PRIVATE LIBPACK_PATH="$<TARGET_FILE:libpack>")
