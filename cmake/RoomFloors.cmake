# The floors the rooms stand on, from the bottom: engine; host; shell;
# display; game and online, side by side; app. A room includes and links
# only rooms on floors below its own, so that the library graph has no
# cycle. Read by the top-level build and by CheckRoomIncludes.cmake.
set(floor_engine 0)
set(floor_host 1)
set(floor_shell 2)
set(floor_display 3)
set(floor_game 4)
set(floor_online 4)
set(floor_app 5)
set(snake_rooms engine host shell display game online app)
# The rooms of the game itself, which see only the engine's interfaces.
set(snake_game_rooms shell display game online)

# Stops the configuration when a room's library links its own floor or one
# above. The engine's backends (engine_net, engine_sdl) stand on its floor
# and may link it. Called once every room's target exists.
function(snake_check_room_links)
  set(floor_engine_net 0)
  set(floor_engine_sdl 0)
  set(libraries ${snake_rooms} engine_net engine_sdl)
  foreach(room IN LISTS libraries)
    if(NOT TARGET ${room})
      continue()
    endif()
    get_target_property(links ${room} LINK_LIBRARIES)
    foreach(link IN LISTS links)
      if(link IN_LIST libraries AND NOT floor_${link} LESS floor_${room}
          AND NOT (room MATCHES "^engine_" AND link STREQUAL "engine"))
        message(FATAL_ERROR "${room} links ${link}, which is not on a floor below it: the library graph would have a cycle")
      endif()
    endforeach()
  endforeach()
endfunction()
