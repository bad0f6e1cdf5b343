#!/bin/sh
# Doxygen input filter: a header's top comment ("/*" on line 1) becomes the
# documentation block of the file, so each class header is its class's page.
exec sed '1s|^/\*$|/** @file|' "$1"
