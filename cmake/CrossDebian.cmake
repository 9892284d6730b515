# What both cross toolchains share: Debian's cross compiler for the triplet
# SNAKE_CROSS_TRIPLET, the target's libraries from Debian's multiarch
# packages (/usr/lib/<triplet>), the target's own binutils for reading what
# was built, and qemu-user to run it (the build's tests and the tools that
# start a built program).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${SNAKE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SNAKE_CROSS_TRIPLET}-g++)
set(CMAKE_AR ${SNAKE_CROSS_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${SNAKE_CROSS_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_NM ${SNAKE_CROSS_TRIPLET}-nm CACHE FILEPATH "")
set(CMAKE_READELF ${SNAKE_CROSS_TRIPLET}-readelf CACHE FILEPATH "")
set(CMAKE_STRIP ${SNAKE_CROSS_TRIPLET}-strip CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${SNAKE_CROSS_TRIPLET}-objcopy CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${SNAKE_CROSS_TRIPLET})

# Headers and libraries of the target only: its own folders (the cross
# compiler's /usr/<triplet>) and the multiarch ones under /usr; the build
# machine's programs (javac, the code generators) stay the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${SNAKE_CROSS_TRIPLET} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config reads the target's .pc files, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${SNAKE_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# The programs run on the target's C and C++ runtime from Debian's multiarch
# packages (libc6:<arch>, libstdc++6:<arch>, under /lib/<triplet>, with the
# loader in /lib), so qemu's root is the machine's own. The cross compiler's
# copy in /usr/<triplet> is only linked against: under qemu 7.2 a program
# loaded from it hangs (arm64) or crashes (armhf) starting its first thread.
set(CMAKE_CROSSCOMPILING_EMULATOR ${SNAKE_CROSS_QEMU} -L /)
