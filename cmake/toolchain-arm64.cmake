# 64-bit ARM (aarch64) with Debian's cross compiler, run under qemu-aarch64:
# cmake --preset arm64 (scripts/install-deps installs what it needs).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SNAKE_CROSS_TRIPLET aarch64-linux-gnu)
set(SNAKE_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/CrossDebian.cmake)
