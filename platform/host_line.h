// The caller's line on the host: what the UART is wired to, from the setting
// VOSKO_LINE (a device path, fd:N, telnet:N or stdio). Without it no UART is
// wired and every port reads as no carrier.
#pragma once

void start_host_line();
