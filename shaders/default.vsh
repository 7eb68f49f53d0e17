#version 300 es
// Sprite quads: the unit quad scaled by the half extents, turned so its x axis
// points to (cos r, -sin r), moved to the centre, then view and projection.
// The renderer builds variants by defining, after the version line:
//   GFX_BATCH_TEXTURES  textures the batch samples (8, the default: a record's
//                       slot is its sampler; fewer: u_BatchIndex maps slots)
//   GFX_CLIP_FRAGMENTS  0 when no record's clip rectangle cuts the target
//   GFX_FLAT_TINT       1: the tint reaches the fragments unchanged, flat
//   GFX_RECORDS_PER_INSTANCE  2 or 4 (2 in a browser, whose stride cap is 255
//                       bytes): an instance draws that many records'
//                       quads, record j from the attributes named with j,
//                       drawn indexed: index 4 j + k is corner k of record j
//                       (1, the default: the v_Inst* names, six vertices)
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
// Record j: v_Head (rotation bits, slot), v_Rect (centre, half extents),
// v_Tex (texture position, size), v_Tint, and v_Clip with the clip test.
in uvec2 v_Head0;
in vec4 v_Rect0;
in vec4 v_Tex0;
in vec4 v_Tint0;
in uvec2 v_Head1;
in vec4 v_Rect1;
in vec4 v_Tex1;
in vec4 v_Tint1;
#if GFX_CLIP_FRAGMENTS
in vec4 v_Clip0;
in vec4 v_Clip1;
#endif
#if GFX_RECORDS_PER_INSTANCE > 2
in uvec2 v_Head2;
in vec4 v_Rect2;
in vec4 v_Tex2;
in vec4 v_Tint2;
in uvec2 v_Head3;
in vec4 v_Rect3;
in vec4 v_Tex3;
in vec4 v_Tint3;
#endif
// The unit quad's corners, position and texture coordinate, in index order.
const vec4 QUAD_CORNERS[4] = vec4[4](vec4(-1.0, -1.0, 0.0, 0.0), vec4(1.0, -1.0, 1.0, 0.0), vec4(1.0, 1.0, 1.0, 1.0),
                                     vec4(-1.0, 1.0, 0.0, 1.0));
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
    int record = gl_VertexID >> 2;
    vec4 corner = QUAD_CORNERS[gl_VertexID & 3];
    vec2 v_Position = corner.xy;
    vec2 v_Texcoord = corner.zw;
    uvec2 head = v_Head0;
    vec4 rect = v_Rect0;
    vec4 tex = v_Tex0;
    vec4 v_InstColor = v_Tint0;
#if GFX_CLIP_FRAGMENTS
    vec4 v_ClipRegion = record == 1 ? v_Clip1 : v_Clip0;
#endif
    if (record == 1) {
        head = v_Head1;
        rect = v_Rect1;
        tex = v_Tex1;
        v_InstColor = v_Tint1;
    }
#if GFX_RECORDS_PER_INSTANCE > 2
    if (record == 2) {
        head = v_Head2;
        rect = v_Rect2;
        tex = v_Tex2;
        v_InstColor = v_Tint2;
    }
    if (record == 3) {
        head = v_Head3;
        rect = v_Rect3;
        tex = v_Tex3;
        v_InstColor = v_Tint3;
    }
#endif
    vec2 v_InstPosition = rect.xy;
    vec2 v_InstSize = rect.zw;
    vec2 v_InstTexPosition = tex.xy;
    vec2 v_InstTexSize = tex.zw;
    float v_InstRotation = uintBitsToFloat(head.x);
    uint v_InstSpriteType = head.y;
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
