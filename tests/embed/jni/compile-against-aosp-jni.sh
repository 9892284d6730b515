#!/usr/bin/env bash
# Compiles the JNI binding (the bridge and the JNI host) for aarch64 with
# Debian's cross compiler against AOSP's jni.h, the header a phone's NDK
# ships, whose types and JNIEnv differ from the JDK's in places. Compiles
# only: nothing is linked or run. Exits 77 (skipped) without the tools
# (scripts/install-deps installs g++-aarch64-linux-gnu and
# android-libnativehelper-dev).
# Usage: compile-against-aosp-jni.sh SOURCE_DIR BRIDGE_CLASS ACTIVITY_CLASS
set -euo pipefail
source_dir=$1
bridge_class=$2
activity_class=$3
compiler=aarch64-linux-gnu-g++
c_compiler=aarch64-linux-gnu-gcc
aosp_include=/usr/include/android/nativehelper
for tool in "$compiler" "$c_compiler"; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "skipped: no $tool (g++-aarch64-linux-gnu)"
    exit 77
  fi
done
if [ ! -f "$aosp_include/jni.h" ]; then
  echo "skipped: no $aosp_include/jni.h (android-libnativehelper-dev)"
  exit 77
fi
objects=$(mktemp -d)
trap 'rm -rf "$objects"' EXIT
for source in embed/jni/JniBridge.cpp host/JniHost.cpp tests/embed/jni/OwnAppLibrary.cpp; do
  "$compiler" -std=c++20 -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Werror -O2 -fPIC \
    -I"$source_dir" -isystem "$aosp_include" \
    -DSNAKE_NATIVE_BRIDGE_CLASS="\"$bridge_class\"" -DSNAKE_HOST_ACTIVITY_CLASS="\"$activity_class\"" \
    -c "$source_dir/$source" -o "$objects/$(basename "$source").o"
  echo "compiled for aarch64 against AOSP's jni.h: $source"
done
# An app's registration library may be C: the header is C as well.
printf '#include "embed/snake_tavrin_jni.h"\n' >"$objects/register.c"
"$c_compiler" -std=c11 -Wall -Wextra -Wpedantic -Werror -I"$source_dir" -isystem "$aosp_include" \
  -c "$objects/register.c" -o "$objects/register.o"
echo "compiled for aarch64 against AOSP's jni.h: embed/snake_tavrin_jni.h as C"
