# Shared by scripts/run and scripts/test: packages, build, a private PostgreSQL.
# shellcheck shell=bash

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${SMENA_BUILD_DIR:-$ROOT/build}
DB_PASSWORD=wobtlax
DB_PORT=5432

PACKAGES="cmake g++ make pkg-config qt6-base-dev libqt6sql6-odbc unixodbc-dev odbc-postgresql
postgresql postgresql-client libxlsxwriter-dev xvfb xauth poppler-utils fonts-dejavu-core fonts-liberation
python3 python3-openpyxl qt6-translations-l10n"
# Automatic failover between two database servers (scripts/formation); isql
# tries the ODBC driver against such a pair; ps and ss find its processes and a free port.
FAILOVER_PACKAGES="postgresql-15-auto-failover pg-auto-failover-cli unixodbc procps iproute2"

as_root() {
    if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
    local missing="" p
    for p in $PACKAGES $FAILOVER_PACKAGES; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
    done
    if [ -n "$missing" ]; then
        echo "== installing:$missing"
        as_root apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
    fi
}

# build [CMAKE OPTIONS...]: configures and builds; BUILD_TARGET narrows it to one target.
build() {
    echo "== building ${BUILD_TARGET:-everything} in $BUILD_DIR"
    cmake -S "$ROOT" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
    cmake --build "$BUILD_DIR" -j"$(nproc)" ${BUILD_TARGET:+--target "$BUILD_TARGET"}
}

pg_bin() {
    ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1
}

# initdb and the server refuse to run as root: as root they run as postgres.
as_pg() {
    if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# pg_init DIR: a new cluster in DIR/pgdata with its socket folder DIR/socket.
# The superuser connects through the private socket; role sys needs its password.
pg_init() {
    local dir=$1 bin
    bin=$(pg_bin)
    mkdir -p "$dir/pgdata" "$dir/socket"
    chmod 700 "$dir/pgdata"
    if [ "$(id -u)" = 0 ]; then chown -R postgres: "$dir"; chmod 755 "$dir"; fi
    as_pg "$bin/initdb" -D "$dir/pgdata" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log"
    as_pg sh -c "cat > '$dir/pgdata/pg_hba.conf'" <<HBA
local all sys scram-sha-256
local all all trust
HBA
}

pg_start() {
    local dir=$1
    as_pg "$(pg_bin)/pg_ctl" -D "$dir/pgdata" -l "$dir/server.log" -w -s \
        -o "-c listen_addresses='' -k '$dir/socket' -p $DB_PORT -c fsync=off" start
}

pg_stop() {
    local dir=$1
    as_pg "$(pg_bin)/pg_ctl" -D "$dir/pgdata" -w -s -m fast stop || true
}

pg_running() {
    as_pg "$(pg_bin)/pg_ctl" -D "$1/pgdata" status >/dev/null 2>&1
}

# psql_super DIR ARGS...: psql as the cluster's superuser.
psql_super() {
    local dir=$1; shift
    as_pg psql -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p $DB_PORT -U postgres "$@"
}

# psql_sys DIR DB ARGS...: psql as the program's account.
psql_sys() {
    local dir=$1 db=$2; shift 2
    PGPASSWORD=$DB_PASSWORD psql -X -q -v ON_ERROR_STOP=1 -h "$dir/socket" -p $DB_PORT -U sys -d "$db" "$@"
}

create_sys_role() {
    psql_super "$1" -d postgres <<SQL
create role sys login createdb password '$DB_PASSWORD';
-- Statements write dates day first (13.12.2026).
alter role sys set datestyle = 'ISO, DMY';
SQL
}

# load_database DIR DB FILE...: a new database owned by sys, filled from files.
load_database() {
    local dir=$1 db=$2 f; shift 2
    psql_super "$dir" -d postgres -c "create database $db owner sys"
    for f in "$@"; do
        psql_sys "$dir" "$db" -f "$f" >/dev/null
    done
}
