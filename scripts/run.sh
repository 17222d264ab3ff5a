#!/usr/bin/env bash
# Installs what is needed, builds, prepares the program folder run/ (database,
# local certificates) and starts the client with the template service and the
# sandbox registry beside it.
# With --shared, a throw-away PostgreSQL server starts beside them too (its
# cluster in a temporary folder, removed at the end) and the settings point
# the archive and the journal at it, to try the shared archive.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
SHARED=0
[ "${1:-}" = "--shared" ] && SHARED=1
install_packages
build -DNOMENTA_TESTS=OFF -DNOMENTA_BENCH=OFF

APP=${NOMENTA_APP_DIR:-$ROOT/run}
mkdir -p "$APP/database" "$APP/certs"
install -m 755 "$BUILD/nomenta" "$BUILD/nomenta-templates" "$BUILD/nomenta-sandbox" "$APP/"
rm -rf "$APP/templates" && cp -r "$ROOT/templates" "$APP/templates"
# The database is made once and never overwritten.
if [ ! -e "$APP/database/database.db" ]; then
  sqlite3 "$APP/database/database.db" < "$ROOT/storage/schema.sql"
  echo "Database created: $APP/database/database.db"
fi
"$ROOT/scripts/make-certs.sh" "$APP/certs"

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
LOGS=$(mktemp -d)

# Starts a service and waits until it says it listens; when it cannot start,
# stops the run with one line naming the service and its reason.
start_service() {
  local name=$1; shift
  "$@" >"$LOGS/$name.out" 2>"$LOGS/$name.err" &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 1 100); do
    if grep -q "^$name: https://" "$LOGS/$name.out" 2>/dev/null; then
      echo "$(head -n 1 "$LOGS/$name.out")"
      return 0
    fi
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "$name could not start: $(tail -n 1 "$LOGS/$name.err")" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "$name could not start: no answer within 10 seconds" >&2
  exit 1
}

start_service nomenta-templates "$APP/nomenta-templates" --cert "$APP/certs/server.pem" \
  --key "$APP/certs/server.key" --templates "$APP/templates" --base /nomenta/ --host 127.0.0.1 --port 8443
# The sandbox registry, its state kept across runs.
mkdir -p "$APP/sandbox"
start_service nomenta-sandbox "$APP/nomenta-sandbox" --cert "$APP/certs/server.pem" \
  --key "$APP/certs/server.key" --host 127.0.0.1 --port 8444 --path /epp --state "$APP/sandbox/state.db"

if [ "$SHARED" = 1 ]; then
  # A private cluster on a Unix socket of its own; as root, the server runs as postgres.
  PG=$(mktemp -d /tmp/nomenta-pg-XXXXXX)
  mkdir -p "$PG/sock"
  PGBIN=/usr/lib/postgresql/15/bin
  pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }
  PGUSER=$( [ "$(id -u)" -eq 0 ] && echo postgres || id -un )
  [ "$(id -u)" -eq 0 ] && chown -R postgres:postgres "$PG"
  pg "$PGBIN/initdb" -D "$PG/data" -A trust -E UTF8 --locale=C.UTF-8 -U "$PGUSER" >"$LOGS/postgres.out" 2>&1
  pg "$PGBIN/pg_ctl" start -w -D "$PG/data" -l "$PG/log" \
    -o "-c listen_addresses='' -k $PG/sock -p 5432" >>"$LOGS/postgres.out" 2>&1
  pg "$PGBIN/createdb" -h "$PG/sock" -p 5432 -U "$PGUSER" nomenta
  cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    pg "$PGBIN/pg_ctl" stop -m fast -D "$PG/data" >/dev/null 2>&1 || true
    rm -rf "$PG"
  }
  sqlite3 "$APP/database/database.db" \
    "UPDATE T_setting SET archivio_condiviso = 1, pg_host = '$PG/sock', pg_porta = '5432', pg_database = 'nomenta',
     pg_utente = '$PGUSER', pg_password = '', pg_ssl = 'disable';" 2>/dev/null || {
    # An older database: the client adds the columns at its start; the settings window then takes these values.
    echo "Archivio condiviso: server $PG/sock, porta 5432, database nomenta, utente $PGUSER, TLS disable"
  }
  echo "postgres: $PG/sock (database nomenta, utente $PGUSER)"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$APP/nomenta"
else
  echo "No display: the client runs under Xvfb."
  xvfb-run -a "$APP/nomenta"
fi
