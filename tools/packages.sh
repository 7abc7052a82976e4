# The Debian packages the scripts need; sourced. Each script adds to `need` what it lacks, then
# calls install_needs.

# The libraries merrow itself is built with: OpenSSL's libcrypto and zlib (--hash), expat (--dat).
need_build_libraries() {
  [ -f /usr/include/openssl/evp.h ] || need+=(libssl-dev)
  [ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
  [ -f /usr/include/expat.h ] || need+=(libexpat1-dev)
}

# Installs what `need` lists, if anything, as root or through sudo.
install_needs() {
  [ ${#need[@]} -gt 0 ] || return 0
  echo "== installing ${need[*]}"
  local sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${need[@]}" >/dev/null
}
