#pragma once
// The program's skin package: its SkinZip resource (type and id from the program's generated
// resources header) handed to the toolkit as the package every window of the process builds
// its layout from.

// The toolkit's own failures (a refused package, an image that does not decode) go to the
// error log from here on. False when the program carries no such resource; an empty one is
// skipped, and a package the toolkit refuses leaves its error line.
bool LoadSkinPackage(const char* type, int id);
