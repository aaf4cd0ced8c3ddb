# IBM Z, 64-bit and big-endian: the big-endian machine that Debian builds and tests every
# package on, and so the one that shows where bytes are assumed to come in little-endian order.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(REVORI_CROSS_TRIPLE s390x-linux-gnu)
set(REVORI_QEMU_NAME qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
