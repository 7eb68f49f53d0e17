// GL helper tests in the offscreen context: compile and link diagnostics,
// integer versus float attributes, and bindings left at 0 after each helper.
#include "gl_fixture.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void expect_bindings_cleared() {
    // Each value starts at -1, which is never a valid binding, so a query that fails and writes
    // nothing fails the check instead of passing as "nothing bound".
    GLint array_buffer = -1, vertex_array = -1, program = -1;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    EXPECT_EQ(array_buffer, 0);
    EXPECT_EQ(vertex_array, 0);
    EXPECT_EQ(program, 0);
}

std::string write_temp_file(const char* name, const char* text) {
    // The process id keeps parallel test runs (other checkouts too) apart in /tmp.
    std::string path = testing::TempDir() + "tilecast-" + std::to_string(getpid()) + "-" + name;
    // Mode "wb" empties a leftover file of the same name, and fputs leaves out the terminating
    // zero, so an empty text gives a file of exactly 0 bytes. The file outlives the call, and
    // removing it is up to the caller.
    FILE* f = fopen(path.c_str(), "wb");
    fputs(text, f);
    fclose(f);
    return path;
}

}  // namespace

using GlutilTest = GlTest;

TEST_F(GlutilTest, CompileFailuresPrintOneLineAndReturnZero) {
    std::string empty = write_temp_file("empty.vsh", "");
    testing::internal::CaptureStdout();
    GLuint missing = ugl_compile_shader_file("shaders/no-such-shader.vsh", GL_VERTEX_SHADER);
    GLuint from_empty = ugl_compile_shader_file(empty.c_str(), GL_VERTEX_SHADER);
    // The length counts the bytes of the source without its terminator: "not glsl!" is 9.
    GLuint broken = ugl_compile_shader("broken source", GL_FRAGMENT_SHADER, 9, "not glsl!");
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(from_empty, 0u);
    EXPECT_EQ(broken, 0u);
    // The missing file's message is fixed text, so it is matched through its newline. The other
    // two end in the driver's own log, which differs between machines, so only their start is
    // compared.
    EXPECT_NE(output.find("Error compiling the shader 'shaders/no-such-shader.vsh': file not found\n"),
              std::string::npos);
    EXPECT_NE(output.find("Error compiling the shader '" + empty + "': "), std::string::npos);
    EXPECT_NE(output.find("Error compiling the shader 'broken source': "), std::string::npos);
}

