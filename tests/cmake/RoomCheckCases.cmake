# The room check's cases: each a small tree of rooms (files and, for the
# link check, the libraries' links), the check run over it, and what it must
# say. Included by tests/CMakeLists.txt, where every case becomes a test, and
# run as a script by that test:
#   cmake -DCASE=NAME -DWORK_DIR=DIR -DSNAKE_SOURCE_DIR=DIR -P RoomCheckCases.cmake
#
# room_case(NAME PASSES|FAILS "what the check says" [FILES path text ...] [LINKS room>library ...])
# A case with LINKS configures a small project whose libraries are the rooms
# named, linked so; the others run the include check over their files.
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.22)
endif()

function(room_case name verdict expected)
  cmake_parse_arguments(PARSE_ARGV 3 case "" "" "FILES;LINKS")
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    add_test(NAME RoomIncludes.${name}
      COMMAND ${CMAKE_COMMAND} -DCASE=${name} -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/room-cases
        -DSNAKE_SOURCE_DIR=${PROJECT_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_FILE})
    return()
  endif()
  if(NOT name STREQUAL CASE)
    return()
  endif()
  set(tree "${WORK_DIR}/${name}")
  file(REMOVE_RECURSE "${tree}")
  file(MAKE_DIRECTORY "${tree}")
  list(LENGTH case_FILES count)
  if(count GREATER 0)
    math(EXPR last "${count} - 1")
    foreach(index RANGE 0 ${last} 2)
      math(EXPR text_index "${index} + 1")
      list(GET case_FILES ${index} path)
      list(GET case_FILES ${text_index} text)
      file(WRITE "${tree}/${path}" "${text}\n")
    endforeach()
  endif()
  if(case_LINKS)
    set(project "cmake_minimum_required(VERSION 3.22)\nproject(rooms C)\n")
    string(APPEND project "include(\"${SNAKE_SOURCE_DIR}/cmake/RoomFloors.cmake\")\n")
    file(WRITE "${tree}/empty.c" "")
    set(libraries "")
    foreach(link IN LISTS case_LINKS)
      string(REPLACE ">" ";" pair "${link}")
      list(APPEND libraries ${pair})
    endforeach()
    list(REMOVE_DUPLICATES libraries)
    foreach(library IN LISTS libraries)
      string(APPEND project "add_library(${library} STATIC empty.c)\n")
    endforeach()
    foreach(link IN LISTS case_LINKS)
      string(REPLACE ">" " PRIVATE " pair "${link}")
      string(APPEND project "target_link_libraries(${pair})\n")
    endforeach()
    string(APPEND project "snake_check_room_links()\n")
    file(WRITE "${tree}/CMakeLists.txt" "${project}")
    execute_process(COMMAND ${CMAKE_COMMAND} -S "${tree}" -B "${tree}/build"
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  else()
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -DSTAMP=${tree}/checked
      -P "${SNAKE_SOURCE_DIR}/cmake/CheckRoomIncludes.cmake"
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  endif()
  # CMake wraps long messages; compare with the line breaks as spaces.
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  string(FIND "${flat}" "${expected}" at)
  if(verdict STREQUAL "FAILS" AND (status EQUAL 0 OR at EQUAL -1))
    message(FATAL_ERROR "The check should have failed saying \"${expected}\"; it said (status ${status}):\n${output}")
  elseif(verdict STREQUAL "PASSES" AND NOT status EQUAL 0)
    message(FATAL_ERROR "The check should have passed; it said (status ${status}):\n${output}")
  endif()
endfunction()

# Relative names count as the room they land in.
room_case(ClimbingOutOfTheFolderFails FAILS
  "display/MenuScreen.cpp: display/ includes game/GameScreen.h, which is not on a floor below it"
  FILES display/MenuScreen.cpp "#include \"../game/GameScreen.h\"" game/GameScreen.h "")
room_case(AMissingHeaderIsCheckedByItsName FAILS
  "display/MenuScreen.cpp: display/ includes game/GameScreen.h, which is not on a floor below it"
  FILES display/MenuScreen.cpp "#include \"../game/GameScreen.h\"")
room_case(ANameBesideTheFileIsItsFolders FAILS
  "engine/Node.cpp: engine/ includes engine/sdl/SdlWindow.h, which is not on a floor below it"
  FILES engine/Node.cpp "#include \"sdl/SdlWindow.h\"" engine/sdl/SdlWindow.h "")
room_case(AnAngleIncludeFails FAILS
  "display/Glyphs.cpp: display/ includes game/GameScreen.h, which is not on a floor below it"
  FILES display/Glyphs.cpp "#include <game/GameScreen.h>")
room_case(AMacroIncludeFails FAILS
  "game/GameScreen.cpp: #include GAME_HEADER names its header by a macro"
  FILES game/GameScreen.cpp "#define GAME_HEADER \"../app/GameParts.h\"\n#include GAME_HEADER")
room_case(AFileInNoRoomFails FAILS
  "shell/Board.cpp: shell/ includes tests/support/Helper.h, which is in no room"
  FILES shell/Board.cpp "#include \"../tests/support/Helper.h\"" tests/support/Helper.h "")

# The engine's backends are rooms of their own.
foreach(backend sdl/SdlWindow net/CurlHttpClient headless/HeadlessRuntime)
  string(REGEX REPLACE "/.*" "" folder "${backend}")
  room_case(TheEngineIncludingItsBackend_${folder}_Fails FAILS
    "engine/Node.cpp: engine/ includes engine/${backend}.h, which is not on a floor below it"
    FILES engine/Node.cpp "#include \"engine/${backend}.h\"")
endforeach()
room_case(OneBackendIncludingAnotherFails FAILS
  "engine/sdl/SdlWindow.cpp: engine/sdl/ includes engine/headless/HeadlessRuntime.h, which is not on a floor below it"
  FILES engine/sdl/SdlWindow.cpp "#include \"engine/headless/HeadlessRuntime.h\"")
room_case(AGameRoomIncludingABackendFails FAILS
  "shell/Board.cpp: shell/ includes engine/net/CurlHttpClient.h, which only app/, embed/, launch/ may use"
  FILES shell/Board.cpp "#include \"engine/net/CurlHttpClient.h\"")
room_case(TheLibraryIncludingTheWindowFails FAILS
  "embed/Game.cpp: embed/ includes engine/sdl/SdlWindow.h, which only app/ may use"
  FILES embed/Game.cpp "#include \"engine/sdl/SdlWindow.h\"")
room_case(AGameRoomIncludingSdlFails FAILS
  "game/GameScreen.cpp: game/ includes SDL.h; it sees only the engine's interfaces"
  FILES game/GameScreen.cpp "#include <SDL.h>")
room_case(TheEngineIncludingCurlFails FAILS
  "engine/HttpGet.cpp: engine/ includes curl/curl.h; it sees only the engine's interfaces"
  FILES engine/HttpGet.cpp "#include <curl/curl.h>")

# The server stands apart from the game.
foreach(room host shell display game online app)
  room_case(TheServerIncluding_${room}_Fails FAILS
    "server/GameServer.cpp: server/ includes ${room}/Part.h, which is not on a floor below it"
    FILES server/GameServer.cpp "#include \"${room}/Part.h\"")
endforeach()
room_case(AGameRoomIncludingTheServerFails FAILS
  "online/ServerLinks.h: online/ includes server/GameServer.h, which no other room may use"
  FILES online/ServerLinks.h "#include \"server/GameServer.h\"")
room_case(TheProtocolIncludingTheEngineFails FAILS
  "protocol/GameProtocol.h: protocol/ includes engine/Log.h, which is not on a floor below it"
  FILES protocol/GameProtocol.h "#include \"engine/Log.h\"")
room_case(TheLibraryIncludingTheProgramsFails FAILS
  "embed/Game.cpp: embed/ includes app/GameParts.h, which is not on a floor below it"
  FILES embed/Game.cpp "#include \"app/GameParts.h\"")
room_case(TheProgramsIncludingTheLibraryFails FAILS
  "app/main.cpp: app/ includes embed/Game.h, which is not on a floor below it"
  FILES app/main.cpp "#include \"embed/Game.h\"")
room_case(AHeaderOfAnotherKindIsCheckedToo FAILS
  "shell/Board.hpp: shell/ includes game/GameScreen.h, which is not on a floor below it"
  FILES shell/Board.hpp "#include \"../game/GameScreen.h\"")

room_case(WhatTheFloorsAllowPasses PASSES ""
  FILES
    server/GameServer.cpp "#include \"engine/Log.h\"\n#include \"protocol/GameProtocol.h\"\n#include <vector>"
    online/ServerLinks.cpp "#include \"ServerLinks.h\"\n#include \"protocol/GameProtocol.h\"\n#include \"../shell/Board.h\""
    online/ServerLinks.h ""
    app/DesktopApp.cpp "#include \"engine/sdl/SdlWindow.h\"\n#include \"engine/headless/HeadlessRuntime.h\""
    embed/Game.cpp "#include \"engine/net/CurlHttpClient.h\"\n#include <jni.h>"
    engine/sdl/SdlWindow.cpp "#include \"engine/Log.h\"\n#include <SDL.h>"
    host/JniHost.cpp "#include <jni.h>\n#include \"engine/Log.h\"")

room_case(TheEngineLinkingItsBackendFails FAILS "engine links engine_sdl, which is not on a floor below it"
  LINKS engine>engine_sdl)
room_case(AGameRoomLinkingABackendFails FAILS "shell links engine_net, which only app/, embed/, launch/ may use"
  LINKS shell>engine_net engine_net>engine)
room_case(TheServerLinkingTheShellFails FAILS "server links shell, which is not on a floor below it"
  LINKS server>shell)
room_case(AGameRoomLinkingTheServerFails FAILS "online links server, which no other room may use"
  LINKS online>server)
room_case(LinksTheFloorsAllowPass PASSES ""
  LINKS app>engine_sdl app>engine_net app>engine_headless engine_sdl>engine server>engine online>shell shell>engine)
