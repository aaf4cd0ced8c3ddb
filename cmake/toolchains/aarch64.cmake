# 64-bit ARM, little-endian: ARM laptops and single-board computers.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(REVORI_CROSS_TRIPLE aarch64-linux-gnu)
set(REVORI_QEMU_NAME qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