// A shader path that cannot be read (a directory, a FIFO with no writer, a
// huge file) is reported by name and compiled as an empty source, whose
// compile error follows; nothing blocks or ends the program.
TEST_F(GlutilTest, UnreadableShaderFileIsReportedAndCompiledEmpty) {
    const std::string base = testing::TempDir() + "tilecast-" + std::to_string(getpid()) + "-";
    const std::string directory = base + "dir.vsh", fifo = base + "fifo.vsh", huge = base + "huge.vsh";
    ASSERT_EQ(mkdir(directory.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // truncate stretches the empty file to one byte over the limit, the smallest size that must be
    // refused, without writing the contents. write_temp_file builds its path from the same
    // directory, prefix and process id as huge above. If the two ever differ, this case would open
    // a file that does not exist.
    ASSERT_EQ(truncate(write_temp_file("huge.vsh", "").c_str(), UGL_SHADER_MAX_BYTES + 1), 0);
    struct unreadable_case {
        std::string path, reason;
    };
    const unreadable_case cases[] = {
        {directory, "is a directory"},
        {fifo, "is not a regular file"},
        {huge, "is too large for a shader"},
    };
    for (const unreadable_case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStdout();
        GLuint shader = ugl_compile_shader_file(c.path.c_str(), GL_VERTEX_SHADER);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(shader, 0u);
        // Searching backwards from position 0 can only match at the very start, so this demands
        // that the read error is the first thing printed. The compile error may then come anywhere
        // after it.
        EXPECT_EQ(output.rfind("Error reading the shader '" + c.path + "': " + c.reason + "\n", 0), 0u) << output;
        EXPECT_NE(output.find("Error compiling the shader '" + c.path + "': "), std::string::npos) << output;
    }
    rmdir(directory.c_str());
    unlink(fifo.c_str());
    unlink(huge.c_str());
}

TEST_F(GlutilTest, SourceWithoutTerminatorCompilesWithItsLength) {
    const char source[] = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\nTRAILING GARBAGE";
    // The first capital T begins the trailing text, so the length is 57 bytes: 16 for the version
    // line and 41 for the main line. Compilation succeeds only if the compiler is given that
    // length and does not run on to the terminating zero.
    int32_t length = (int32_t)(strchr(source, 'T') - source);
    GLuint shader = ugl_compile_shader("bounded", GL_VERTEX_SHADER, length, source);
    EXPECT_NE(shader, 0u);
    glDeleteShader(shader);
}

TEST_F(GlutilTest, LinkWithoutShadersReportsFailureAndKeepsTheProgram) {
    GLuint program = glCreateProgram();
    testing::internal::CaptureStdout();
    // With no shaders attached the link has to fail. The helper reports it but leaves the program
    // object alive, so deleting it stays the caller's job on failure as well as on success.
    bool linked = ugl_link_program(program, "empty_program", 0, nullptr);
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(linked);
    EXPECT_EQ(output.rfind("Error linking the program 'empty_program': ", 0), 0u) << output;
    EXPECT_TRUE(glIsProgram(program));
    glDeleteProgram(program);
}

TEST_F(GlutilTest, DesktopContextsGetTheCoreVersionLine) {
    // A writable array is needed because the version line is rewritten in place. The replacement
    // keeps the byte count: "300 es" becomes "330" and three spaces, so the length passed to the
    // compiler and the positions of later lines still hold.
    char es[] = "#version 300 es\nvoid main() {}";
    ugl_adapt_shader_version(es, (int32_t)strlen(es), false);
    EXPECT_STREQ(es, "#version 300 es\nvoid main() {}");
    ugl_adapt_shader_version(es, (int32_t)strlen(es), true);
    EXPECT_STREQ(es, "#version 330   \nvoid main() {}");
}

TEST_F(GlutilTest, AttributeTypesChooseIntegerOrFloatFeeding) {
    GLuint buffer = ugl_create_buffer(GL_STATIC_DRAW, 64, nullptr);
    expect_bindings_cleared();
    // A row holds location, component count, type, stride, offset, divisor and buffer. The byte at
    // offset 8 lies inside the float pair at 4 to 11. That does not matter here, because the test
    // reads back attribute state and draws with a count of 0.
    const ugl_attrib attribs[] = {
        {0, 1, GL_UNSIGNED_INT, 16, 0, 1, buffer},
        {1, 2, GL_FLOAT, 16, 4, 0, buffer},
        {2, 2, GL_HALF_FLOAT, 16, 12, 0, buffer},
        {3, 1, GL_BYTE, 16, 8, 1, buffer},
    };
    GLuint vao = ugl_create_vao(4, attribs);
    expect_bindings_cleared();
    struct expected_attrib {
        GLint integer, divisor;
    };
    // Whole-number types must reach the shader as integers, while GL_HALF_FLOAT has to count as a
    // float type just as GL_FLOAT does. The divisors are those of the rows above, in the same
    // order.
    const expected_attrib expected[] = {{1, 1}, {0, 0}, {0, 0}, {1, 1}};
    glBindVertexArray(vao);
    for (GLuint i = 0; i < 4; i++) {
        GLint integer = -1, divisor = -1, enabled = 0;
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &integer);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        glGetVertexAttribiv(i, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(integer, expected[i].integer) << i;
        EXPECT_EQ(divisor, expected[i].divisor) << i;
        EXPECT_EQ(enabled, 1) << i;
    }
    glBindVertexArray(0);

    // A vertex array without attributes must still be a usable object. The flag below starts at 1,
    // so a query that writes nothing cannot pass for a disabled attribute.
    GLuint bare = ugl_create_vao(0, nullptr);
    glBindVertexArray(bare);
    GLint enabled = 1;
    glGetVertexAttribiv(0, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
    glBindVertexArray(0);

    const char vertex_source[] = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
    const char fragment_source[] =
        "#version 300 es\nprecision mediump float;\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    // The two compile results are not checked one by one: a shader that failed would be 0, and the
    // link asserted below could not succeed without it.
    GLuint shaders[2] = {
        ugl_compile_shader("vertex", GL_VERTEX_SHADER, (int32_t)strlen(vertex_source), vertex_source),
        ugl_compile_shader("fragment", GL_FRAGMENT_SHADER, (int32_t)strlen(fragment_source), fragment_source)};
    GLuint program = glCreateProgram();
    ASSERT_TRUE(ugl_link_program(program, "minimal", 2, shaders));
    GLint attached = -1;
    glGetProgramiv(program, GL_ATTACHED_SHADERS, &attached);
    EXPECT_EQ(attached, 0);  // detached again after linking
    glDeleteShader(shaders[0]);
    glDeleteShader(shaders[1]);
    // A count of 0 draws nothing, yet the helper still has to bind the program and vertex array
    // for the call, which is enough to show whether it unbinds them afterwards.
    ugl_draw(program, vao, GL_TRIANGLES, 0);
    expect_bindings_cleared();
    ugl_draw_instanced(program, vao, GL_TRIANGLES, 0, 0);
    expect_bindings_cleared();
    glDeleteProgram(program);
    glDeleteVertexArrays(1, &bare);
    glDeleteVertexArrays(1, &vao);
    glDeleteBuffers(1, &buffer);
}
