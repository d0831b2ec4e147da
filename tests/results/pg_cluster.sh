# A private PostgreSQL 15 for the results scripts: initdb and pg_ctl from the Debian package, run as
# an unprivileged user (nobody when the script runs as root: the server refuses root), trust for
# the cluster's owner and a password for the role "guarded", listening only on a Unix socket in the
# script's working directory. pg_begin, pg_start, pg_stop and pg_remove; pg_sql runs SQL as the
# owner.
pgbin=/usr/lib/postgresql/15/bin
pgdir="$work/pg"
pgsock="$work/pgsock"
pg_as() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u nobody -- "$@"
    else
        "$@"
    fi
}
pg_init() {
    mkdir -p "$pgdir" "$pgsock"
    [ "$(id -u)" -eq 0 ] && chown nobody "$pgdir" "$pgsock"
    chmod 700 "$pgdir"
    pg_as "$pgbin/initdb" -D "$pgdir/data" -U kestrelon --auth=trust -E UTF8 --no-instructions >"$work/initdb.log" 2>&1 ||
        { cat "$work/initdb.log"; return 1; }
    # The role "guarded" must give its password; everyone else is trusted.
    pg_as sh -c "printf 'local all guarded scram-sha-256\nlocal all all trust\n' >'$pgdir/data/pg_hba.conf'"
    pg_start && pg_sql postgres "CREATE DATABASE kestrelon" >/dev/null &&
        pg_sql kestrelon "CREATE ROLE guarded LOGIN PASSWORD 'right-password'" >/dev/null
}
# pg_begin: the script's own home (its ~/.pgpass), none of the caller's PostgreSQL settings, and
# the private server made and started; the script ends as failed when the server does not start.
pg_begin() {
    export HOME="$work/home"
    mkdir -p "$HOME"
    unset PGPASSWORD PGHOST PGUSER PGDATABASE PGPORT PGPASSFILE PGSERVICE
    pg_init && return 0
    echo "FAIL: the private server did not start" >&2
    exit 1
}
pg_start() {
    pg_as "$pgbin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 60 \
        -o "-c listen_addresses= -k $pgsock -c unix_socket_permissions=0777 -c fsync=off" start >/dev/null ||
        { cat "$pgdir/server.log"; return 1; }
}
pg_stop() {
    [ -f "$pgdir/data/postmaster.pid" ] && pg_as "$pgbin/pg_ctl" -D "$pgdir/data" -m "${1:-fast}" -w stop >/dev/null 2>&1
    return 0
}
pg_remove() {
    pg_stop immediate
    rm -rf "$pgdir" "$pgsock"
}
pg_sql() {
    psql -X -q -t -A -h "$pgsock" -U kestrelon -d "$1" -c "$2"
}
pg_url="postgresql://kestrelon@/kestrelon?host=$pgsock"
guarded_url="postgresql://guarded@/kestrelon?host=$pgsock"
