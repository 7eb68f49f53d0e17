// Renderer programs: the shader programs built from shaders/ at start-up, their
// attribute and uniform-block bindings, and the sprite program's batch variants
// (as few samplers as a batch has textures, the clip test only where it cuts),
// compiled on first use from the default sources with a few defines.
#include "graphics_internal.hpp"

#include "assets.hpp"
#include "program_cache.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace gfx_internal {

shader_program sprite_program;
shader_program tile_map_program;
shader_program tile_cells_program;
shader_program tile_grid_program;
shader_program post_clean;
shader_program debug_program;
bool start_up_frame_pending;
bool start_up_frame;

}  // namespace gfx_internal

using namespace gfx_internal;

namespace {

// Attribute locations shared by every program, bound by name before linking.
constexpr const char* ATTRIBUTE_NAMES[] = {
    "v_Position",         // 0
    "v_Texcoord",         // 1
    "v_Color",            // 2 reserved
    "v_InstPosition",     // 3
    "v_InstSize",         // 4
    "v_InstColor",        // 5
    "v_InstRotation",     // 6
    "v_InstSpriteID",     // 7
    "v_InstTexPosition",  // 8
    "v_InstTexSize",      // 9
    "v_InstSpriteType",   // 10
    "v_ClipRegion",       // 11
};
static_assert(sizeof(ATTRIBUTE_NAMES) / sizeof(ATTRIBUTE_NAMES[0]) == 12);

// The names of a batch variant's record attributes (see SPRITE_GROUP_MAX_LOCATIONS).
constexpr const char* GROUP_ATTRIBUTE_NAMES[] = {
    "v_Head",  // 0: the record's first eight bytes: rotation bits, texture slot
    "v_Rect",  // 1: centre and half extents
    "v_Tex",   // 2: texture position and size
    "v_Tint",  // 3
    "v_Clip",  // 4: only with the clip test
};
static_assert(sizeof(GROUP_ATTRIBUTE_NAMES) / sizeof(GROUP_ATTRIBUTE_NAMES[0]) == SPRITE_GROUP_MAX_LOCATIONS);

sprite_variant sprite_variants[CLIP_VARIANTS][GFX_SAMPLER_UNITS];  // [clip][samplers - 1]
// The default shader sources as compiled at start-up, kept for the variants;
// null when they did not compile (every batch then uses sprite_program).
char* sprite_vsh_source;
char* sprite_fsh_source;

// Binds the attribute locations of a program: group_clip -1 for a program of
// the v_Inst* names, else the clip flag of a batch variant, which sets its
// records' locations. Returns the bindings as text, part of the cache key, so
// a changed table never meets a binary linked with the old one.
std::string bind_attributes(GLuint program, int32_t group_clip) {
    std::string bindings;
    auto bind = [&](GLuint location, const char* name) {
        glBindAttribLocation(program, location, name);
        bindings += std::to_string(location) + '=' + name + ';';
    };
    if (group_clip < 0) {
        for (GLuint i = 0; i < 12; i++) bind(i, ATTRIBUTE_NAMES[i]);
    } else {
        const int32_t locations = sprite_group_locations(group_clip);
        for (int32_t j = 0; j < sprite_records_per_instance(group_clip); j++) {
            for (int32_t i = 0; i < locations; i++) {
                char name[32];
                snprintf(name, sizeof(name), "%s%d", GROUP_ATTRIBUTE_NAMES[i], (int)j);
                bind((GLuint)(j * locations + i), name);
            }
        }
    }
    return bindings;
}

// The uniform locations and block bindings of a linked program (a binary
// from the cache keeps neither block bindings nor uniform values, so both are
// set again after every load).
shader_program linked_program(GLuint program) {
    shader_program p = {};
    p.program = program;
    p.u_projection = glGetUniformLocation(p.program, "u_Projection");
    p.u_view = glGetUniformLocation(p.program, "u_View");
    p.u_image_texture = glGetUniformLocation(p.program, "u_ImageTexture");
    p.u_sprite_cr = glGetUniformLocation(p.program, "u_SpriteCR");
    p.u_albedo_texture = glGetUniformLocation(p.program, "u_AlbedoTexture");
    GLuint transform_block = glGetUniformBlockIndex(p.program, "u_TransformBlock");
    if (transform_block != GL_INVALID_INDEX) glUniformBlockBinding(p.program, transform_block, TRANSFORM_BINDING);
    GLuint sprite_block = glGetUniformBlockIndex(p.program, "u_SpriteDataBlock");
    if (sprite_block != GL_INVALID_INDEX) glUniformBlockBinding(p.program, sprite_block, SPRITE_DATA_BINDING);
    return p;
}

// One program's sources: each null when its file could not be read (and then
// compiled empty, or left out when missing, as the reader said).
struct program_sources {
    const char* vertex_name;
    const char* fragment_name;
    const char* vertex;
    const char* fragment;
    bool vertex_found;
    bool fragment_found;
    const char* defines;  // inserted after the version lines, or null
};

GLuint compile_stage(const char* name, GLenum type, bool found, const char* source, const char* defines) {
    if (!found) return 0;
    if (!source) return ugl_compile_shader(name, type, 0, "");
    if (defines) return ugl_compile_shader_variant(name, type, (int32_t)strlen(source), source, defines);
    return ugl_compile_shader(name, type, (int32_t)strlen(source), source);
}

// The linked program from the cache when it holds one for exactly these
// sources, defines, bindings and driver; else compiled, linked and stored.
// A source that could not be read is never cached: its messages come again.
shader_program build_program(const char* link_name, const program_sources& s, int32_t group_clip = -1) {
    GLuint program = glCreateProgram();
    const std::string bindings = bind_attributes(program, group_clip);
    const bool cacheable = s.vertex && s.fragment;
    uint64_t key = 0;
    if (cacheable) {
        const char* parts[] = {link_name, bindings.c_str(), s.vertex, s.fragment, s.defines ? s.defines : ""};
        key = program_cache_key((int32_t)(sizeof(parts) / sizeof(parts[0])), parts);
        if (program_cache_load(program, key)) return linked_program(program);
    }
    GLuint shaders[2] = {compile_stage(s.vertex_name, GL_VERTEX_SHADER, s.vertex_found, s.vertex, s.defines),
                         compile_stage(s.fragment_name, GL_FRAGMENT_SHADER, s.fragment_found, s.fragment, s.defines)};
    // A batch variant whose stage failed is dropped unlinked (its batches
    // use the full program); the start-up programs link whatever compiled,
    // so the driver's link message follows the compiler's.
    if (s.defines && (!shaders[0] || !shaders[1])) {
        for (GLuint shader : shaders) {
            if (shader) glDeleteShader(shader);
        }
        glDeleteProgram(program);
        return {};
    }
    if (ugl_link_program(program, link_name, 2, shaders) && cacheable) program_cache_store(program, key);
    for (GLuint shader : shaders) {
        if (shader) glDeleteShader(shader);
    }
    return linked_program(program);
}

void set_sampler_units(const shader_program* p) {
    if (p->u_image_texture < 0) return;
    GLint units[GFX_SAMPLER_UNITS];
    for (GLint i = 0; i < GFX_SAMPLER_UNITS; i++) units[i] = i;
    glUseProgram(p->program);
    glUniform1iv(p->u_image_texture, GFX_SAMPLER_UNITS, units);
    glUseProgram(0);
}

void release_variants() {
    for (auto& row : sprite_variants) {
        for (sprite_variant& v : row) {
            if (v.shader.program && v.shader.program != sprite_program.program) glDeleteProgram(v.shader.program);
            v = {};
        }
    }
    free(sprite_vsh_source);
    free(sprite_fsh_source);
    sprite_vsh_source = sprite_fsh_source = nullptr;
}

void delete_program(shader_program* p) {
    if (p->program) glDeleteProgram(p->program);
    *p = {};
}

}  // namespace

