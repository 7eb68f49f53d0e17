// The program binary cache: what is stored comes back as a working program,
// damaged or foreign entries are refused and rebuilt, and the renderer's
// second start draws the same frame from the cache without linking again.
#include "gl_fixture.hpp"
#include "program_cache.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary one, removed with the object.
struct temp_dir {
    fs::path path;
    temp_dir() {
        // mkdtemp writes the chosen name over the six X's, so the pattern must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/tilecast-program-cache-XXXXXX";
        path = mkdtemp(pattern);
    }
    ~temp_dir() { fs::remove_all(path); }
};

// The corners come from gl_VertexID alone, so no vertex buffer is needed: 0 gives (-1, -1), 1
// gives (3, -1) and 2 gives (-1, 3), a triangle whose inside covers the whole clip square.
constexpr const char* VERTEX = R"(#version 300 es
void main() {
    // One triangle over the whole window.
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(p, 0.0, 1.0);
}
)";
constexpr const char* FRAGMENT = R"(#version 300 es
precision mediump float;
out vec4 colour;
void main() { colour = vec4(1.0, 0.0, 1.0, 1.0); }
)";
// What FRAGMENT writes, in 8-bit channels: 1.0 becomes 255 and 0.0 stays 0. The two must change
// together.
constexpr rgba8 MAGENTA = {255, 0, 255, 255};

GLuint linked_from_source() {
    GLuint vertex = ugl_compile_shader("test.vsh", GL_VERTEX_SHADER, (int32_t)strlen(VERTEX), VERTEX);
    GLuint fragment = ugl_compile_shader("test.fsh", GL_FRAGMENT_SHADER, (int32_t)strlen(FRAGMENT), FRAGMENT);
    GLuint program = glCreateProgram();
    GLuint shaders[] = {vertex, fragment};
    EXPECT_TRUE(ugl_link_program(program, "test", 2, shaders));
    // The linked program keeps its own executable, so the shader objects can go at once; the
    // caller owns the program and deletes it.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

// The window's centre after one draw with program over the clear colour.
rgba8 centre_drawn_with(GLuint program) {
    // Without the clear, magenta left by an earlier draw would hide a program that draws nothing;
    // the first test calls this twice and relies on that.
    gfx_clear();
    // The shader reads no attributes, so an empty vertex array is enough; a core desktop context
    // refuses to draw with none bound.
    GLuint vao = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glUseProgram(program);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // GL puts off deleting a program while it is in use, so it is unbound here for the callers'
    // glDeleteProgram to take effect.
    glUseProgram(0);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
    return gl_read_pixel(GL_FIXTURE_WIDTH / 2, GL_FIXTURE_HEIGHT / 2);
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the next load reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Finds the entry without knowing how the cache names its files. With a count other than one the
// test is marked failed, but a path, perhaps an empty one, is still returned.
fs::path only_entry(const fs::path& dir) {
    fs::path found;
    int count = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        found = e.path();
        count++;
    }
    EXPECT_EQ(count, 1);
    return found;
}

class ProgramCacheTest : public GlTest {
protected:
    // A member, so each test starts with its own empty folder, which is made before SetUp and
    // removed after TearDown has taken it away from the cache.
    temp_dir dir;
    void SetUp() override {
        GlTest::SetUp();
        program_cache_use_dir(dir.path.c_str());
    }
    void TearDown() override {
        program_cache_use_dir(nullptr);
        GlTest::TearDown();
    }
};

}  // namespace

TEST_F(ProgramCacheTest, AStoredProgramLoadsIntoAFreshObjectAndDraws) {
    GLuint original = linked_from_source();
    ASSERT_EQ(centre_drawn_with(original), MAGENTA);
    program_cache_store(original, 42);
    // The source-built program is gone before the load, and the new object gets no shaders, so
    // what it draws can come only from the stored entry.
    glDeleteProgram(original);

    GLuint loaded = glCreateProgram();
    ASSERT_TRUE(program_cache_load(loaded, 42));
    EXPECT_EQ(centre_drawn_with(loaded), MAGENTA);
    glDeleteProgram(loaded);

    GLuint other = glCreateProgram();
    EXPECT_FALSE(program_cache_load(other, 43)) << "no entry was stored under this key";
    glDeleteProgram(other);
}

