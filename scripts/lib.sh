# Shared by scripts/run, scripts/test and scripts/bench. Sourced, not run.

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What the program needs to build and run.
BUILD_PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache gettext mold
  libgtkmm-4.0-dev libadwaita-1-dev libpanel-dev libgtksourceview-5-dev
  libmariadb-dev nlohmann-json3-dev libssl-dev libxml2-dev libarchive-dev libuchardet-dev
  libsoup-3.0-dev zlib1g-dev libpixman-1-dev
  librsvg2-common # the SVG loader: the icons at run time, their PNG copies at build time
)
# What the tests need on top.
TEST_PACKAGES=(
  googletest libgtest-dev libgmock-dev mariadb-server mariadb-client
  xvfb xauth dbus dbus-x11 fonts-dejavu-core openssh-client openssh-server sshpass locales
  desktop-file-utils appstream
  python3-dogtail python3-pyatspi at-spi2-core gir1.2-gtk-3.0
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
  # An existing folder is configured again with this run's options (CI=true turns warnings into
  # errors even where an earlier run configured without).
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$TOP" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
  elif [ $# -gt 0 ]; then
    cmake "$dir" "$@" >/dev/null
  fi
  # TAVRIN_BUILD_JOBS limits parallel compiles (several builds sharing one machine).
  cmake --build "$dir" ${TAVRIN_BUILD_JOBS:+-j "$TAVRIN_BUILD_JOBS"}
}

# --- throwaway MariaDB server ----------------------------------------------------------------
# start_test_server: a private server on a free loopback port and a socket in a temporary folder;
# exports TAVRIN_TEST_MARIADB_HOST/PORT/SOCKET/USER/PASSWORD. stop_test_server removes it again.
# Set TAVRIN_TEST_SERVER_ARGS for extra mariadbd options (e.g. TLS files).
SERVER_DIR=""
SERVER_PID=""

stop_test_server() {
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill "$SERVER_PID" 2>/dev/null || true
    local _
    for _ in $(seq 1 100); do kill -0 "$SERVER_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$SERVER_PID" 2>/dev/null || true
  fi
  SERVER_PID=""
  [ -n "$SERVER_DIR" ] && rm -rf "$SERVER_DIR"
  SERVER_DIR=""
}

# make_test_tls DIR: a throwaway CA, a server certificate it signed for 127.0.0.1/localhost, and a
# second, unrelated CA (ca.pem, server.pem, server-key.pem, other-ca.pem), so tests can check that
# TLS is used and that a wrong CA is refused.
make_test_tls() {
  local d=$1
  mkdir -p "$d"
  {
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tavrin test CA" \
      -keyout "$d/ca-key.pem" -out "$d/ca.pem" &&
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Tavrin other CA" \
      -keyout "$d/other-ca-key.pem" -out "$d/other-ca.pem" &&
    openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" \
      -keyout "$d/server-key.pem" -out "$d/server.csr" &&
    printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\n' >"$d/server.ext" &&
    openssl x509 -req -in "$d/server.csr" -CA "$d/ca.pem" -CAkey "$d/ca-key.pem" -CAcreateserial \
      -days 2 -extfile "$d/server.ext" -out "$d/server.pem"
  } >"$d/openssl.log" 2>&1 || { cat "$d/openssl.log"; return 1; }
}

_port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# The server's files go to memory (/dev/shm) when it has room: every CREATE TABLE syncs its definition
# and its DDL log to disk several times, and on a busy disk 5,000 tables took over a minute instead of a
# second. A throwaway server has nothing to keep.
_test_server_parent() {
  local free
  free=$(df -Pk /dev/shm 2>/dev/null | awk 'NR == 2 { print $4 }')
  if [ -w /dev/shm ] && [ "${free:-0}" -ge $((2 * 1024 * 1024)) ]; then echo /dev/shm; else echo /tmp; fi
}

start_test_server() {
  SERVER_DIR=$(mktemp -d "$(_test_server_parent)/tavrin-mariadb.XXXXXX")
  local mariadbd
  mariadbd=$(command -v mariadbd || echo /usr/sbin/mariadbd)
  mariadb-install-db --no-defaults --datadir="$SERVER_DIR/data" --user="$(id -un)" \
    --auth-root-authentication-method=socket --skip-test-db >"$SERVER_DIR/install.log" 2>&1 \
    || { cat "$SERVER_DIR/install.log"; return 1; }

  local socket="$SERVER_DIR/mysqld.sock" started=no port attempt _
  # Its own folder for internal temporary tables: nothing else that works in /tmp can touch them.
  mkdir -p "$SERVER_DIR/tmp"
  make_test_tls "$SERVER_DIR/tls" || return 1
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(( 20000 + RANDOM % 30000 ))
    _port_free "$port" || continue
    # shellcheck disable=SC2086
    "$mariadbd" --no-defaults --datadir="$SERVER_DIR/data" --user="$(id -un)" \
      --bind-address=127.0.0.1 --port="$port" --socket="$socket" --pid-file="$SERVER_DIR/mysqld.pid" \
      --log-error="$SERVER_DIR/error.log" --tmpdir="$SERVER_DIR/tmp" --skip-name-resolve --innodb-buffer-pool-size=512M \
      --max-connections=500 --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      --skip-log-bin --innodb-flush-log-at-trx-commit=2 --max-allowed-packet=256M \
      --ssl-ca="$SERVER_DIR/tls/ca.pem" --ssl-cert="$SERVER_DIR/tls/server.pem" \
      --ssl-key="$SERVER_DIR/tls/server-key.pem" \
      ${TAVRIN_TEST_SERVER_ARGS:-} &
    SERVER_PID=$!
    for _ in $(seq 1 150); do
      if mariadb-admin --no-defaults --socket="$socket" -uroot ping >/dev/null 2>&1; then started=yes; break; fi
      kill -0 "$SERVER_PID" 2>/dev/null || break
      sleep 0.2
    done
    [ $started = yes ] && break
    kill "$SERVER_PID" 2>/dev/null || true; wait "$SERVER_PID" 2>/dev/null || true; SERVER_PID=""
  done
  if [ $started != yes ]; then
    echo "The throwaway MariaDB server did not start:"; cat "$SERVER_DIR/error.log" 2>/dev/null || true
    return 1
  fi

  local user=tavrin_test password
  password="t-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
  mariadb --no-defaults --socket="$socket" -uroot <<SQL
CREATE USER '$user'@'127.0.0.1' IDENTIFIED BY '$password';
CREATE USER '$user'@'localhost' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$user'@'127.0.0.1' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$user'@'localhost' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  export TAVRIN_TEST_MARIADB_HOST=127.0.0.1
  export TAVRIN_TEST_MARIADB_PORT=$port
  export TAVRIN_TEST_MARIADB_SOCKET=$socket
  export TAVRIN_TEST_MARIADB_USER=$user
  export TAVRIN_TEST_MARIADB_PASSWORD=$password
  export TAVRIN_TEST_MARIADB_CA=$SERVER_DIR/tls/ca.pem
  export TAVRIN_TEST_MARIADB_WRONG_CA=$SERVER_DIR/tls/other-ca.pem
  TAVRIN_TEST_MARIADB_VERSION=$("$mariadbd" --version | awk '{print $3}')
}

# --- throwaway sshd --------------------------------------------------------------------------
# start_test_sshd: a private sshd on a free loopback port with its own host key and config, and a
# test account for password and key logins; exports TAVRIN_TEST_SSH_HOST/PORT/USER/PASSWORD/KEY/
# KNOWN_HOSTS. No system service is started or changed; the account is made once, with a random
# password kept in the user's cache folder.
SSHD_DIR=""
SSHD_PID=""

stop_test_sshd() {
  # $! names the shell that started sshd; the daemon itself is in its pid file.
  if [ -n "$SSHD_DIR" ] && [ -f "$SSHD_DIR/sshd.pid" ]; then
    as_root kill "$(cat "$SSHD_DIR/sshd.pid")" 2>/dev/null || true
  fi
  if [ -n "$SSHD_PID" ] && kill -0 "$SSHD_PID" 2>/dev/null; then
    kill "$SSHD_PID" 2>/dev/null || true
    wait "$SSHD_PID" 2>/dev/null || true
  fi
  SSHD_PID=""
  [ -n "$SSHD_DIR" ] && rm -rf "$SSHD_DIR"
  SSHD_DIR=""
}

start_test_sshd() {
  local user=tavrin_ssh_test password port attempt _ up=no
  SSHD_DIR=$(mktemp -d /tmp/tavrin-sshd.XXXXXX)
  chmod 755 "$SSHD_DIR"
  local fresh=no
  id "$user" >/dev/null 2>&1 || { as_root useradd --create-home --shell /bin/sh "$user"; fresh=yes; }
  # One random password per machine, kept in a private file: test runs that overlap (several
  # worktrees) share the account, and a new password per run would lock the others out.
  local secret="${XDG_CACHE_HOME:-$HOME/.cache}/tavrin-test/ssh-password"
  if [ ! -s "$secret" ]; then
    mkdir -p "$(dirname "$secret")" && chmod 700 "$(dirname "$secret")"
    (umask 077 && echo "s-$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')" >"$secret")
    fresh=yes
  fi
  [ $fresh = yes ] && echo "$user:$(cat "$secret")" | as_root chpasswd
  password=$(cat "$secret")
  ssh-keygen -q -t ed25519 -N '' -f "$SSHD_DIR/host_key"
  ssh-keygen -q -t ed25519 -N '' -f "$SSHD_DIR/client_key"
  cp "$SSHD_DIR/client_key.pub" "$SSHD_DIR/authorized_keys"
  chmod 644 "$SSHD_DIR/authorized_keys"
  as_root mkdir -p /run/sshd
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$(( 20000 + RANDOM % 30000 ))
    _port_free "$port" || continue
    cat >"$SSHD_DIR/sshd_config" <<CFG
ListenAddress 127.0.0.1
Port $port
HostKey $SSHD_DIR/host_key
PidFile $SSHD_DIR/sshd.pid
AuthorizedKeysFile $SSHD_DIR/authorized_keys
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
UsePAM no
StrictModes no
PermitRootLogin no
AllowUsers $user
AllowTcpForwarding yes
X11Forwarding no
PrintMotd no
LogLevel ERROR
CFG
    as_root /usr/sbin/sshd -D -e -f "$SSHD_DIR/sshd_config" 2>"$SSHD_DIR/sshd.log" &
    SSHD_PID=$!
    for _ in $(seq 1 50); do
      if ! _port_free "$port"; then up=yes; break; fi
      kill -0 "$SSHD_PID" 2>/dev/null || break
      sleep 0.1
    done
    [ $up = yes ] && break
    kill "$SSHD_PID" 2>/dev/null || true; SSHD_PID=""
  done
  if [ $up != yes ]; then
    echo "The throwaway sshd did not start:"; cat "$SSHD_DIR/sshd.log" 2>/dev/null || true
    return 1
  fi
  export TAVRIN_TEST_SSH_HOST=127.0.0.1
  export TAVRIN_TEST_SSH_PORT=$port
  export TAVRIN_TEST_SSH_USER=$user
  export TAVRIN_TEST_SSH_PASSWORD=$password
  export TAVRIN_TEST_SSH_KEY=$SSHD_DIR/client_key
  export TAVRIN_TEST_SSH_KNOWN_HOSTS=$SSHD_DIR/known_hosts
}
