# The benchmark run is timed on the demo install folder the build writes.
add_dependencies(${BENCH_TARGET} demo_data)
target_compile_definitions(${BENCH_TARGET} PRIVATE DROVANE_DEMO_DIR="${CMAKE_BINARY_DIR}/demo")
