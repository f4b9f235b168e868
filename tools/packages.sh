# The Debian 12 packages that building, testing and running need: one list,
# sourced by tools/test.sh and tools/demo.sh.
ostrevin_packages=(
  cmake ninja-build g++ clang libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 libzstd-dev pkg-config libclang-rt-14-dev locales
  qt6-base-dev fonts-wqy-microhei libsodium-dev
  curl       # the demo's HTTP check
  faketime   # the restart test runs the program at a chosen time
  python3  # the layer check
)

# Installs the packages of the list that are missing (root, or through sudo).
install_missing_packages() {
  local need=() p
  for p in "${ostrevin_packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || need+=("$p")
  done
  [ ${#need[@]} -eq 0 ] && return 0
  local as_root=()
  if [ "$(id -u)" != 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      as_root=(sudo)
    else
      echo "missing packages: ${need[*]} (run as root to install them)" >&2
      return 1
    fi
  fi
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}"
}
