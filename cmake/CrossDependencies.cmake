# Dependencies of a cross build that come from the build machine's Debian packages.
#
# The header-only libraries (JSON, CLI11) are installed for the build machine under /usr/include;
# that folder cannot go on the include path of a Windows compiler (its C library headers would
# shadow mingw's), so only the libraries' own folders are linked into a folder of the build tree.
# GoogleTest is built from its source package for the target.

function(zet_header_only_package target header_dir)
  set(staged ${CMAKE_BINARY_DIR}/cross-include/${target})
  get_filename_component(name ${header_dir} NAME)
  if(NOT EXISTS ${header_dir})
    message(FATAL_ERROR "${header_dir} not found: run scripts/install-deps.sh")
  endif()
  file(MAKE_DIRECTORY ${staged})
  if(NOT EXISTS ${staged}/${name})
    file(CREATE_LINK ${header_dir} ${staged}/${name} SYMBOLIC)
  endif()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
endfunction()

zet_header_only_package(nlohmann_json::nlohmann_json /usr/include/nlohmann)
zet_header_only_package(CLI11::CLI11 /usr/include/CLI)
set(nlohmann_json_FOUND TRUE)
set(CLI11_FOUND TRUE)

function(zet_googletest)
  set(source /usr/src/googletest)
  if(NOT EXISTS ${source}/CMakeLists.txt)
    message(FATAL_ERROR "${source} not found: run scripts/install-deps.sh")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${source} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # GoogleTest's own build defines the GTest:: names the test programs link against.
endfunction()
