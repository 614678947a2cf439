# The library is built one subsystem (a folder under src/) at a time, and each subsystem sees
# only the folders it may use: itself and the subsystems below it. Its include root is a
# directory of links made here (build/include_views/<target>/), one per folder it may use, so
# an include of a folder above it ("runtime/..." from core, say) is not found and the build
# fails there. Every subsystem is an object library; libqx.so and qx_internal are made from
# all of their objects.
#
# qx_subsystem(<target> DIR <folder under src> [USES <subsystem targets>...])
function(qx_subsystem name)
  cmake_parse_arguments(S "" "DIR" "USES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${S_DIR}/*.cpp)
  add_library(${name} OBJECT ${sources})
  set_target_properties(${name} PROPERTIES
    POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
  target_compile_definitions(${name} PRIVATE QX_BUILDING_LIBRARY)
  target_link_libraries(${name} PUBLIC Threads::Threads)

  # The folders it may include from: its own and, transitively, those of what it uses.
  set(folders ${S_DIR})
  foreach(used IN LISTS S_USES)
    if(NOT TARGET ${used})
      message(FATAL_ERROR "${name} uses ${used}, which is not defined before it")
    endif()
    get_property(used_folders GLOBAL PROPERTY QX_FOLDERS_${used})
    list(APPEND folders ${used_folders})
  endforeach()
  list(REMOVE_DUPLICATES folders)
  set_property(GLOBAL PROPERTY QX_FOLDERS_${name} ${folders})

  set(view ${PROJECT_BINARY_DIR}/include_views/${name})
  file(REMOVE_RECURSE ${view})
  foreach(folder IN LISTS folders)
    get_filename_component(parent ${view}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(${name} PRIVATE ${view})
  set_property(GLOBAL APPEND PROPERTY QX_SUBSYSTEMS ${name})
endfunction()

# Bottom to top. The C boundary (ffi) is the only subsystem that sees the public header.
qx_subsystem(qx_support DIR support)
qx_subsystem(qx_core DIR core USES qx_support)
qx_subsystem(qx_signals DIR signals USES qx_core)
qx_subsystem(qx_adapters DIR adapters USES qx_core)
qx_subsystem(qx_persist DIR persist USES qx_core)
qx_subsystem(qx_execution_core DIR execution_core USES qx_support)
qx_subsystem(qx_execution DIR execution USES qx_execution_core)
qx_subsystem(qx_execution_algos DIR execution_algos USES qx_execution_core)
qx_subsystem(qx_execution_log DIR execution_log USES qx_execution)
qx_subsystem(qx_runtime_config DIR runtime/config USES qx_adapters)
qx_subsystem(qx_runtime_engine DIR runtime/engine
  USES qx_runtime_config qx_signals qx_adapters qx_persist)
qx_subsystem(qx_ffi DIR ffi
  USES qx_runtime_engine qx_execution_log qx_execution_algos)

# Configuration files are read with toml++ and nlohmann_json, compiled in.
target_link_libraries(qx_runtime_config PRIVATE qx_tomlplusplus nlohmann_json::nlohmann_json)
target_include_directories(qx_ffi PRIVATE ${PROJECT_SOURCE_DIR}/include
                                          ${PROJECT_BINARY_DIR}/generated)

get_property(QX_SUBSYSTEMS GLOBAL PROPERTY QX_SUBSYSTEMS)
set(QX_LIBRARY_OBJECTS "")
foreach(subsystem IN LISTS QX_SUBSYSTEMS)
  list(APPEND QX_LIBRARY_OBJECTS $<TARGET_OBJECTS:${subsystem}>)
endforeach()
