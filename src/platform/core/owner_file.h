#pragma once
// Data files the game and its demo services keep (databases, the log, the preferences) are
// readable and writable by their owner only: they hold the player's identity and account.

#include <string>

#include "platform/core/result.h"

namespace platform {

// Creates `path` as an empty file with mode 0600 when it does not exist, and narrows an
// existing regular file to 0600. Call it before a library opens the file (SQLite gives its
// journal and write-ahead files the mode of the database file).
Status make_owner_only(const std::string& path);

}  // namespace platform
