// GL helpers: compile and link with diagnostics on standard output, create
// buffers and vertex arrays from descriptor tables, plain and instanced draws.
// Holds no state; relies on the foundation's heap wrappers.
#include "glutil.hpp"

#include "util.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char ES_VERSION_LINE[] = "#version 300 es";
// Same length as the ES line so the rewrite happens in place; 330 means core.
constexpr char DESKTOP_VERSION_LINE[] = "#version 330   ";
static_assert(sizeof(ES_VERSION_LINE) == sizeof(DESKTOP_VERSION_LINE));

bool is_integer_type(GLenum type) {
    return type >= GL_BYTE && type <= GL_UNSIGNED_INT;
}

}  // namespace

// Compiles the concatenation of count strings; the one error path of both entry points.
static GLuint compile_shader_parts(const char* name, GLenum type, int32_t count, const char* const* parts,
                                   const GLint* lengths) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, count, parts, lengths);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled) return shader;

    GLint log_length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &log_length);
    if (log_length < 1) log_length = 1;  // some drivers report 0 for an empty log
    char* log = (char*)emalloc((size_t)log_length);
    log[0] = 0;
    glGetShaderInfoLog(shader, log_length, nullptr, log);
    printf("Error compiling the shader '%s': %s\n", name, log);
    efree(log);
    glDeleteShader(shader);
    return 0;
}

GLuint ugl_compile_shader(const char* name, GLenum type, int32_t length, const char* source) {
    GLint source_length = length;
    return compile_shader_parts(name, type, 1, &source, &source_length);
}

GLuint ugl_compile_shader_variant(const char* name, GLenum type, int32_t length, const char* source,
                                  const char* defines) {
    // The version line must stay first; the defines follow it, and a #line
    // directive keeps the driver's messages on the file's own line numbers.
    int32_t first_line = 0;
    while (first_line < length && source[first_line] != '\n') first_line++;
    if (first_line < length) first_line++;
    const char* parts[4] = {source, defines, "\n#line 2\n", source + first_line};
    const GLint lengths[4] = {first_line, (GLint)strlen(defines), -1, length - first_line};
    return compile_shader_parts(name, type, 4, parts, lengths);
}

bool ugl_context_is_desktop() {
    const char* version = (const char*)glGetString(GL_VERSION);
    return version && strncmp(version, "OpenGL ES", 9) != 0;
}

void ugl_adapt_shader_version(char* source, int32_t length, bool desktop) {
    constexpr int32_t line_length = (int32_t)sizeof(ES_VERSION_LINE) - 1;
    if (!desktop || length < line_length) return;
    if (memcmp(source, ES_VERSION_LINE, line_length) == 0) memcpy(source, DESKTOP_VERSION_LINE, line_length);
}

bool ugl_read_shader_file(const char* path, char** source, int32_t* length) {
    *source = nullptr;
    *length = 0;
    // Non-blocking, so a FIFO in the shader folder cannot hang start-up.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        printf("Error compiling the shader '%s': file not found\n", path);
        return false;
    }
    // Anything else that cannot be read is reported and compiled as an empty
    // source: the compiler's own error for it follows, as for a broken file.
    const char* problem = nullptr;
    struct stat st = {};
    if (fd < 0 || fstat(fd, &st) != 0)
        problem = strerror(errno);
    else if (S_ISDIR(st.st_mode))
        problem = "is a directory";
    else if (!S_ISREG(st.st_mode))
        problem = "is not a regular file";
    else if (st.st_size > UGL_SHADER_MAX_BYTES)
        problem = "is too large for a shader";
    char* text = nullptr;
    int32_t got_length = 0;
    if (!problem) {
        text = (char*)malloc((size_t)st.st_size + 1);
        if (!text) problem = "no memory for its source";
    }
    while (!problem && got_length < st.st_size) {
        ssize_t got = read(fd, text + got_length, (size_t)(st.st_size - got_length));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) problem = strerror(errno);
        if (got <= 0) break;  // a file that shrank meanwhile compiles as far as it was read
        got_length += (int32_t)got;
    }
    if (fd >= 0) close(fd);
    if (problem) {
        printf("Error reading the shader '%s': %s\n", path, problem);
        free(text);
        return true;
    }
    text[got_length] = 0;
    // The sources are GLSL ES 3.00; a desktop 3.3 core context gets the
    // equivalent version line so one set of files serves both.
    ugl_adapt_shader_version(text, got_length, ugl_context_is_desktop());
    *source = text;
    *length = got_length;
    return true;
}

GLuint ugl_compile_shader_file(const char* path, GLenum type) {
    char* source = nullptr;
    int32_t length = 0;
    if (!ugl_read_shader_file(path, &source, &length)) return 0;
    GLuint shader = ugl_compile_shader(path, type, length, source ? source : "");
    free(source);
    return shader;
}

bool ugl_link_program(GLuint program, const char* name, int32_t count, const GLuint* shaders) {
    for (int32_t i = 0; i < count; i++) glAttachShader(program, shaders[i]);
    glLinkProgram(program);
    for (int32_t i = 0; i < count; i++) glDetachShader(program, shaders[i]);

    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked) return true;
    GLint log_length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &log_length);
    if (log_length < 1) log_length = 1;
    char* log = (char*)emalloc((size_t)log_length);
    log[0] = 0;
    glGetProgramInfoLog(program, log_length, nullptr, log);
    printf("Error linking the program '%s': %s\n", name, log);
    efree(log);
    return false;  // the program object stays: draws with it simply show nothing
}

GLuint ugl_create_buffer(GLenum usage, uint32_t size, const void* data) {
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)size, data, usage);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return buffer;
}

GLuint ugl_create_vao(int32_t count, const ugl_attrib* attribs) {
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    for (int32_t i = 0; i < count; i++) {
        const ugl_attrib* a = &attribs[i];
        glBindBuffer(GL_ARRAY_BUFFER, a->buffer);
        glEnableVertexAttribArray(a->index);
        const void* offset = (const void*)(uintptr_t)a->offset;
        if (is_integer_type(a->type)) {
            glVertexAttribIPointer(a->index, a->size, a->type, a->stride, offset);
        } else {
            glVertexAttribPointer(a->index, a->size, a->type, GL_FALSE, a->stride, offset);
        }
        glVertexAttribDivisor(a->index, a->divisor);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    return vao;
}

void ugl_draw(GLuint program, GLuint vao, GLenum mode, int32_t count) {
    glUseProgram(program);
    glBindVertexArray(vao);
    glDrawArrays(mode, 0, count);
    glBindVertexArray(0);
    glUseProgram(0);
}

void ugl_draw_instanced(GLuint program, GLuint vao, GLenum mode, int32_t count, int32_t instances) {
    glUseProgram(program);
    glBindVertexArray(vao);
    glDrawArraysInstanced(mode, 0, count, instances);
    glBindVertexArray(0);
    glUseProgram(0);
}
