#pragma once
// Whether the game runs, asked before every update, repair and music start.

// Without a path: whether a window of the game's class exists on the desktop. With a path: whether
// a running process's program file name occurs in the path, as it is or lower-cased. The name is
// not used.
bool IsGameRunning(const char* exeName, const char* exePath);
