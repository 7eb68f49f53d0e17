#version 300 es
// Sprite quads: the unit quad scaled by the half extents, turned so its x axis
// points to (cos r, -sin r), moved to the centre, then view and projection.
// The renderer builds variants by defining, after the version line:
//   GFX_BATCH_TEXTURES  textures the batch samples (8, the default: a record's
//                       slot is its sampler; fewer: u_BatchIndex maps slots)
//   GFX_CLIP_FRAGMENTS  0 when no record's clip rectangle cuts the target
//   GFX_FLAT_TINT       1: the tint reaches the fragments unchanged, flat
//   GFX_RECORDS_PER_INSTANCE  2: an instance draws two records' quads, record
//                       j from the attributes named with j, the corners from
//                       the vertex number (1, the default: the v_Inst* names)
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
#ifndef GFX_RECORDS_PER_INSTANCE
#define GFX_RECORDS_PER_INSTANCE 1
#endif

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};
#if GFX_BATCH_TEXTURES > 1 && GFX_BATCH_TEXTURES < 8
uniform uint u_BatchIndex[8];  // texture slot -> sampler of this batch
#endif

#if GFX_RECORDS_PER_INSTANCE == 1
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
#else
in vec4 v_Rect0;  // centre, half extents
in vec4 v_Tex0;   // texture position, size
in vec4 v_Tint0;
in float v_Rotation0;
in uint v_Slot0;
in vec4 v_Clip0;
in vec4 v_Rect1;
in vec4 v_Tex1;
in vec4 v_Tint1;
in float v_Rotation1;
in uint v_Slot1;
in vec4 v_Clip1;
// The unit quad's two triangles: position, texture coordinate.
const vec4 QUAD_CORNERS[6] = vec4[6](vec4(-1.0, -1.0, 0.0, 0.0), vec4(1.0, -1.0, 1.0, 0.0), vec4(1.0, 1.0, 1.0, 1.0),
                                     vec4(1.0, 1.0, 1.0, 1.0), vec4(-1.0, 1.0, 0.0, 1.0), vec4(-1.0, -1.0, 0.0, 0.0));
#endif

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
#if GFX_RECORDS_PER_INSTANCE > 1
    bool second = gl_VertexID >= 6;
    vec4 corner = QUAD_CORNERS[second ? gl_VertexID - 6 : gl_VertexID];
    vec2 v_Position = corner.xy;
    vec2 v_Texcoord = corner.zw;
    vec4 rect = second ? v_Rect1 : v_Rect0;
    vec4 tex = second ? v_Tex1 : v_Tex0;
    vec2 v_InstPosition = rect.xy;
    vec2 v_InstSize = rect.zw;
    vec2 v_InstTexPosition = tex.xy;
    vec2 v_InstTexSize = tex.zw;
    vec4 v_InstColor = second ? v_Tint1 : v_Tint0;
    float v_InstRotation = second ? v_Rotation1 : v_Rotation0;
    uint v_InstSpriteType = second ? v_Slot1 : v_Slot0;
    vec4 v_ClipRegion = second ? v_Clip1 : v_Clip0;
#endif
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
