# LZ4's decoder is the peer the archive decoder is measured against.
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
target_link_libraries(${BENCH_TARGET} PRIVATE PkgConfig::LZ4)
