# Every library comes from Debian packages; see scripts/install-deps.sh.
find_package(Threads REQUIRED)
find_package(Boost 1.81 REQUIRED COMPONENTS program_options json)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GUMBO REQUIRED IMPORTED_TARGET gumbo)
pkg_check_modules(DUKTAPE REQUIRED IMPORTED_TARGET duktape)
if(COLVANE_TESTS)
  find_package(GTest REQUIRED)
endif()
if(COLVANE_BENCH)
  find_package(benchmark REQUIRED)
endif()

# Boost headers without deprecated auto-linking noise; asio uses std types.
add_library(colvane_boost INTERFACE)
target_link_libraries(colvane_boost INTERFACE Boost::headers)
target_compile_definitions(colvane_boost INTERFACE
  BOOST_BIND_GLOBAL_PLACEHOLDERS BOOST_ASIO_NO_DEPRECATED)

# spdlog is built against the system fmt, never its bundled copy.
add_library(colvane_log INTERFACE)
target_link_libraries(colvane_log INTERFACE spdlog::spdlog fmt::fmt)
