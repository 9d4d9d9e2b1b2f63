# Shared by scripts/run, scripts/test and scripts/bench. Sourced, not run.

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the program needs to build and run.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache gettext
  libgtkmm-4.0-dev libadwaita-1-dev libpanel-dev libgtksourceview-5-dev
  libmariadb-dev nlohmann-json3-dev libssl-dev libxml2-dev libarchive-dev libuchardet-dev
  libsoup-3.0-dev
)
# What the tests need on top.
TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev mariadb-server mariadb-client
  xvfb xauth dbus dbus-x11 fonts-dejavu-core openssh-client openssh-server sshpass
)

as_root() {
  if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages that are missing; does nothing when all are there.
ensure_packages() {
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -q
  as_root apt-get install -y -q --no-install-recommends "${missing[@]}"
}

setup_ccache() {
  export CCACHE_BASEDIR="$TOP"
  export CCACHE_NOHASHDIR=1
  export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
  export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
}

# configure_and_build BUILD_DIR [extra cmake args...]
configure_and_build() {
  local dir=$1; shift
  setup_ccache
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$TOP" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  fi
  cmake --build "$dir"
}
