# 32-bit ARM with the hardware float ABI (armv7, armeabi-v7a on a phone) with
# Debian's cross compiler, run under qemu-arm: cmake --preset armhf.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SNAKE_CROSS_TRIPLET arm-linux-gnueabihf)
set(SNAKE_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/CrossDebian.cmake)
