# Sources are gathered per folder so adding a file never means editing a list here.
function(tavrin_collect_sources out_var root)
  file(GLOB_RECURSE _srcs CONFIGURE_DEPENDS
    ${root}/*.cpp ${root}/*.c ${root}/*.hpp ${root}/*.h)
  set(${out_var} ${_srcs} PARENT_SCOPE)
endfunction()

# Tests need line numbers in a backtrace, not the full debug information of the program: -g1 cuts
# what the compiler writes and the linker reads for them. Their own code is glue around calls into
# the libraries, which keep -O2: -Og compiles a test source in about half the time of -O2.
function(tavrin_test_build_flags target)
  target_compile_options(${target} PRIVATE
    $<$<CONFIG:Debug,RelWithDebInfo>:-g1> $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og>)
endfunction()

# A source costs less to compile than the precompiled header it maps (200-300 MB) and the headers
# of the code it uses: compiled several to a unit, they share that cost. The libraries and the test
# programs are built so. A source's file-local helpers therefore need names of their own within the
# target (a named namespace per file, or a more specific name, where they clash), and a source that
# cannot share a unit is marked SKIP_UNITY_BUILD_INCLUSION with its reason. -DTAVRIN_UNITY_BATCH=0
# compiles one source per unit, as an edit-compile loop on one file may prefer.
set(TAVRIN_UNITY_BATCH 12 CACHE STRING "Sources compiled together in one unit (0: one per unit)")

# A change to one of these headers recompiles every unit holding a source that reaches it, so a
# target's sources are grouped by which of them they reach (in their own order within a group), and
# each group cut evenly into as few units of at most TAVRIN_UNITY_BATCH as hold it (27 sources make
# three units of 9, not 12, 12 and 3). Editing a connection, catalogue object or async result then
# recompiles units of their users only, as few units as their users fill, and none much longer than
# the others: CMake writes a target's units into build.ninja in an order their names do not set,
# Ninja starts ready steps in that order, and one long unit started late ended the rebuild alone.
set(TAVRIN_UNITY_HUBS
  core/Contracts/Database/IConnection.hpp core/Model/MetaObject.hpp core/Foundation/Async.hpp)

# Which of TAVRIN_UNITY_HUBS `file` reaches, directly or through the project's own headers (all
# included by their path from the project's root), as a bit mask (bit i: the i-th hub). Remembered
# per file for the whole configure.
function(_tavrin_hub_mask file out_var)
  get_property(_known GLOBAL PROPERTY "TAVRIN_HUB_${file}" SET)
  if(_known)
    get_property(_mask GLOBAL PROPERTY "TAVRIN_HUB_${file}")
    set(${out_var} ${_mask} PARENT_SCOPE)
    return()
  endif()
  # A header met again while it is being read (an include cycle) counts as reaching none.
  set_property(GLOBAL PROPERTY "TAVRIN_HUB_${file}" 0)
  set(_mask 0)
  file(STRINGS "${file}" _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" _inc "${_line}")
    list(FIND TAVRIN_UNITY_HUBS "${_inc}" _hub)
    if(_hub GREATER -1)
      math(EXPR _mask "${_mask} | (1 << ${_hub})")
    endif()
    if(EXISTS "${PROJECT_SOURCE_DIR}/${_inc}")
      _tavrin_hub_mask("${PROJECT_SOURCE_DIR}/${_inc}" _sub)
      math(EXPR _mask "${_mask} | ${_sub}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY "TAVRIN_HUB_${file}" ${_mask})
  set(${out_var} ${_mask} PARENT_SCOPE)
endfunction()

function(tavrin_unity_build target)
  if(NOT TAVRIN_UNITY_BATCH GREATER 0)
    return()
  endif()
  get_target_property(_srcs ${target} SOURCES)
  get_target_property(_dir ${target} SOURCE_DIR)
  list(LENGTH TAVRIN_UNITY_HUBS _hubs)
  math(EXPR _all "(1 << ${_hubs}) - 1")
  foreach(_src IN LISTS _srcs)
    if(NOT _src MATCHES "\\.(cpp|c)$")
      continue()
    endif()
    if(NOT IS_ABSOLUTE "${_src}")
      set(_src "${_dir}/${_src}")
    endif()
    get_source_file_property(_alone "${_src}" TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
    if(_alone)
      continue()
    endif()
    _tavrin_hub_mask("${_src}" _mask)
    list(APPEND _group_${_mask} "${_src}")
  endforeach()
  foreach(_mask RANGE ${_all})
    list(LENGTH _group_${_mask} _n)
    if(_n EQUAL 0)
      continue()
    endif()
    math(EXPR _units "(${_n} + ${TAVRIN_UNITY_BATCH} - 1) / ${TAVRIN_UNITY_BATCH}")
    set(_index 0)
    foreach(_src IN LISTS _group_${_mask})
      math(EXPR _run "${_index} * ${_units} / ${_n}")
      set_source_files_properties("${_src}" TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${_mask}_${_run}")
      math(EXPR _index "${_index} + 1")
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # GCC takes a source included into the unit for a header, and warns that a class using a type
  # of the file's anonymous namespace (a test deriving from a file-local fixture, say) could break
  # the one-definition rule if that "header" were included elsewhere; a source never is.
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endfunction()

# Test sources are named after their label: *_server_test.cpp needs the throwaway MariaDB server,
# *_ui_test.cpp needs a display, every other *_test.cpp is a plain unit test.
function(tavrin_add_tests prefix root)
  cmake_parse_arguments(ARG "" "" "LIBS;PCH" ${ARGN})
  file(GLOB_RECURSE _all CONFIGURE_DEPENDS ${root}/*_test.cpp)
  set(_server "")
  set(_ui "")
  set(_unit "")
  foreach(f IN LISTS _all)
    if(f MATCHES "_server_test\\.cpp$")
      list(APPEND _server ${f})
    elseif(f MATCHES "_ui_test\\.cpp$")
      list(APPEND _ui ${f})
    else()
      list(APPEND _unit ${f})
    endif()
  endforeach()
  # The programs of one prefix are compiled with the same flags, so they share one precompiled
  # header, built by an object library of one empty source: a program reusing another's header
  # would wait for that program's link, and so for the library under test, before compiling.
  set(_pch_owner "")
  if(ARG_PCH)
    set(_pch_owner ${prefix}_tests_pch)
    set(_pch_source ${CMAKE_CURRENT_BINARY_DIR}/${_pch_owner}.cpp)
    if(NOT EXISTS ${_pch_source})
      file(WRITE ${_pch_source} "")
    endif()
    add_library(${_pch_owner} OBJECT ${_pch_source})
    target_link_libraries(${_pch_owner} PRIVATE ${ARG_LIBS} tavrin_test_support GTest::gtest)
    tavrin_test_build_flags(${_pch_owner})
    # Compiled as the programs are (position-independent executable code, not a library's), or
    # GCC refuses the header for them.
    set_target_properties(${_pch_owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
    target_compile_options(${_pch_owner} PRIVATE -fPIE)
    target_precompile_headers(${_pch_owner} PRIVATE ${ARG_PCH})
  endif()
  foreach(label unit server ui)
    set(_files ${_${label}})
    if(NOT _files)
      continue()
    endif()
    set(_target ${prefix}_${label}_tests)
    add_executable(${_target} ${_files})
    target_link_libraries(${_target} PRIVATE ${ARG_LIBS} tavrin_test_support GTest::gtest)
    tavrin_test_build_flags(${_target})
    tavrin_unity_build(${_target})
    if(_pch_owner)
      target_precompile_headers(${_target} REUSE_FROM ${_pch_owner})
    endif()
    # Each test runs in its own process (a GApplication registers once per process). Window tests
    # run through a launcher that gives each its own display and session bus, so ctest -j runs
    # them side by side like the others.
    if(label STREQUAL "ui")
      set_target_properties(${_target} PROPERTIES
        CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/tests/support/with-display)
    endif()
    # Listing the tests starts a display for window tests: on a busy machine that takes longer than
    # the default five seconds.
    gtest_discover_tests(${_target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES LABELS ${label})
  endforeach()
endfunction()

# A library opened when first used (Providers/Contract/LateLibrary.hpp) is compiled against but not
# linked: every linked library is loaded and relocated before the first window shows.
# tavrin_headers_only(PkgConfig::SOUP) makes Headers::SOUP, the same include folders and options
# without the link.
function(tavrin_headers_only pkg)
  string(REGEX REPLACE "^PkgConfig::" "" _name ${pkg})
  add_library(Headers::${_name} INTERFACE IMPORTED GLOBAL)
  foreach(_prop INTERFACE_INCLUDE_DIRECTORIES INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(_value ${pkg} ${_prop})
    if(_value)
      set_target_properties(Headers::${_name} PROPERTIES ${_prop} "${_value}")
    endif()
  endforeach()
endfunction()
