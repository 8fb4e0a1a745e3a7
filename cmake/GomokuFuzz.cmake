# The fuzz targets need clang's libFuzzer, whatever compiler builds the
# rest. Each lives in a folder `fuzz` with a project of its own, which the
# build configures and builds with clang where clang++ exists (not in
# cross-builds); that folder's CMakeLists.txt says how to run it by hand.
# Its programs land in the same folder name under the build tree.
find_program(GOMOKU_CLANGXX clang++)
if(GOMOKU_CLANGXX AND NOT CMAKE_CROSSCOMPILING)
  set(GOMOKU_FUZZ ON)
else()
  set(GOMOKU_FUZZ OFF)
endif()

include(ExternalProject)
function(gomoku_add_fuzz_project name)
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz
    BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR}/fuzz
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${GOMOKU_CLANGXX} -DCMAKE_BUILD_TYPE=Debug
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
endfunction()
