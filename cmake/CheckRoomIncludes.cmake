# Fails when a source file of one room includes a header of a room on its
# own floor or above, or when a game room includes SDL, curl or JNI. Run by
# the build (target check-rooms) over every room's sources; the floors are
# those of RoomFloors.cmake.
# Usage: cmake -DSOURCE_DIR=... -DSTAMP=... -P CheckRoomIncludes.cmake
cmake_minimum_required(VERSION 3.16)

include("${CMAKE_CURRENT_LIST_DIR}/RoomFloors.cmake")

set(faults "")
foreach(room IN LISTS snake_rooms)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${room}/*.cpp" "${SOURCE_DIR}/${room}/*.h")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" header "${line}")
      string(REGEX MATCH "^[^/]*" first "${header}")
      if(first IN_LIST snake_rooms AND NOT first STREQUAL room)
        if(NOT floor_${first} LESS floor_${room})
          string(APPEND faults "  ${shown}: ${room}/ includes ${header}, which is not on a floor below it\n")
        endif()
      endif()
      if(room IN_LIST snake_game_rooms AND header MATCHES "^(SDL|SDL2/|curl/|jni\\.h)")
        string(APPEND faults "  ${shown}: a game room includes ${header}; it sees only the engine's interfaces\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that run upward or sideways between rooms:\n${faults}"
    "Where the flow goes upward, the lower room owns an interface and app/ installs it.")
endif()
file(WRITE "${STAMP}" "rooms checked\n")
