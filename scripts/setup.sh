#!/usr/bin/env bash
# Sourced by the other scripts: makes sure the build tools are there. As root
# on Debian it installs what is missing; otherwise it says what to install.
source scripts/need.sh
want cmake cmake
want g++ g++
want make make
want_file /usr/include/gtest/gtest.h libgtest-dev
# fdsinfo --hash: MD5, SHA-1 and SHA-256 from libcrypto, linked statically.
want_file /usr/include/openssl/evp.h libssl-dev
# Some tests make a system call fail at a chosen moment with strace.
want strace strace
# The test of the documents' examples is a Python script.
want python3 python3
install_wanted
