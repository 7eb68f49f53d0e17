#version 300 es
// Samples the instance's texture slot, tints it, and keeps only fragments
// inside the clip rectangle (window pixels, centre and half extents).
precision highp float;
precision highp int;

uniform sampler2D u_ImageTexture[8];

in vec2 f_Texcoord;
in vec4 f_Color;
in vec2 f_Pixel;
flat in uint f_SpriteType;
flat in vec4 f_ClipRegion;

out vec4 o_Color;

// GLSL ES 3.00 indexes sampler arrays only with constants.
vec4 sample_slot(uint slot, vec2 uv) {
    switch (slot) {
        case 0u: return texture(u_ImageTexture[0], uv);
        case 1u: return texture(u_ImageTexture[1], uv);
        case 2u: return texture(u_ImageTexture[2], uv);
        case 3u: return texture(u_ImageTexture[3], uv);
        case 4u: return texture(u_ImageTexture[4], uv);
        case 5u: return texture(u_ImageTexture[5], uv);
        case 6u: return texture(u_ImageTexture[6], uv);
        default: return texture(u_ImageTexture[7], uv);
    }
}

void main() {
    // A negative half extent (disjoint clips) rejects every fragment.
    if (any(greaterThan(abs(f_Pixel - f_ClipRegion.xy), f_ClipRegion.zw))) discard;
    o_Color = sample_slot(f_SpriteType, f_Texcoord) * f_Color;
}
