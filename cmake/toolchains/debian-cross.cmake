# The part that every cross toolchain file shares: Debian's cross compiler for
# REVORI_CROSS_TRIPLE, its libraries under /usr/<triple>, and qemu-user as the emulator that
# CTest runs the test binaries through (the kernel need not know the target's binaries:
# binfmt_misc is often not mounted in containers). Everything is linked statically, so that
# qemu needs no sysroot to load a program. tools/install-deps.sh --cross ARCH installs the
# packages; `make test-cross ARCH=...` uses these files.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${REVORI_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${REVORI_CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${REVORI_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

find_program(REVORI_QEMU NAMES ${REVORI_QEMU_NAME} ${REVORI_QEMU_NAME}-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${REVORI_QEMU})
