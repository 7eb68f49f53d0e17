// Renderer programs: the shader programs built from shaders/ at start-up, their
// attribute and uniform-block bindings, and the sprite program's batch variants
// (as few samplers as a batch has textures, the clip test only where it cuts),
// compiled on first use from the default sources with a few defines.
#include "graphics_internal.hpp"

#include "assets.hpp"

#include <cstdio>
#include <cstring>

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

// group_clip: -1 for a program of the v_Inst* names, else the clip flag of a
// batch variant, which sets its records' attribute locations.
shader_program build_program(const char* link_name, GLuint vertex, GLuint fragment, int32_t group_clip = -1) {
    shader_program p = {};
    p.program = glCreateProgram();
    if (group_clip < 0) {
        for (GLuint i = 0; i < 12; i++) glBindAttribLocation(p.program, i, ATTRIBUTE_NAMES[i]);
    } else {
        const int32_t locations = sprite_group_locations(group_clip);
        for (int32_t j = 0; j < sprite_records_per_instance(group_clip); j++) {
            for (int32_t i = 0; i < locations; i++) {
                char name[32];
                snprintf(name, sizeof(name), "%s%d", GROUP_ATTRIBUTE_NAMES[i], (int)j);
                glBindAttribLocation(p.program, (GLuint)(j * locations + i), name);
            }
        }
    }
    GLuint shaders[2] = {vertex, fragment};
    ugl_link_program(p.program, link_name, 2, shaders);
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
    if (sprite_vsh_source) efree(sprite_vsh_source);
    if (sprite_fsh_source) efree(sprite_fsh_source);
    sprite_vsh_source = sprite_fsh_source = nullptr;
}

// The source a shader object was compiled from, or null for a failed one.
char* shader_source_copy(GLuint shader) {
    if (!shader) return nullptr;
    GLint length = 0;
    glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    if (length <= 1) return nullptr;
    char* source = (char*)emalloc((size_t)length);
    glGetShaderSource(shader, length, nullptr, source);
    return source;
}

void keep_sprite_sources(GLuint vertex, GLuint fragment) {
    GLint linked = 0;
    if (sprite_program.program) glGetProgramiv(sprite_program.program, GL_LINK_STATUS, &linked);
    // Variants of a program that does not link would only repeat its messages.
    if (!linked) return;
    sprite_vsh_source = shader_source_copy(vertex);
    sprite_fsh_source = shader_source_copy(fragment);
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
    GLuint vertex = ugl_compile_shader_variant("shaders/default.vsh", GL_VERTEX_SHADER,
                                               (int32_t)strlen(sprite_vsh_source), sprite_vsh_source, defines);
    GLuint fragment = ugl_compile_shader_variant("shaders/default.fsh", GL_FRAGMENT_SHADER,
                                                 (int32_t)strlen(sprite_fsh_source), sprite_fsh_source, defines);
    if (vertex && fragment) {
        v->shader = build_program("sprite_program", vertex, fragment, clip);
        GLint linked = 0;
        glGetProgramiv(v->shader.program, GL_LINK_STATUS, &linked);
        if (linked) {
            set_sampler_units(&v->shader);
            v->u_batch_index = glGetUniformLocation(v->shader.program, "u_BatchIndex");
        } else {
            glDeleteProgram(v->shader.program);
            v->shader = {};
        }
    }
    if (vertex) glDeleteShader(vertex);
    if (fragment) glDeleteShader(fragment);
    return v;
}

void programs_build() {
    GLuint default_vsh = ugl_compile_shader_file(assets_path("shaders/default.vsh"), GL_VERTEX_SHADER);
    GLuint default_fsh = ugl_compile_shader_file(assets_path("shaders/default.fsh"), GL_FRAGMENT_SHADER);
    GLuint tilemap_vsh = ugl_compile_shader_file(assets_path("shaders/tilemap.vsh"), GL_VERTEX_SHADER);
    GLuint tilemap_fsh = ugl_compile_shader_file(assets_path("shaders/tilemap.fsh"), GL_FRAGMENT_SHADER);
    GLuint tilecells_vsh = ugl_compile_shader_file(assets_path("shaders/tilecells.vsh"), GL_VERTEX_SHADER);
    GLuint tilecells_fsh = ugl_compile_shader_file(assets_path("shaders/tilecells.fsh"), GL_FRAGMENT_SHADER);
    GLuint tilegrid_vsh = ugl_compile_shader_file(assets_path("shaders/tilegrid.vsh"), GL_VERTEX_SHADER);
    GLuint tilegrid_fsh = ugl_compile_shader_file(assets_path("shaders/tilegrid.fsh"), GL_FRAGMENT_SHADER);
    GLuint debug_vsh = ugl_compile_shader_file(assets_path("shaders/debug.vsh"), GL_VERTEX_SHADER);
    GLuint debug_fsh = ugl_compile_shader_file(assets_path("shaders/debug.fsh"), GL_FRAGMENT_SHADER);
    GLuint post_vsh = ugl_compile_shader_file(assets_path("shaders/post.vsh"), GL_VERTEX_SHADER);
    GLuint post_fsh = ugl_compile_shader_file(assets_path("shaders/post_clean.fsh"), GL_FRAGMENT_SHADER);

    sprite_program = build_program("sprite_program", default_vsh, default_fsh);
    tile_map_program = build_program("tile_map_program", tilemap_vsh, tilemap_fsh);
    tile_cells_program = build_program("tile_cells_program", tilecells_vsh, tilecells_fsh);
    tile_grid_program = build_program("tile_grid_program", tilegrid_vsh, tilegrid_fsh);
    post_clean = build_program("post_clean", post_vsh, post_fsh);
    debug_program = build_program("debug_program", debug_vsh, debug_fsh);

    keep_sprite_sources(default_vsh, default_fsh);
    const GLuint shaders[] = {default_vsh,  default_fsh,  tilemap_vsh, tilemap_fsh, tilecells_vsh, tilecells_fsh,
                              tilegrid_vsh, tilegrid_fsh, debug_vsh,   debug_fsh,   post_vsh,      post_fsh};
    for (GLuint shader : shaders) {
        if (shader) glDeleteShader(shader);
    }
    set_sampler_units(&sprite_program);
    set_sampler_units(&tile_map_program);
    set_sampler_units(&debug_program);
}

void programs_release() {
    release_variants();
    delete_program(&sprite_program);
    delete_program(&post_clean);
    delete_program(&tile_map_program);
    delete_program(&tile_cells_program);
    delete_program(&tile_grid_program);
    delete_program(&debug_program);
    start_up_frame = start_up_frame_pending = false;
}

}  // namespace gfx_internal
