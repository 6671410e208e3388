#!/usr/bin/env bash
# Runs a Windows test program under Wine on the test display (ZET_TEST_DISPLAY, which
# scripts/test.sh sets when it starts Xvfb; else the display already in use).
export DISPLAY=${ZET_TEST_DISPLAY:-${DISPLAY:-}}
exec wine "$@"
