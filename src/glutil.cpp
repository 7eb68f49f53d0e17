// GL helpers: compile and link with diagnostics on standard output, create
// buffers and vertex arrays from descriptor tables, plain and instanced draws.
// Holds no state; relies on the foundation's heap wrappers.
#include "glutil.hpp"

#include "util.hpp"

#include <cstdio>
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

GLuint ugl_compile_shader(const char* name, GLenum type, int32_t length, const char* source) {
    GLuint shader = glCreateShader(type);
    GLint source_length = length;
    glShaderSource(shader, 1, &source, &source_length);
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

bool ugl_context_is_desktop() {
    const char* version = (const char*)glGetString(GL_VERSION);
    return version && strncmp(version, "OpenGL ES", 9) != 0;
}

void ugl_adapt_shader_version(char* source, int32_t length, bool desktop) {
    constexpr int32_t line_length = (int32_t)sizeof(ES_VERSION_LINE) - 1;
    if (!desktop || length < line_length) return;
    if (memcmp(source, ES_VERSION_LINE, line_length) == 0) memcpy(source, DESKTOP_VERSION_LINE, line_length);
}

GLuint ugl_compile_shader_file(const char* path, GLenum type) {
    FILE* file = fopen(path, "rb");
    if (!file) {
        printf("Error compiling the shader '%s': file not found\n", path);
        return 0;
    }
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fseek(file, 0, SEEK_SET);
    if (size < 0) size = 0;
    char* source = (char*)emalloc((size_t)size + 1);
    size_t read = fread(source, 1, (size_t)size, file);
    fclose(file);
    // The sources are GLSL ES 3.00; a desktop 3.3 core context gets the
    // equivalent version line so one set of files serves both.
    ugl_adapt_shader_version(source, (int32_t)read, ugl_context_is_desktop());
    GLuint shader = ugl_compile_shader(path, type, (int32_t)read, source);
    efree(source);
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
