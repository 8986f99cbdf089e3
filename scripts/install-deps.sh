#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests (also the sanitizer build and the
# fuzz targets: clang), the benchmarks and the demo need, and the Turkish locales they run
# under. Idempotent: does nothing when all is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3
  unixodbc unixodbc-dev tdsodbc libsqliteodbc
  libpugixml-dev libxml2-dev nlohmann-json3-dev
  libcurl4-openssl-dev
  libcpp-httplib-dev libssl-dev openssl
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev librsvg2-bin netpbm
  faketime locales time procps curl
  strace ccache
  clang libclang-rt-14-dev llvm
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# FreeTDS registered with the driver manager as "FreeTDS" (tdsodbc registers itself only
# when debconf says so), so that connection strings and the driver choice can name it.
if ! odbcinst -q -d -n FreeTDS >/dev/null 2>&1; then
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: the FreeTDS ODBC driver is not registered (run as root to register it)" >&2
  else
    odbcinst -i -d -f /usr/share/tdsodbc/odbcinst.ini >/dev/null
  fi
fi

# Turkish locales: UTF-8 for the demo, ISO-8859-9 for the 8-bit run log.
have_locale() { locale -a 2>/dev/null | grep -qix "$1"; }
for locale_entry in "tr_TR.UTF-8:UTF-8:tr_TR.utf8" "tr_TR.ISO-8859-9:ISO-8859-9:tr_TR.iso88599"; do
  IFS=: read -r name charset listed <<<"$locale_entry"
  if ! have_locale "$listed"; then
    if [[ $(id -u) -ne 0 ]]; then
      echo "install-deps: locale $name missing (run as root to generate it)" >&2
      continue
    fi
    localedef -i tr_TR -f "$charset" "$name"
  fi
done
