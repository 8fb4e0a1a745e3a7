# libpng for the MinGW builds. Debian packages no MinGW libpng, so the
# upstream source of Debian's own libpng1.6 package (apt-get source) is
# built here, as a static library, with the same MinGW toolchain, against
# Debian's MinGW zlib (libz-mingw-w64-dev). The result is cached in the
# build folder: only a fresh build folder repeats the work (about 15 s).
#
# Defines the imported target PNG::PNG, as find_package(PNG) does on Linux.
# tools/setup-debian.sh adds the source index that apt-get source needs.

set(_png_root ${CMAKE_BINARY_DIR}/libpng-mingw)
set(_png_prefix ${_png_root}/install)
set(_png_library ${_png_prefix}/lib/libpng16.a)
if(NOT EXISTS ${_png_prefix}/lib/libpng16.a AND EXISTS ${_png_prefix}/lib/libpng.a)
  set(_png_library ${_png_prefix}/lib/libpng.a)
endif()

if(NOT EXISTS ${_png_library} OR NOT EXISTS ${_png_prefix}/include/png.h)
  message(STATUS "Building libpng for ${CMAKE_SYSTEM_PROCESSOR} from Debian's source")
  file(REMOVE_RECURSE ${_png_root})
  file(MAKE_DIRECTORY ${_png_root}/download)
  execute_process(
    COMMAND apt-get source --download-only libpng1.6
    WORKING_DIRECTORY ${_png_root}/download
    RESULT_VARIABLE _png_result
    OUTPUT_QUIET)
  file(GLOB _png_archives ${_png_root}/download/libpng1.6_*.orig.tar.*)
  if(NOT _png_result EQUAL 0 OR NOT _png_archives)
    message(FATAL_ERROR "apt-get source libpng1.6 failed; run tools/setup-debian.sh "
                        "(it adds bookworm's deb-src index)")
  endif()
  list(GET _png_archives 0 _png_archive)
  file(ARCHIVE_EXTRACT INPUT ${_png_archive} DESTINATION ${_png_root}/source)
  file(GLOB _png_source_dirs LIST_DIRECTORIES true ${_png_root}/source/*)
  list(GET _png_source_dirs 0 _png_source)

  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${_png_source} -B ${_png_root}/build
      -G ${CMAKE_GENERATOR}
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_INSTALL_PREFIX=${_png_prefix}
      -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF
      -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON
      -DZLIB_LIBRARY=${CMAKE_FIND_ROOT_PATH}/lib/libz.a
      -DZLIB_INCLUDE_DIR=${CMAKE_FIND_ROOT_PATH}/include
    RESULT_VARIABLE _png_result
    OUTPUT_QUIET)
  if(_png_result EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${_png_root}/build -j2
                    RESULT_VARIABLE _png_result OUTPUT_QUIET)
  endif()
  if(_png_result EQUAL 0)
    execute_process(COMMAND ${CMAKE_COMMAND} --install ${_png_root}/build
                    RESULT_VARIABLE _png_result OUTPUT_QUIET)
  endif()
  if(NOT _png_result EQUAL 0)
    message(FATAL_ERROR "Building libpng for MinGW failed (see ${_png_root}/build)")
  endif()
  set(_png_library ${_png_prefix}/lib/libpng16.a)
  if(NOT EXISTS ${_png_library})
    set(_png_library ${_png_prefix}/lib/libpng.a)
  endif()
endif()

# zlib's header sits in the compiler's own include folder, so the target
# names only the library.
if(NOT TARGET ZLIB::ZLIB)
  add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
  set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${CMAKE_FIND_ROOT_PATH}/lib/libz.a)
endif()
if(NOT TARGET PNG::PNG)
  add_library(PNG::PNG STATIC IMPORTED GLOBAL)
  set_target_properties(PNG::PNG PROPERTIES
    IMPORTED_LOCATION ${_png_library}
    INTERFACE_INCLUDE_DIRECTORIES ${_png_prefix}/include
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)
endif()