TEST_F(ProgramCacheTest, DamagedOrForeignEntriesAreRefusedAndAStoreMendsThem) {
    GLuint original = linked_from_source();
    program_cache_store(original, 7);
    const fs::path entry = only_entry(dir.path);
    const std::string good = read_bytes(entry);
    // The cases below need the 32 header bytes and at least one byte after them.
    ASSERT_GT(good.size(), 32u);

    struct damage_case {
        const char* name;
        std::string bytes;  // what the entry holds instead
    };
    std::string flipped = good;
    // Half the size plus 16 falls past the header and inside the file whenever the size is over
    // 32: for 33 bytes it is 16 + 16 = 32, the last byte. XOR with a non-zero value is sure to
    // change it.
    flipped[good.size() / 2 + 16] ^= 0x5a;
    std::string other_key = good;
    other_key[8] ^= 1;  // the key field, as if another entry's file were renamed
    std::string bad_magic = good;
    bad_magic[0] = 'X';
    const damage_case cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 32)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"one payload byte changed", flipped},
        {"another key's entry", other_key},
        {"not ours", bad_magic},
        {"longer than its header says", good + "x"},
    };
    // The program linked above stays alive through the loop, since each round stores it again
    // under key 7 to mend the damage just written.
    for (const damage_case& c : cases) {
        SCOPED_TRACE(c.name);
        write_bytes(entry, c.bytes);
        GLuint program = glCreateProgram();
        EXPECT_FALSE(program_cache_load(program, 7));
        // A refused entry must not leave a GL error behind for some later, unrelated check to
        // find.
        EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
        glDeleteProgram(program);
        program_cache_store(original, 7);
        // Comparing whole files also relies on the driver giving the same binary each time it is
        // asked for the same program.
        EXPECT_EQ(read_bytes(entry), good) << "the next store writes the entry whole again";
    }

    // A folder where the entry should be is passed over the same way.
    fs::remove(entry);
    fs::create_directory(entry);
    GLuint program = glCreateProgram();
    EXPECT_FALSE(program_cache_load(program, 7));
    glDeleteProgram(program);
    glDeleteProgram(original);
}

TEST_F(ProgramCacheTest, ACacheThatCannotBeWrittenIsSilentAndLoadsNothing) {
    // A regular file in the middle of a path stops folder creation for root too, which permission
    // bits would not.
    const fs::path blocker = dir.path / "file";
    write_bytes(blocker, "a file where the folder would go");
    const std::string inside = (blocker / "programs").string();
    program_cache_use_dir(inside.c_str());
    GLuint original = linked_from_source();
    program_cache_store(original, 9);
    GLuint program = glCreateProgram();
    EXPECT_FALSE(program_cache_load(program, 9));
    EXPECT_EQ(centre_drawn_with(original), MAGENTA) << "the program that could not be stored still draws";
    glDeleteProgram(program);
    glDeleteProgram(original);
    program_cache_use_dir("");
    original = linked_from_source();
    program_cache_store(original, 9);
    // The handle is assigned inside the call so that it can be deleted below.
    EXPECT_FALSE(program_cache_load(program = glCreateProgram(), 9)) << "an empty folder name turns the cache off";
    glDeleteProgram(program);
    glDeleteProgram(original);
}

TEST_F(ProgramCacheTest, KeysChangeWithEveryPartAndWherePartsMeet) {
    const char* base[] = {"sprite_program", "0=v_Position;", "vertex", "fragment", ""};
    const uint64_t base_key = program_cache_key(5, base);
    struct key_case {
        const char* name;
        const char* parts[5];
    };
    // Each case differs from base in one place, except the last: "vertex" + "fragment" and
    // "vertexf" + "ragment" join to the same text, so a key made from the joined text alone would
    // not tell them apart.
    const key_case cases[] = {
        {"another program", {"tile_map_program", "0=v_Position;", "vertex", "fragment", ""}},
        {"another binding", {"sprite_program", "1=v_Position;", "vertex", "fragment", ""}},
        {"vertex source", {"sprite_program", "0=v_Position;", "vertex ", "fragment", ""}},
        {"fragment source", {"sprite_program", "0=v_Position;", "vertex", "fragment\n", ""}},
        {"defines", {"sprite_program", "0=v_Position;", "vertex", "fragment", "#define A 1\n"}},
        {"text moved between parts", {"sprite_program", "0=v_Position;", "vertexf", "ragment", ""}},
    };
    for (const key_case& c : cases) EXPECT_NE(program_cache_key(5, c.parts), base_key) << c.name;
    // A second array with equal text: the key must follow from the contents and not from the
    // array's address, or a later run could not find its entries.
    const char* same[] = {"sprite_program", "0=v_Position;", "vertex", "fragment", ""};
    EXPECT_EQ(program_cache_key(5, same), base_key);
}

