// GL helpers: shader compilation from files, program linking with error
// reports, vertex buffers, vertex arrays from attribute tables and draws.
// Stateless; every call needs the main thread's GL context to be current.
#pragma once

#include <glad/gles2.h>

#include <cstdint>

// One vertex attribute of a vertex array; tables of these are temporaries.
struct ugl_attrib {
    uint32_t index;    // attribute location
    int32_t size;      // components, 1 to 4
    GLenum type;       // GL_BYTE..GL_UNSIGNED_INT are fed as integers, the rest as floats
    int32_t stride;    // bytes between elements
    uint32_t offset;   // byte offset of the first component
    uint32_t divisor;  // 0 per vertex, 1 per instance
    uint32_t buffer;   // GL buffer the attribute reads from
};
static_assert(sizeof(ugl_attrib) == 28);

// --- shaders and programs ---
constexpr int64_t UGL_SHADER_MAX_BYTES = 1 << 20;  // a larger shader file is reported unreadable (compiled empty)
GLuint ugl_compile_shader(const char* name, GLenum type, int32_t length,
                          const char* source);  // shader or 0 (message printed)
GLuint ugl_compile_shader_variant(const char* name, GLenum type, int32_t length, const char* source,
                                  const char* defines);  // the same with defines inserted after the version line
// Reads a shader file whole, its version line adapted to the context, into a
// malloc'd, zero-ended *source; false (a message printed) when the file does
// not exist, true with *source null when it exists but cannot be read (reported;
// it then compiles as an empty source, so the compiler's error follows).
bool ugl_read_shader_file(const char* path, char** source, int32_t* length);
GLuint ugl_compile_shader_file(
    const char* path,
    GLenum
        type);  // reads the file whole and compiles it; 0 on failure (an unreadable file is reported and compiled empty)
bool ugl_link_program(GLuint program, const char* name, int32_t count,
                      const GLuint* shaders);  // attach, link, detach; true when linked
void ugl_adapt_shader_version(char* source, int32_t length,
                              bool desktop);  // on desktop GL rewrites a leading "#version 300 es" to 330 in place
bool ugl_context_is_desktop();                // the current context is desktop GL, not ES

// --- buffers, vertex arrays, draws ---
GLuint ugl_create_buffer(GLenum usage, uint32_t size,
                         const void* data);                       // array buffer of size bytes; binding 0 afterwards
GLuint ugl_create_vao(int32_t count, const ugl_attrib* attribs);  // vertex array from a table; bindings 0 afterwards
void ugl_draw(GLuint program, GLuint vao, GLenum mode,
              int32_t count);  // count vertices from 0; program and vao unbound after
void ugl_draw_instanced(GLuint program, GLuint vao, GLenum mode, int32_t count,
                        int32_t instances);  // the same, instances times
