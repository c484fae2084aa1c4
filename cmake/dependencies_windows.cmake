# Windows (cross-built with mingw-w64): the libraries come from the prefix
# that scripts/build-windows-deps fills from Debian's source packages; the
# header-only ones from the build machine's Debian packages, through that
# prefix's header-only folder. Everything is linked statically.
set(_default_deps "$ENV{SONDO_WINDOWS_DEPS}")
if(NOT _default_deps)
  set(_default_deps "${PROJECT_SOURCE_DIR}/build/windows-deps")
endif()
set(SONDO_WINDOWS_DEPS "${_default_deps}" CACHE PATH
    "Prefix of the cross-built libraries (scripts/build-windows-deps)")
if(NOT EXISTS "${SONDO_WINDOWS_DEPS}/READY.txt")
  message(FATAL_ERROR "No cross-built libraries in ${SONDO_WINDOWS_DEPS}: run scripts/build-windows-deps")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${SONDO_WINDOWS_DEPS}")

# pkg-config reads the prefix's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${SONDO_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)

# Imported targets named as on Linux, each with the libraries that its static
# archive needs after it (pkg-config --static) and the define that drops
# __declspec(dllimport) from its headers.
macro(sondo_static_module prefix module define)
  pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET ${module})
  set_property(TARGET PkgConfig::${prefix} PROPERTY INTERFACE_LINK_LIBRARIES ${${prefix}_STATIC_LDFLAGS})
  if(NOT "${define}" STREQUAL "")
    set_property(TARGET PkgConfig::${prefix} APPEND PROPERTY INTERFACE_COMPILE_DEFINITIONS ${define})
  endif()
endmacro()
sondo_static_module(CURL libcurl CURL_STATICLIB)
sondo_static_module(CARES libcares CARES_STATICLIB)
sondo_static_module(ICU icu-uc U_STATIC_IMPLEMENTATION)
sondo_static_module(GLFW glfw3 "")

set(_headers "${SONDO_WINDOWS_DEPS}/header-only")
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${_headers})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_headers})
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt SYSTEM INTERFACE ${_headers})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY)
add_library(spdlog::spdlog INTERFACE IMPORTED)
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_FMT_EXTERNAL)
target_link_libraries(spdlog::spdlog INTERFACE fmt::fmt)

# Standalone Asio on its select reactor: Wine cannot detach a socket from an
# I/O completion port, and libcurl's and c-ares's sockets are lent to Asio and
# taken back.
add_library(asio INTERFACE)
target_include_directories(asio SYSTEM INTERFACE ${_headers})
target_compile_definitions(asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED ASIO_DISABLE_IOCP
  _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX)
target_link_libraries(asio INTERFACE Threads::Threads ws2_32 mswsock)

# The C++ runtime, libgcc and winpthreads inside the executable: sondo.exe
# runs from a folder with nothing beside it.
add_link_options(-static)
