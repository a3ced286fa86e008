// A file layer for child processes that are killed part-way: every SQLite file operation that can
// change what is on disk (open, write, truncate, sync, close, delete) is counted, and the process
// sends itself SIGKILL just before the operation with the chosen number, so each run stops at a
// chosen step and never at a moment that depends on timing.
#pragma once

#include <cstdint>

namespace trivalo::history::testing {

// Makes the counting layer the default for every later open; -1 never kills. False when SQLite
// refuses it.
bool installKillPointVfs(std::int64_t killPoint);
// Operations while counting is off neither count nor kill (a child's own set-up).
void countFileOperations(bool on);
std::int64_t countedFileOperations();

}  // namespace trivalo::history::testing
