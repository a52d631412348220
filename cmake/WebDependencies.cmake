# The web build's outside libraries. Emscripten's ports download from outside, so each C/C++ library
# comes from Debian: the stb headers as installed (libstb-dev), the others compiled here with emscripten
# from their Debian source packages, fetched once with `apt-get source` into the build folder (the
# setup script adds the suite's source entries: scripts/setup --web). They get the names of the desktop's
# imported targets, so that the engine and the game link them the same way.
find_path(STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(FISH_WEB_SOURCES "${CMAKE_BINARY_DIR}/debian-sources" CACHE PATH "Debian source packages of the web build")
file(MAKE_DIRECTORY "${FISH_WEB_SOURCES}")

# The unpacked source folder of a Debian source package (the first folder named PACKAGE-*).
function(fish_debian_source out package)
  file(GLOB _dirs LIST_DIRECTORIES true "${FISH_WEB_SOURCES}/${package}-[0-9]*")
  if(NOT _dirs)
    message(STATUS "apt-get source ${package}")
    execute_process(COMMAND apt-get source -qq ${package} WORKING_DIRECTORY "${FISH_WEB_SOURCES}"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    file(GLOB _dirs LIST_DIRECTORIES true "${FISH_WEB_SOURCES}/${package}-[0-9]*")
    if(NOT _rc EQUAL 0 OR NOT _dirs)
      message(FATAL_ERROR "apt-get source ${package} failed (scripts/setup --web adds the source entries): ${_err}")
    endif()
  endif()
  list(GET _dirs 0 _dir)
  set(${out} "${_dir}" PARENT_SCOPE)
endfunction()

# A static library of outside C code: built optimised whatever the build type, no warnings of ours.
function(fish_web_library name)
  cmake_parse_arguments(L "" "" "SOURCES;INCLUDES;DEFINES;OPTIONS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} SYSTEM PUBLIC ${L_INCLUDES})
  target_compile_definitions(${name} PRIVATE ${L_DEFINES})
  target_compile_options(${name} PRIVATE -O2 -w ${L_OPTIONS})
endfunction()

fish_debian_source(ZLIB_SRC zlib)
file(GLOB _z "${ZLIB_SRC}/*.c")
list(FILTER _z EXCLUDE REGEX "/(example|minigzip)[^/]*\\.c$")
fish_web_library(web_zlib SOURCES ${_z} INCLUDES ${ZLIB_SRC} DEFINES HAVE_UNISTD_H HAVE_STDARG_H)
add_library(ZLIB::ZLIB ALIAS web_zlib)

fish_debian_source(TINYXML2_SRC tinyxml2)
fish_web_library(web_tinyxml2 SOURCES ${TINYXML2_SRC}/tinyxml2.cpp INCLUDES ${TINYXML2_SRC})
add_library(PkgConfig::TINYXML2 ALIAS web_tinyxml2)

fish_debian_source(JSONCPP_SRC libjsoncpp)
file(GLOB _j "${JSONCPP_SRC}/src/lib_json/*.cpp")
fish_web_library(web_jsoncpp SOURCES ${_j} INCLUDES ${JSONCPP_SRC}/include)
add_library(PkgConfig::JSONCPP ALIAS web_jsoncpp)

fish_debian_source(CHIPMUNK_SRC chipmunk)
file(GLOB _c "${CHIPMUNK_SRC}/src/*.c")
# Chipmunk's threaded solver needs pthreads; the page runs one thread.
list(FILTER _c EXCLUDE REGEX "/cpHastySpace\\.c$")
fish_web_library(web_chipmunk SOURCES ${_c} INCLUDES ${CHIPMUNK_SRC}/include DEFINES NDEBUG
                 OPTIONS -std=gnu99)
add_library(chipmunk_lib ALIAS web_chipmunk)

fish_debian_source(GIF_SRC giflib)
fish_web_library(web_gif SOURCES ${GIF_SRC}/dgif_lib.c ${GIF_SRC}/egif_lib.c ${GIF_SRC}/gif_err.c
                 ${GIF_SRC}/gif_hash.c ${GIF_SRC}/gifalloc.c ${GIF_SRC}/openbsd-reallocarray.c
                 INCLUDES ${GIF_SRC})
add_library(gif_lib ALIAS web_gif)

# libsodium without its assembly and processor-specific code, as its own emscripten build configures it.
fish_debian_source(SODIUM_SRC libsodium)
set(_sodium_inc "${SODIUM_SRC}/src/libsodium/include")
file(READ "${_sodium_inc}/sodium/version.h.in" _v)
string(REPLACE "@VERSION@" "1.0.18" _v "${_v}")
string(REPLACE "@SODIUM_LIBRARY_VERSION_MAJOR@" "10" _v "${_v}")
string(REPLACE "@SODIUM_LIBRARY_VERSION_MINOR@" "3" _v "${_v}")
string(REPLACE "@SODIUM_LIBRARY_MINIMAL_DEF@" "" _v "${_v}")
# Written into the unpacked source, beside the export.h it includes (once: a new file rebuilds it all).
if(NOT EXISTS "${_sodium_inc}/sodium/version.h")
  file(WRITE "${_sodium_inc}/sodium/version.h" "${_v}")
endif()
file(GLOB_RECURSE _s "${SODIUM_SRC}/src/libsodium/*.c")
fish_web_library(web_sodium SOURCES ${_s} INCLUDES ${_sodium_inc}
                 DEFINES SODIUM_STATIC CONFIGURED NATIVE_LITTLE_ENDIAN HAVE_WEAK_SYMBOLS
                         "__STDC_LIMIT_MACROS" "__STDC_CONSTANT_MACROS"
                 OPTIONS -I${_sodium_inc}/sodium)
add_library(PkgConfig::SODIUM ALIAS web_sodium)

add_library(web_stb INTERFACE)
target_include_directories(web_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

# Names the desktop's targets carry that the web build has no library for: the engine's web backend
# does their work (canvas, fetch, stb) and the game's digests use the engine's own MD5.
foreach(_none PkgConfig::SDL2 PkgConfig::FONTCONFIG PkgConfig::CURL PkgConfig::PNG OpenSSL::Crypto)
  string(MAKE_C_IDENTIFIER "web_none_${_none}" _t)
  add_library(${_t} INTERFACE)
  add_library(${_none} ALIAS ${_t})
endforeach()
add_library(Threads::Threads ALIAS web_stb)
