# The browser's build: Debian's emscripten (NODE_PATH=/usr/share/nodejs), with
# nothing fetched. Its ports are left alone (no SDL, zlib or libpng): the
# library needs only the C and C++ runtime. The two header-only libraries the
# game compiles in, RapidJSON and stb_image, are Debian's (rapidjson-dev,
# libstb-dev), reached through a folder of links of their own so that the
# rest of /usr/include (the host's C library) stays out of the wasm build.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

set(snake_web_headers ${CMAKE_BINARY_DIR}/web-headers)
file(MAKE_DIRECTORY ${snake_web_headers})
foreach(folder rapidjson stb)
  if(EXISTS /usr/include/${folder} AND NOT EXISTS ${snake_web_headers}/${folder})
    file(CREATE_LINK /usr/include/${folder} ${snake_web_headers}/${folder} SYMBOLIC)
  endif()
endforeach()
set(SNAKE_STB_INCLUDE_DIR ${snake_web_headers}/stb CACHE PATH "Folder of stb_image.h")
set(RapidJSON_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE PATH "The web build's RapidJSON")
# As system headers: their own warnings are not ours to stop the build on.
string(APPEND CMAKE_CXX_FLAGS_INIT " -isystem ${snake_web_headers}")
