# Debian's RapidJSON headers for the web build, on the compiler's system
# include path already (WebToolchain.cmake).
set(RapidJSON_INCLUDE_DIRS "")
set(RapidJSON_FOUND TRUE)
