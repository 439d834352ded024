# libavcodec's MPEG-1 decoder is the peer the picture decoder is measured against.
pkg_check_modules(AVCODEC REQUIRED IMPORTED_TARGET libavcodec libavutil)
target_link_libraries(${BENCH_TARGET} PRIVATE PkgConfig::AVCODEC)
