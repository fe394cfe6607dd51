# The carried filter modules inside the program: each module is built first,
# stripped of what loading does not need, and included byte for byte by an
# assembly file (modules_data.S) that quovanel_resources compiles.
set(embedded_modules ${CMAKE_CURRENT_BINARY_DIR}/embedded)
set(embedded_files)
foreach(module receiver sections demux)
  string(TOUPPER ${module} upper)
  set(stripped ${embedded_modules}/${module}.ax)
  add_custom_command(
    OUTPUT ${stripped}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${embedded_modules}
    COMMAND ${CMAKE_STRIP} --strip-unneeded -o ${stripped} $<TARGET_FILE:quovanel_${module}>
    DEPENDS quovanel_${module}
    COMMENT "Stripping the ${module} module for embedding")
  set(${upper}_MODULE_FILE ${stripped})
  list(APPEND embedded_files ${stripped})
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/modules_data.S.in ${CMAKE_CURRENT_BINARY_DIR}/modules_data.S @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/modules_data.S PROPERTIES OBJECT_DEPENDS "${embedded_files}")
add_custom_target(quovanel_embedded_modules DEPENDS ${embedded_files})
target_sources(quovanel_resources PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/modules_data.S)
add_dependencies(quovanel_resources quovanel_embedded_modules)
