# A portable build's library needs nothing of the system but the C and C++
# runtime: its dynamic section names no other library.
# cmake -DLIBRARY=path -DREADELF=path -P CheckPortableLibrary.cmake
include(${CMAKE_CURRENT_LIST_DIR}/NeededLibraries.cmake)
needed_libraries("${LIBRARY}" needed)
set(runtime "^(libc|libm|libdl|libpthread|librt|libstdc\\+\\+|libc\\+\\+|libgcc_s|ld-linux[-a-z0-9_]*|liblog|libandroid)\\.so")
set(foreign "")
foreach(name IN LISTS needed)
  if(NOT name MATCHES "${runtime}")
    list(APPEND foreign ${name})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${LIBRARY} needs more than the C and C++ runtime: ${foreign}")
endif()
list(LENGTH needed count)
message(STATUS "${LIBRARY} needs only the C and C++ runtime (${count} libraries)")