namespace {

// The renderer started with an empty cache; each test restarts it.
class RendererProgramCacheTest : public GlTest {
protected:
    // A pointer and not an object, so that the folder is made and removed at the suite's start and
    // end.
    static inline temp_dir* dir = nullptr;
    static void SetUpTestSuite() {
        dir = new temp_dir;
        // The folder must be set before the base class starts the renderer, or the start-up
        // programs would not be stored in it. The teardown goes in the reverse order.
        program_cache_use_dir(dir->path.c_str());
        GlTest::SetUpTestSuite();
    }
    static void TearDownTestSuite() {
        GlTest::TearDownTestSuite();
        program_cache_use_dir(nullptr);
        delete dir;
        dir = nullptr;
    }
};

const sprite WHOLE_ENTITY_SHEET = {SPRITE_ENTITIES, {0, 0}, {1, 1}};

// A frame through the sprite program's batch variants (one batch of two
// sheets, so each sampler must point at its own unit), rectangles, and the
// post pass from the off-screen target; every pixel of it.
std::vector<rgba8> draw_scene() {
    gfx_setup_draw_framebuffers();
    gfx_clear();
    gfx_draw_begin(nullptr);
    const vec4 white = {1, 1, 1, 1}, red = {1, 0, 0, 1};
    vec2 position = {200, 200}, size = {150, 150};
    gfx_draw_texture_rect(&WHOLE_ENTITY_SHEET, &position, &size, 0, &white);
    vec2 small_position = {500, 300}, small_size = {60, 40};
    gfx_draw_texture_rect(gfx_white_texture(), &small_position, &small_size, 0.3f, &red);
    vec2 rect_position = {600, 450}, rect_size = {80, 50};
    gfx_draw_rect(&rect_position, &rect_size, 3, &white);
    gfx_draw_end();
    gfx_end_draw_framebuffers();
    gfx_render_present();
    // glReadPixels fills four bytes a pixel here, so rgba8 must stay four bytes with no padding.
    std::vector<rgba8> pixels((size_t)GL_FIXTURE_WIDTH * GL_FIXTURE_HEIGHT);
    glReadPixels(0, 0, GL_FIXTURE_WIDTH, GL_FIXTURE_HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Name and write time together show an entry added, removed or rewritten, and the map's ordering
// makes the folder's listing order irrelevant.
std::map<std::string, fs::file_time_type> entries(const fs::path& dir) {
    std::map<std::string, fs::file_time_type> out;
    for (const auto& e : fs::directory_iterator(dir)) out[e.path().filename()] = e.last_write_time();
    return out;
}

}  // namespace

TEST_F(RendererProgramCacheTest, ASecondStartDrawsTheSameFrameFromTheCacheWithoutRewritingIt) {
    const std::vector<rgba8> cold = draw_scene();
    // Taken after the first frame, because a batch variant may be linked and stored during drawing
    // and not at the start.
    const auto stored = entries(dir->path);
    // The six start-up programs and at least the variant the scene's batch used.
    EXPECT_GE(stored.size(), 7u);

    // The restart happens within the process, and the cache folder set for the suite stays in
    // force across it.
    gfx_end();
    gfx_init();
    GlTest::SetUp();  // the frame state a start sets up, as before the first frame
    const std::vector<rgba8> warm = draw_scene();
    size_t differing = 0;
    // Differing pixels are counted, so a bad frame gives one failure with a number and not one for
    // each pixel.
    for (size_t i = 0; i < cold.size(); i++) differing += !(cold[i] == warm[i]);
    EXPECT_EQ(differing, 0u) << "pixels that differ between the compiled and the cached programs";
    EXPECT_EQ(entries(dir->path), stored) << "every program came from its entry: none was linked and stored again";
}
