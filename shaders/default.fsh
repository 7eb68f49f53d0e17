#version 300 es
// Samples the instance's texture slot, tints it, and keeps only fragments
// inside the clip rectangle (window pixels, centre and half extents).
// Variants as in default.vsh: GFX_BATCH_TEXTURES samplers in use (one needs
// no choice at all), GFX_CLIP_FRAGMENTS 0 drops the clip test.
precision highp float;
precision highp int;

#ifndef GFX_BATCH_TEXTURES
#define GFX_BATCH_TEXTURES 8
#endif
#ifndef GFX_CLIP_FRAGMENTS
#define GFX_CLIP_FRAGMENTS 1
#endif
#ifndef GFX_FLAT_TINT
#define GFX_FLAT_TINT 0
#endif

uniform sampler2D u_ImageTexture[8];

in vec2 f_Texcoord;
#if GFX_FLAT_TINT
flat in vec4 f_Color;
#else
in vec4 f_Color;  // the tile map shader feeds this program too
#endif
#if GFX_CLIP_FRAGMENTS
in vec2 f_Pixel;
flat in vec4 f_ClipRegion;
#endif
#if GFX_BATCH_TEXTURES > 1
flat in uint f_SpriteType;
#endif

out vec4 o_Color;

// GLSL ES 3.00 indexes sampler arrays only with constants; every case costs
// a fetch on a software rasteriser, so a variant has only the cases it uses.
vec4 sample_slot(uint slot, vec2 uv) {
    switch (slot) {
        case 0u: return texture(u_ImageTexture[0], uv);
#if GFX_BATCH_TEXTURES > 2
        case 1u: return texture(u_ImageTexture[1], uv);
#endif
#if GFX_BATCH_TEXTURES > 3
        case 2u: return texture(u_ImageTexture[2], uv);
#endif
#if GFX_BATCH_TEXTURES > 4
        case 3u: return texture(u_ImageTexture[3], uv);
#endif
#if GFX_BATCH_TEXTURES > 5
        case 4u: return texture(u_ImageTexture[4], uv);
#endif
#if GFX_BATCH_TEXTURES > 6
        case 5u: return texture(u_ImageTexture[5], uv);
#endif
#if GFX_BATCH_TEXTURES > 7
        case 6u: return texture(u_ImageTexture[6], uv);
#endif
        default: return texture(u_ImageTexture[GFX_BATCH_TEXTURES - 1], uv);
    }
}

void main() {
#if GFX_CLIP_FRAGMENTS
    // A negative half extent (disjoint clips) rejects every fragment.
    if (any(greaterThan(abs(f_Pixel - f_ClipRegion.xy), f_ClipRegion.zw))) discard;
#endif
#if GFX_BATCH_TEXTURES == 1
    o_Color = texture(u_ImageTexture[0], f_Texcoord) * f_Color;
#else
    o_Color = sample_slot(f_SpriteType, f_Texcoord) * f_Color;
#endif
}
