#pragma once

// Starts the process's socket library once; 0 on success, -1 when sockets cannot be used.
int startWinsock();
