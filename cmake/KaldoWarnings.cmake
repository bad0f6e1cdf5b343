# The one warnings policy of the tree: kaldo_warnings, an interface target
# that every target of the project links (the libraries, the tests, the
# benchmarks, the examples and the fuzzers), and KALDO_WERROR, which makes
# its warnings errors (every preset of CMakePresets.json turns it on).
# kaldo_apply_warnings(), called once at the end of the top CMakeLists.txt,
# links it into each target defined under the source tree, so a target that
# a CMakeLists.txt adds later gets it without a line of its own; GoogleTest,
# built from Debian's sources outside the tree, keeps its own flags.
option(KALDO_WERROR "Compiler warnings are errors" OFF)
add_library(kaldo_warnings INTERFACE)
target_compile_options(kaldo_warnings INTERFACE
  -Wall -Wextra
  # A C client that calls an undeclared function links against a guess.
  $<$<COMPILE_LANGUAGE:C>:-Werror=implicit-function-declaration>
  $<$<BOOL:${KALDO_WERROR}>:-Werror>)

function(kaldo_apply_warnings dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      target_link_libraries(${t} PRIVATE kaldo_warnings)
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${sub}" NORMALIZE inside)
    if(inside)
      kaldo_apply_warnings(${sub})
    endif()
  endforeach()
endfunction()
