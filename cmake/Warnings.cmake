# The project's warnings, set on each target it compiles rather than for the
# whole directory tree, so a project that embeds this one keeps its own flags.
# They are errors when VM_WARNINGS_AS_ERRORS is on (the default for the
# top-level build).
set(VM_WARNING_OPTIONS
  -Wall -Wextra -Wpedantic
  -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)

function(vm_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${VM_WARNING_OPTIONS}>
    $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<BOOL:${VM_WARNINGS_AS_ERRORS}>>:-Werror>)
endfunction()

# Applies vm_warnings to every target defined in DIRECTORY and the directories
# below it that compiles sources of its own (so none is forgotten when a
# folder adds a target).
function(vm_warnings_on_targets_below directory)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      vm_warnings(${target})
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    vm_warnings_on_targets_below(${subdirectory})
  endforeach()
endfunction()
