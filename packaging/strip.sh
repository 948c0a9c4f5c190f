#!/bin/sh
# Strips a program for the package as Debian's own tools do: symbols not needed to run
# it, and the compiler's comment and note sections.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
