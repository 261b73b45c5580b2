# Cross build for 64-bit ARM Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu) and the :arm64 development packages, which
# multiarch puts beside this machine's own in /usr/include/aarch64-linux-gnu
# and /usr/lib/aarch64-linux-gnu. ./dev arm64 uses it:
#
#   cmake -S . -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DVELMORA_HOST_FORGE=build/release/velmora7-forge
#
# The forge runs at build time, so it comes from a native build; the tests
# and their discovery run under qemu-aarch64 (package qemu-user).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_ASM_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# pkg-config's cross personality looks only in the ARM64 .pc files.
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for ARM64")

# Libraries, headers and CMake packages (GoogleTest) only from the ARM64 side:
# the cross toolchain's own root, and the multiarch folders under /usr that
# CMAKE_LIBRARY_ARCHITECTURE selects. Programs (the emulator, ffmpeg for the
# tests' checks) are this machine's.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Without -L: the ARM64 programs load the system's ARM64 C library through its
# own loader (/lib/ld-linux-aarch64.so.1, from libc6:arm64). The cross
# toolchain's older copy in /usr/aarch64-linux-gnu mixed with it hangs in
# thread creation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
