# Every outside library, found once, as imported targets the subprojects link against.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2 SDL2_image SDL2_ttf SDL2_mixer)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(JSONCPP REQUIRED IMPORTED_TARGET jsoncpp)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisenc vorbisfile)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(GTest REQUIRED)
if(FISH_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

find_library(CHIPMUNK_LIBRARY chipmunk REQUIRED)
find_path(CHIPMUNK_INCLUDE_DIR chipmunk/chipmunk.h REQUIRED)
add_library(chipmunk_lib INTERFACE)
target_link_libraries(chipmunk_lib INTERFACE ${CHIPMUNK_LIBRARY} m)
target_include_directories(chipmunk_lib SYSTEM INTERFACE ${CHIPMUNK_INCLUDE_DIR})

find_library(GIF_LIBRARY gif REQUIRED)
add_library(gif_lib INTERFACE)
target_link_libraries(gif_lib INTERFACE ${GIF_LIBRARY})

# The Debian package ships a compiled library whose classes depend on the feature macros of its .pc file.
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
add_library(httplib_lib INTERFACE)
target_link_libraries(httplib_lib INTERFACE PkgConfig::HTTPLIB Threads::Threads OpenSSL::SSL OpenSSL::Crypto)

# Collects the sources below DIR (recursively), keeping the list fresh when files are added.
function(fish_glob_sources out dir)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
  set(${out} ${_srcs} PARENT_SCOPE)
endfunction()
