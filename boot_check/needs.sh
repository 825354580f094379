# Sourced after scripts/need.sh by the scripts that boot images: the
# assembler and linker for the loader, the two emulators (Debian installs
# them into /usr/games), a virtual X server for FCEUX's window, and Python.
export PATH="$PATH:/usr/games"
want ca65 cc65
want ld65 cc65
want fceux fceux
want mame mame
want Xvfb xvfb
want python3 python3
