# The option writers' golden files, and the demo settings they must keep whole.
target_compile_definitions(${TEST_TARGET} PRIVATE DROVANE_MENU_GOLDEN="${CMAKE_CURRENT_LIST_DIR}/golden"
                                                  DROVANE_DATA_DIR="${CMAKE_SOURCE_DIR}/data")
