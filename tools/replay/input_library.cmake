# qx-replay's readers (rows, streams, the merge, the feed) as a static library: the tool, its
# tests, the benchmarks and the fuzz targets link it. Included from each of those folders;
# the first inclusion defines it.
if(NOT TARGET qx_replay_input)
  find_package(Threads REQUIRED)
  add_library(qx_replay_input STATIC
    ${CMAKE_CURRENT_LIST_DIR}/input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jsonl_row.cpp
    ${CMAKE_CURRENT_LIST_DIR}/store_row_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/file_pool.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/line_reader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jsonl_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/scaled_decimal.cpp
    ${CMAKE_CURRENT_LIST_DIR}/civil_time.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csv_fields.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csv_mapping.cpp
    ${CMAKE_CURRENT_LIST_DIR}/csv_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/lobster_stream.cpp
    ${CMAKE_CURRENT_LIST_DIR}/jsonl_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wal_input.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_merge.cpp
    ${CMAKE_CURRENT_LIST_DIR}/event_feed.cpp)
  target_link_libraries(qx_replay_input PUBLIC qx_internal Threads::Threads
                                               nlohmann_json::nlohmann_json)
  target_include_directories(qx_replay_input PUBLIC ${PROJECT_SOURCE_DIR}/tools
                                                    ${PROJECT_SOURCE_DIR}/include)
endif()
