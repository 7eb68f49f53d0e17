#version 300 es
// Sprite quads: the unit quad scaled by the half extents, turned so its x axis
// points to (cos r, -sin r), moved to the centre, then view and projection.
// The renderer builds variants by defining, after the version line:
//   GFX_BATCH_TEXTURES  textures the batch samples (8, the default: a record's
//                       slot is its sampler; fewer: u_BatchIndex maps slots)
//   GFX_CLIP_FRAGMENTS  0 when no record's clip rectangle cuts the target
//   GFX_FLAT_TINT       1: the tint reaches the fragments unchanged, flat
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

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};
#if GFX_BATCH_TEXTURES > 1 && GFX_BATCH_TEXTURES < 8
uniform uint u_BatchIndex[8];  // texture slot -> sampler of this batch
#endif

in vec2 v_Position;
in vec2 v_Texcoord;
in vec2 v_InstPosition;
in vec2 v_InstSize;
in vec4 v_InstColor;
in float v_InstRotation;
in vec2 v_InstTexPosition;
in vec2 v_InstTexSize;
in uint v_InstSpriteType;
in vec4 v_ClipRegion;

out vec2 f_Texcoord;
#if GFX_FLAT_TINT
flat out vec4 f_Color;  // one tint per quad: nothing to interpolate
#else
out vec4 f_Color;
#endif
#if GFX_CLIP_FRAGMENTS
out vec2 f_Pixel;
flat out vec4 f_ClipRegion;
#endif
#if GFX_BATCH_TEXTURES > 1
flat out uint f_SpriteType;
#endif

void main() {
    vec2 local = v_Position * v_InstSize;
    float c = cos(v_InstRotation);
    float s = sin(v_InstRotation);
    vec2 turned = vec2(local.x * c + local.y * s, local.y * c - local.x * s);
    vec4 pixel = u_View * vec4(turned + v_InstPosition, 0.0, 1.0);
    gl_Position = u_Projection * pixel;
    f_Texcoord = v_InstTexPosition + v_Texcoord * v_InstTexSize;
    f_Color = v_InstColor;
#if GFX_CLIP_FRAGMENTS
    f_Pixel = pixel.xy;
    f_ClipRegion = v_ClipRegion;
#endif
#if GFX_BATCH_TEXTURES == 8
    f_SpriteType = v_InstSpriteType;
#elif GFX_BATCH_TEXTURES > 1
    f_SpriteType = u_BatchIndex[min(v_InstSpriteType, 7u)];
#endif
}