namespace gfx_internal {

// Compiles the variant on its first use; the full program (every slot, clip
// test) is sprite_program itself.
sprite_variant* sprite_variant_get(int32_t clip, int32_t samplers) {
    sprite_variant* v = &sprite_variants[clip][samplers - 1];
    if (v->built) return v;
    v->built = true;
    if (clip == 1 && samplers == GFX_SAMPLER_UNITS) {
        v->shader = sprite_program;
        return v;
    }
    if (!sprite_vsh_source || !sprite_fsh_source) return v;
    char defines[192];
    snprintf(defines, sizeof(defines),
             "#define GFX_BATCH_TEXTURES %d\n#define GFX_CLIP_FRAGMENTS %d\n#define GFX_FLAT_TINT 1\n"
             "#define GFX_RECORDS_PER_INSTANCE %d\n",
             (int)samplers, (int)clip, (int)sprite_records_per_instance(clip));
    const program_sources sources = {"shaders/default.vsh", "shaders/default.fsh", sprite_vsh_source,
                                     sprite_fsh_source,     true,                  true,
                                     defines};
    v->shader = build_program("sprite_program", sources, clip);
    GLint linked = 0;
    if (v->shader.program) glGetProgramiv(v->shader.program, GL_LINK_STATUS, &linked);
    if (linked) {
        set_sampler_units(&v->shader);
        v->u_batch_index = glGetUniformLocation(v->shader.program, "u_BatchIndex");
    } else {
        if (v->shader.program) glDeleteProgram(v->shader.program);
        v->shader = {};
    }
    return v;
}

}  // namespace gfx_internal

