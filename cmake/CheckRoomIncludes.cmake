# Fails when a source file of one room includes a header of a room it may
# not use (cmake/RoomFloors.cmake), a file of the tree that is in no room, a
# header it names by a macro, or, in a room that sees only the engine's
# interfaces, SDL, curl or JNI. An include is resolved as the compiler
# resolves it: a quoted name against the including file's folder first, then
# against the top of the tree (the one include path of every room), so
# "../game/GameScreen.h" counts as game/'s wherever it is written.
# Run by the build (target check-rooms) over every room's sources.
# Usage: cmake -DSOURCE_DIR=... -DSTAMP=... -P CheckRoomIncludes.cmake
cmake_minimum_required(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/RoomFloors.cmake")

get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The room of an absolute path: the deepest room folder that holds it;
# "" outside every room, "-" outside the tree.
function(room_of path out)
  file(RELATIVE_PATH relative "${SOURCE_DIR}" "${path}")
  if(relative MATCHES "^\\.\\./" OR relative STREQUAL "..")
    set(${out} "-" PARENT_SCOPE)
    return()
  endif()
  set(found "")
  set(found_length 0)
  foreach(room IN LISTS snake_rooms)
    set(folder "${room_folder_${room}}")
    string(LENGTH "${folder}" length)
    string(FIND "${relative}/" "${folder}/" at)
    if(at EQUAL 0 AND length GREATER found_length)
      set(found ${room})
      set(found_length ${length})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Every file an include may mean: the one the compiler takes when it exists,
# else each place it could be (a missing header is still checked by name).
function(include_candidates directory header quoted out)
  set(candidates "")
  if(quoted)
    cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY "${directory}" NORMALIZE OUTPUT_VARIABLE beside)
    list(APPEND candidates "${beside}")
  endif()
  cmake_path(ABSOLUTE_PATH header BASE_DIRECTORY "${SOURCE_DIR}" NORMALIZE OUTPUT_VARIABLE from_top)
  list(APPEND candidates "${from_top}")
  foreach(candidate IN LISTS candidates)
    if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
      set(${out} "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "${candidates}" PARENT_SCOPE)
endfunction()

set(faults "")
set(source_patterns "")
foreach(folder IN LISTS snake_room_folders)
  foreach(extension IN LISTS snake_room_source_extensions)
    list(APPEND source_patterns "${SOURCE_DIR}/${folder}/*.${extension}")
  endforeach()
endforeach()
file(GLOB_RECURSE sources ${source_patterns})
list(REMOVE_DUPLICATES sources)
list(SORT sources)

foreach(source IN LISTS sources)
  room_of("${source}" room)
  file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
  get_filename_component(directory "${source}" DIRECTORY)
  set(folder "${room_folder_${room}}")
  file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      string(STRIP "${line}" line)
      string(APPEND faults "  ${shown}: ${line} names its header by a macro or not at all, which the check cannot follow\n")
      continue()
    endif()
    set(header "${CMAKE_MATCH_2}")
    set(quoted OFF)
    if(CMAKE_MATCH_1 STREQUAL "\"")
      set(quoted ON)
    endif()
    include_candidates("${directory}" "${header}" ${quoted} candidates)
    foreach(candidate IN LISTS candidates)
      room_of("${candidate}" other)
      file(RELATIVE_PATH target "${SOURCE_DIR}" "${candidate}")
      if(other STREQUAL "-")
        continue()
      elseif(other STREQUAL "")
        # A system header or one missing from the tree is not ours; an
        # existing file of the tree outside every room (a test's helper, a
        # tool) is no part of any library.
        if(EXISTS "${candidate}")
          string(APPEND faults "  ${shown}: ${folder}/ includes ${target}, which is in no room\n")
        endif()
        continue()
      endif()
      snake_room_refusal(${room} ${other} reason)
      if(reason)
        string(APPEND faults "  ${shown}: ${folder}/ includes ${target}, ${reason}\n")
      endif()
    endforeach()
    if(room_no_platform_${room} AND header MATCHES "^(SDL|SDL2/|curl/|jni\\.h|jni_md\\.h)")
      string(APPEND faults "  ${shown}: ${folder}/ includes ${header}; it sees only the engine's interfaces\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Includes that a room may not make (cmake/RoomFloors.cmake says which):\n${faults}"
    "Where the flow goes upward, the lower room owns an interface and app/ installs it.")
endif()
file(WRITE "${STAMP}" "rooms checked\n")
