#pragma once

// The library is built with hidden visibility; only what the host and other code may reach by
// name carries this mark.
#define QS_EXPORT __attribute__((visibility("default")))
