# Sourced by the wine scripts: the environment every wine call of this project
# runs in. Quiet, no desktop-menu entries on the host for our shortcuts, no
# offer to install Mono or Gecko, and a 32-bit Windows.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=;mshtml="
export WINEARCH=win32
