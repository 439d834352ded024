# The tool tests run the built tools.
add_dependencies(${TEST_TARGET} libpack)
target_compile_definitions(${TEST_TARGET} PRIVATE LIBPACK_PATH="$<TARGET_FILE:libpack>")
add_dependencies(${TEST_TARGET} e3dview)
target_compile_definitions(${TEST_TARGET} PRIVATE E3DVIEW_PATH="$<TARGET_FILE:e3dview>")
target_compile_definitions(${TEST_TARGET} PRIVATE DROVANE_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
add_dependencies(${TEST_TARGET} levelinfo mkdemo)
drovane_use_test_demo(${TEST_TARGET})
add_dependencies(${TEST_TARGET} vmsmake)
target_compile_definitions(${TEST_TARGET} PRIVATE VMSMAKE_PATH="$<TARGET_FILE:vmsmake>")
# The movie tool's test writes PNG frames.
pkg_check_modules(TOOLS_TEST_PNG REQUIRED IMPORTED_TARGET libpng)
target_link_libraries(${TEST_TARGET} PRIVATE PkgConfig::TOOLS_TEST_PNG)
