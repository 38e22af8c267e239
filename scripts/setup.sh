#!/usr/bin/env bash
# Installs the Debian 12 packages the module needs (only those that are missing).
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev                 # Qt 6 Widgets and PrintSupport
  qt6-translations-l10n                  # Qt's own texts (buttons, print dialogs) in Chinese
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev               # libFuzzer and the sanitizers
  xvfb xauth                             # a display for the window where there is none
  openbox xdotool x11-utils              # a window manager and keys pressed through the X server
  fontconfig fonts-arphic-uming          # a Song style CJK font for "宋体" (and the printouts)
  fonts-noto-cjk                         # Noto Serif CJK SC, the Song face of the window on screen
  poppler-utils                          # pdfinfo / pdftoppm to check printed PDFs
  libsqlite3-dev nettle-dev              # the settings history and its SHA-256 chain
  libpq-dev postgresql                   # a team's history on a server; the tests start their own
  acl attr                               # setfacl / setfattr for the tests of saves that keep them
  locales                                # localedef: the test of fdz in a GBK terminal
  strace                                 # failed system calls injected into saves
  dpkg-dev fakeroot file                 # cpack -G DEB and its shared-library dependencies
  lintian desktop-file-utils appstream   # the packages, the desktop entry and the AppStream data checked
  shared-mime-info                       # update-mime-database: the MIME types checked
  libx11-dev                             # the public header compiled after X11's headers
  groff-base                             # the test that the manual page fdz(1) renders cleanly
  gettext                                # msgfmt: fdz's message catalogs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The Chinese locale in which fdz speaks Chinese (LANG=zh_CN.UTF-8). The tests make the locales
# they need in folders of their own (LOCPATH), so a failure here only leaves it to them.
if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  "${sudo_cmd[@]}" localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 2>/dev/null ||
    echo "setup: the locale zh_CN.UTF-8 could not be made (localedef); the tests make their own"
fi
