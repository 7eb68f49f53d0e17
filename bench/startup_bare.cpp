// The start-up comparison's peers: the least a program needs before its first
// frame with the game's window and context: SDL video, the same 800 x 600
// window, a GLES 3.1 context, one cleared frame presented. With --shaders it
// also compiles the game's twelve shaders and links them into its six
// programs first. Run from the repository root.
#include <SDL.h>
#include <glad/gles2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads the whole file and compiles it. An unreadable file ends the program, while a compile error
// is reported on stderr and the shader is returned all the same.
GLuint compile(const char* path, GLenum type) {
    FILE* f = fopen(path, "rb");
    if (!f) {
        fprintf(stderr, "startup_bare: cannot read %s\n", path);
        exit(1);
    }
    std::string source;
    char chunk[4096];
    // Appends by the count read, so a short last chunk adds no stale bytes; a count of zero ends
    // the loop.
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) source.append(chunk, n);
    fclose(f);
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    // Asking for the status makes the driver finish the compile, so its cost falls inside the
    // measured start-up even where compiling runs in the background.
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) fprintf(stderr, "startup_bare: %s did not compile\n", path);
    return shader;
}

GLuint link(GLuint vertex, GLuint fragment) {
    GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = 0;
    // As in compile, the query waits for the link to complete.
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) fprintf(stderr, "startup_bare: a program did not link\n");
    return program;
}

// The game's twelve shaders, linked into its six programs.
void compile_game_programs() {
    GLuint default_vsh = compile("shaders/default.vsh", GL_VERTEX_SHADER);
    GLuint default_fsh = compile("shaders/default.fsh", GL_FRAGMENT_SHADER);
    GLuint tilemap_vsh = compile("shaders/tilemap.vsh", GL_VERTEX_SHADER);
    GLuint tilemap_fsh = compile("shaders/tilemap.fsh", GL_FRAGMENT_SHADER);
    GLuint tilecells_vsh = compile("shaders/tilecells.vsh", GL_VERTEX_SHADER);
    GLuint tilecells_fsh = compile("shaders/tilecells.fsh", GL_FRAGMENT_SHADER);
    GLuint tilegrid_vsh = compile("shaders/tilegrid.vsh", GL_VERTEX_SHADER);
    GLuint tilegrid_fsh = compile("shaders/tilegrid.fsh", GL_FRAGMENT_SHADER);
    GLuint debug_vsh = compile("shaders/debug.vsh", GL_VERTEX_SHADER);
    GLuint debug_fsh = compile("shaders/debug.fsh", GL_FRAGMENT_SHADER);
    GLuint post_vsh = compile("shaders/post.vsh", GL_VERTEX_SHADER);
    GLuint post_fsh = compile("shaders/post_clean.fsh", GL_FRAGMENT_SHADER);
    // The returned names are dropped because nothing draws with these programs; only the time to
    // build them matters, and they go with the context.
    link(default_vsh, default_fsh);
    link(tilemap_vsh, tilemap_fsh);
    link(tilecells_vsh, tilecells_fsh);
    link(tilegrid_vsh, tilegrid_fsh);
    link(post_vsh, post_fsh);
    link(debug_vsh, debug_fsh);
}

}  // namespace

int main(int argc, char** argv) {
    const bool with_shaders = argc > 1 && strcmp(argv[1], "--shaders") == 0;
    if (SDL_Init(SDL_INIT_VIDEO) < 0) return 1;
    SDL_Window* window = SDL_CreateWindow("hello", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 800, 600,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) return 1;
    // Without vsync the swap does not wait for the display's refresh, which would add a varying
    // delay to the time of the first frame.
    SDL_GL_SetSwapInterval(0);
    // Loads the GL entry points, so it needs the context to be current and must come before the
    // shader work and the clear, which call through them.
    gladLoadGLES2((GLADloadfunc)SDL_GL_GetProcAddress);
    if (with_shaders) compile_game_programs();
    glViewport(0, 0, 800, 600);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The first presented frame, where the preloaded startup_probe takes its time and ends the
    // process. The teardown below runs just when the program is started without the probe.
    SDL_GL_SwapWindow(window);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
