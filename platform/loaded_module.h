// A part of the program kept in a library of its own, with the heavy libraries it needs
// (FFmpeg for the camera and for films, Tesseract for text recognition), so that they are
// mapped only once a user reaches the feature. The library is looked for beside the program,
// then where the build put it; it is loaded on first use and stays loaded.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pelko::platform {

// A file of the program's (a library, a helper program) beside the program, else at
// `builtPath` (where the build wrote it); none when it is in neither place.
std::optional<std::filesystem::path> besideProgram(const std::string& fileName, const char* builtPath);

// The address of `symbol` in the library `fileName` ("libPelkoFilm.so"); `builtPath`, when
// given, is where the build wrote it. Null, with the reason in `error`, when it cannot be loaded.
void* loadedModuleSymbol(const std::string& fileName, const char* builtPath, const char* symbol, std::string& error);

}  // namespace pelko::platform
