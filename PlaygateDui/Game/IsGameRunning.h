#pragma once
// Whether the game runs, asked before every update, repair and music start.

// Without a path: whether a window of the game's class exists on the desktop. With a path: whether
// a running process's program file name occurs in the path, as it is or lower-cased, both as the
// kernel names them (the drive form and the path it stands for are alike). The name is not used.
bool IsGameRunning(const char* exeName, const char* exePath);
