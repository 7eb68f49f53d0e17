#version 300 es
// Tile map layers: the terrain sheet's texel, tinted by the layer's colour.
// The sprite shader's slot switch and clip test cost a software rasteriser
// a sample of every slot per fragment; tiles need one slot and no clipping,
// and this gives the same colour the sprite shader gave them.
precision highp float;
precision highp int;

uniform sampler2D u_ImageTexture[8];

in vec2 f_Texcoord;
in vec4 f_Color;

out vec4 o_Color;

void main() {
    o_Color = texture(u_ImageTexture[1], f_Texcoord) * f_Color;
}
