# The peer engines the contact scenes are measured against; linked here only.
pkg_check_modules(PEER_BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(PEER_ODE REQUIRED IMPORTED_TARGET ode)
target_link_libraries(${BENCH_TARGET} PRIVATE PkgConfig::PEER_BULLET PkgConfig::PEER_ODE)
