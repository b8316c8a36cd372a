# The folders of src/server include downward only: the store is the floor, the hub the base the
# modules stand on, and compose/ the one place that builds them all. Run by CTest as
# "server_layers", or by hand: cmake -DZBK_SOURCE_DIR=<checkout> -P tests/layers/server_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT ZBK_SOURCE_DIR)
  message(FATAL_ERROR "give -DZBK_SOURCE_DIR=<the checkout>")
endif()

# folder -> the folders of src/server its files may include from (itself too).
set(allowed_store store)
set(allowed_hub store hub)
set(allowed_match store hub match)
set(allowed_lobby store hub match lobby)
set(allowed_meta store hub match lobby meta)
set(allowed_compose store hub match lobby meta compose)
set(folders store hub match lobby meta compose)
# Includes still waiting for their module to leave the composition (file -> the include), each
# to go as the module moves onto the hub; a new one is a fault.
set(waiting
    "meta/bots/server_ai_fill.cpp -> compose/game_server.h"
    "meta/bots/server_ai_fill_pool.cpp -> compose/game_server.h"
    "meta/bots/server_ai_fill_talk.cpp -> compose/game_server.h"
    "meta/bots/server_fleet.cpp -> compose/game_server.h"
    "meta/live/server_live.cpp -> compose/game_server.h")

set(root ${ZBK_SOURCE_DIR}/src/server)
file(GLOB top LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
foreach(t IN LISTS top)
  if(IS_DIRECTORY ${root}/${t} AND NOT t IN_LIST folders)
    message(SEND_ERROR "src/server/${t} has no layer here: add it to tests/layers/server_layers.cmake")
  endif()
endforeach()

set(faults 0)
set(checked 0)
set(seen_waiting "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE files ${root}/${folder}/*.h ${root}/${folder}/*.cpp)
  foreach(f IN LISTS files)
    math(EXPR checked "${checked} + 1")
    file(RELATIVE_PATH rel ${root} ${f})
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"server/[a-z_]+/")
    foreach(line IN LISTS lines)
      string(REGEX MATCH "\"server/(([a-z_]+)/[^\"]+)\"" _ "${line}")
      set(path ${CMAKE_MATCH_1})
      set(target ${CMAKE_MATCH_2})
      if(target IN_LIST allowed_${folder})
        continue()
      endif()
      if("${rel} -> ${path}" IN_LIST waiting)
        list(APPEND seen_waiting "${rel} -> ${path}")
        continue()
      endif()
      list(JOIN allowed_${folder} ", " may)
      message("src/server/${rel}: ${path}: src/server/${folder} may include only ${may}")
      math(EXPR faults "${faults} + 1")
    endforeach()
  endforeach()
endforeach()

# A waiting include that is gone leaves the list with it, so the list only ever shrinks.
foreach(w IN LISTS waiting)
  if(NOT w IN_LIST seen_waiting)
    message("no longer there, take it off the waiting list: ${w}")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()

if(faults GREATER 0)
  message(FATAL_ERROR "${faults} fault(s) in the server's include order")
endif()
message("server_layers: ${checked} files, every include downward")
