#!/bin/sh
# Makes sure the Debian packages named on the command line are installed.
#
#   tools/check-deps.sh PACKAGE...
#
# Each make target names the packages it needs, so that `make run` never
# asks for what only the tests or the benchmarks use. When some are missing
# and this runs as root with apt-get at hand (a fresh CI or build machine),
# it installs them, saying so; otherwise it prints the one command that
# installs them and fails.
#
# TALVEN_DEPS_PRETEND_MISSING="PACKAGE..." makes it take those packages for
# missing even when they are there. It exists only to watch what happens to
# a missing package on a machine where nothing may be uninstalled.
set -u

have() { command -v "$1" > /dev/null 2>&1; }

# Whether a package is there, judged by the command or file the build takes
# from it, so that a tool put there some other way counts as well. Other
# packages are asked of dpkg.
present() {
  case "$1" in
    cmake) have cmake ;;
    ninja-build) have ninja ;;
    g++) have g++ ;;
    clang) have clang++ ;;
    clang-format) have clang-format ;;
    tmux) have tmux ;;
    libncurses-dev) [ -e /usr/include/term.h ] ;;
    libgtest-dev) [ -e /usr/include/gtest/gtest.h ] ;;
    libbenchmark-dev) [ -e /usr/include/benchmark/benchmark.h ] ;;
    libclang-rt-dev)
      have clang++ && [ -e "$(clang++ --print-runtime-dir)/libclang_rt.fuzzer-$(uname -m).a" ] ;;
    *) dpkg-query -W -f '${Status}' "$1" 2> /dev/null | grep -q ' installed$' ;;
  esac
}

pretended() {
  case " ${TALVEN_DEPS_PRETEND_MISSING:-} " in *" $1 "*) return 0 ;; esac
  return 1
}

missing=""
for package in "$@"; do
  if pretended "$package" || ! present "$package"; then missing="$missing $package"; fi
done
[ -z "$missing" ] && exit 0

echo "TALVEN needs these packages, which are missing:$missing" >&2

if [ "$(id -u)" -ne 0 ] || ! have apt-get; then
  echo "Install them with:  sudo apt-get install$missing" >&2
  exit 1
fi

# Never asks a question; waits for another apt or dpkg run to finish rather
# than failing at once on its lock.
apt_install() {
  echo "Installing them: DEBIAN_FRONTEND=noninteractive apt-get install -y$missing" >&2
  # shellcheck disable=SC2086 # one word per package
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q -o DPkg::Lock::Timeout=600 $missing
}
apt_update() {
  echo "Bringing the package lists up to date: apt-get update" >&2
  apt-get update -q
}

# A new machine may have no package lists at all: apt-get install then knows
# none of the packages. Stale lists make it fail to download: both are mended
# by apt-get update.
updated=no
for package in $missing; do
  if ! apt-cache show "$package" > /dev/null 2>&1; then
    apt_update && updated=yes
    break
  fi
done
if ! apt_install; then
  if [ "$updated" = no ] && apt_update; then
    updated=yes
    apt_install
  fi
fi

still=""
for package in $missing; do present "$package" || still="$still $package"; done
if [ -n "$still" ]; then
  echo "These packages could not be installed:$still" >&2
  echo "Install them with:  sudo apt-get install$still" >&2
  exit 1
fi
echo "Installed:$missing" >&2
