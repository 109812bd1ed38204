#!/bin/sh
# Says which system package is missing and how to install it.
missing=""
need() { # command-or-file package
  case "$1" in
    /*) [ -e "$1" ] || missing="$missing $2" ;;
    *) command -v "$1" >/dev/null 2>&1 || missing="$missing $2" ;;
  esac
}
need cmake cmake
need ninja ninja-build
need g++ g++
need /usr/include/gtest/gtest.h libgtest-dev
need /usr/include/benchmark/benchmark.h libbenchmark-dev
need /usr/include/term.h libncurses-dev
need tmux tmux
if [ -n "$missing" ]; then
  echo "TALVEN needs these packages, which are missing:$missing" >&2
  echo "Install them with:  sudo apt-get install$missing" >&2
  exit 1
fi