namespace {

struct program_files {
    const char* link_name;
    const char* vertex_path;
    const char* fragment_path;
    shader_program* out;
};
// The sprite program first: its sources are the batch variants', and the
// start-up frame draws with one of those. The others can wait for its end.
const program_files PROGRAM_FILES[] = {
    {"sprite_program", "shaders/default.vsh", "shaders/default.fsh", &sprite_program},
    {"tile_map_program", "shaders/tilemap.vsh", "shaders/tilemap.fsh", &tile_map_program},
    {"tile_cells_program", "shaders/tilecells.vsh", "shaders/tilecells.fsh", &tile_cells_program},
    {"tile_grid_program", "shaders/tilegrid.vsh", "shaders/tilegrid.fsh", &tile_grid_program},
    {"post_clean", "shaders/post.vsh", "shaders/post_clean.fsh", &post_clean},
    {"debug_program", "shaders/debug.vsh", "shaders/debug.fsh", &debug_program},
};
constexpr size_t PROGRAM_COUNT = sizeof(PROGRAM_FILES) / sizeof(PROGRAM_FILES[0]);
// Loading a program from the cache costs about half a millisecond on
// llvmpipe, and the editor's start-up frame needs none of the others.
bool later_programs_pending;

void build_program_files(size_t first, size_t end) {
    for (size_t i = first; i < end; i++) {
        const program_files& f = PROGRAM_FILES[i];
        // The paths are kept for the messages: assets_path reuses its buffer.
        const std::string vertex_path = assets_path(f.vertex_path);
        const std::string fragment_path = assets_path(f.fragment_path);
        char* vertex = nullptr;
        char* fragment = nullptr;
        int32_t length = 0;
        program_sources sources = {};
        sources.vertex_name = vertex_path.c_str();
        sources.fragment_name = fragment_path.c_str();
        sources.vertex_found = ugl_read_shader_file(vertex_path.c_str(), &vertex, &length);
        sources.fragment_found = ugl_read_shader_file(fragment_path.c_str(), &fragment, &length);
        sources.vertex = vertex;
        sources.fragment = fragment;
        *f.out = build_program(f.link_name, sources);
        GLint linked = 0;
        glGetProgramiv(f.out->program, GL_LINK_STATUS, &linked);
        // The batch variants compile from the default sources on first use;
        // those of a program that does not link would only repeat its messages.
        if (f.out == &sprite_program && linked) {
            sprite_vsh_source = vertex;
            sprite_fsh_source = fragment;
        } else {
            free(vertex);
            free(fragment);
        }
        set_sampler_units(f.out);  // none for a program without the sampler array
    }
}

}  // namespace

namespace gfx_internal {

void programs_build(bool start_up) {
    build_program_files(0, 1);
    later_programs_pending = true;
    if (!start_up) programs_complete();
}

void programs_complete() {
    if (!later_programs_pending) return;
    later_programs_pending = false;
    build_program_files(1, PROGRAM_COUNT);
    tile_programs_setup();
}

void programs_release() {
    release_variants();
    delete_program(&sprite_program);
    delete_program(&post_clean);
    delete_program(&tile_map_program);
    delete_program(&tile_cells_program);
    delete_program(&tile_grid_program);
    delete_program(&debug_program);
    later_programs_pending = false;
    start_up_frame = start_up_frame_pending = false;
}

}  // namespace gfx_internal
