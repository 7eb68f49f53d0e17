// Linked shader programs kept between runs as the driver's own binaries, so a
// start after the first links no GLSL at all (the compiler's first use and the
// links are most of what start-up spends over a bare window). Entries live in
// $XDG_CACHE_HOME/tilecast/programs (else ~/.cache/tilecast/programs); any
// entry the driver or the checks here refuse is rebuilt from source and
// written again. Main thread only, with the GL context current.
#pragma once

#include <glad/gles2.h>

#include <cstdint>

// Hash of everything a linked program depends on: the driver's identity
// (vendor, renderer, version), then the given parts in order, each ended by a
// zero byte so that moving text from one part to the next changes it.
uint64_t program_cache_key(int32_t count, const char* const* parts);

// Loads the binary stored under key into program (a fresh program object);
// true when the driver took it and the program is linked. False, with nothing
// printed, when there is no usable entry: the caller then compiles and links.
bool program_cache_load(GLuint program, uint64_t key);

// Stores a linked program's binary under key; silent when it cannot (no cache
// folder, no binary format, a full disk): the next start compiles again.
void program_cache_store(GLuint program, uint64_t key);

// Points the cache at dir ("" turns it off; null reads the environment again
// on next use): tests keep their entries apart.
void program_cache_use_dir(const char* dir);
