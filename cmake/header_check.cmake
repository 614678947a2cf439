# Every header of a subsystem compiles on its own in that subsystem's include view: one
# generated source per header, holding only its include, built with the subsystem's include
# directories, definitions and libraries. A header that needs something above its subsystem, or
# that leans on includes made before it, then fails the build even when no source of its own
# subsystem includes it.
#
# qx_header_check(<subsystem targets>...) adds qx_header_check_<target> for each.
function(qx_header_check)
  foreach(name IN LISTS ARGN)
    get_property(folders GLOBAL PROPERTY QX_FOLDERS_${name})
    list(GET folders 0 folder)  # its own folder comes first
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src
         ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
    set(sources "")
    foreach(header IN LISTS headers)
      string(REGEX REPLACE "\\.h$" ".cpp" source ${header})
      set(source ${PROJECT_BINARY_DIR}/header_check/${source})
      file(GENERATE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
      list(APPEND sources ${source})
    endforeach()
    if(NOT sources)
      continue()
    endif()
    set(check qx_header_check_${name})
    add_library(${check} OBJECT ${sources})
    target_include_directories(${check} PRIVATE
      $<TARGET_PROPERTY:${name},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${check} PRIVATE
      $<TARGET_PROPERTY:${name},COMPILE_DEFINITIONS>)
    get_target_property(libraries ${name} LINK_LIBRARIES)
    if(libraries)
      target_link_libraries(${check} PRIVATE ${libraries})
    endif()
  endforeach()
endfunction()
