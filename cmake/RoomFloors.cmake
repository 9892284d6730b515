# The rooms of the code and the floors they stand on. A room is a folder and
# its library, named after the folder with "_" for "/" (engine/sdl is the
# library engine_sdl). A room includes and links only rooms on floors below
# its own, so that the library graph has no cycle; rooms on one floor stand
# side by side and include nothing of each other. A file belongs to the
# deepest room whose folder holds it, so engine/sdl/ is a room apart from
# engine/, and the engine's core does not include its backends.
#
# Adding a room is one line here: snake_room_floor(FOLDER FLOOR [options]).
#   INCLUDED_BY room...  only these rooms may include and link it, on top of
#                        the floors (the engine's backends, which only the
#                        programs choose)
#   APART                no other room includes or links it (the game server)
#   NO_PLATFORM          it includes no platform library (SDL, curl, JNI) and
#                        sees only the engine's own interfaces
# A room whose folder does not exist yet is no fault, so its line may come
# before its code. The floors are spaced so that a room fits between two, as
# rules/ (5) and verify/ (6) sit above the engine and the replays (0, 3) and
# below the server and the game, which both include them.
# Read by the top-level build (links, when configuring) and by
# CheckRoomIncludes.cmake (includes, at every build).

set(snake_rooms "")
set(snake_room_folders "")
# The files of a room whose includes are checked.
set(snake_room_source_extensions c cc cpp cxx h hh hpp hxx inl ipp)

macro(snake_room_floor folder floor)
  cmake_parse_arguments(room "APART;NO_PLATFORM" "" "INCLUDED_BY" ${ARGN})
  string(REPLACE "/" "_" room_name "${folder}")
  list(APPEND snake_rooms ${room_name})
  list(APPEND snake_room_folders ${folder})
  set(room_folder_${room_name} ${folder})
  set(floor_${room_name} ${floor})
  set(room_apart_${room_name} ${room_APART})
  set(room_no_platform_${room_name} ${room_NO_PLATFORM})
  set(room_included_by_${room_name} ${room_INCLUDED_BY})
endmacro()

snake_room_floor(engine 0 NO_PLATFORM)
# The game server's protocol, shared by online/ and server/: header-only.
snake_room_floor(protocol 0 NO_PLATFORM)
snake_room_floor(rules 5 NO_PLATFORM)
snake_room_floor(engine/headless 10 INCLUDED_BY app embed)
snake_room_floor(engine/net 10 INCLUDED_BY app embed launch)
# The library has no SDL in it, so only the desktop program takes the window.
snake_room_floor(engine/sdl 10 INCLUDED_BY app)
# A recorded game's form: the game writes it, the server reads it.
snake_room_floor(replay 3 NO_PLATFORM)
# A replay played again on the rules, to trust its score: the server's.
snake_room_floor(verify 6 NO_PLATFORM)
snake_room_floor(host 10)
snake_room_floor(server 10 APART NO_PLATFORM)
snake_room_floor(shell 20 NO_PLATFORM)
snake_room_floor(display 30 NO_PLATFORM)
snake_room_floor(game 40 NO_PLATFORM)
snake_room_floor(online 40 NO_PLATFORM)
# What both ways of starting the game share: the game's parts for the board,
# the process state, the services a launch installs.
snake_room_floor(launch 45)
# Two ways of starting the same game, the programs and the library.
snake_room_floor(app 50)
snake_room_floor(embed 50)
# The browser's host: the library's interface handed to the page.
snake_room_floor(host/web 60)

# Why `room` may not include or link `other` (both rooms), or "" when it may.
function(snake_room_refusal room other out)
  set(reason "")
  if(other STREQUAL room)
  elseif(room_apart_${other})
    set(reason "which no other room may use")
  elseif(NOT floor_${other} LESS floor_${room})
    set(reason "which is not on a floor below it")
  elseif(room_included_by_${other} AND NOT room IN_LIST room_included_by_${other})
    string(REPLACE ";" "/, " users "${room_included_by_${other}}")
    set(reason "which only ${users}/ may use")
  endif()
  set(${out} "${reason}" PARENT_SCOPE)
endfunction()

# Stops the configuration when a room's library links a room it may not
# include. Called once every room's target exists; a room without a library
# yet is skipped.
function(snake_check_room_links)
  foreach(room IN LISTS snake_rooms)
    if(NOT TARGET ${room})
      continue()
    endif()
    get_target_property(type ${room} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${room} LINK_LIBRARIES)
    endif()
    get_target_property(interface_links ${room} INTERFACE_LINK_LIBRARIES)
    foreach(link IN LISTS links interface_links)
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      if(NOT link IN_LIST snake_rooms)
        continue()
      endif()
      snake_room_refusal(${room} ${link} reason)
      if(reason)
        message(FATAL_ERROR "${room} links ${link}, ${reason}: the rooms' floors are in cmake/RoomFloors.cmake")
      endif()
    endforeach()
  endforeach()
endfunction()
