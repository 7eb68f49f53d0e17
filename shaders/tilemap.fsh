#version 300 es
// Tile map layers: the run's sheet's texel, tinted by the layer's colour; or,
// for tiles of a sheet that could not be read, the missing-tile pattern: a
// magenta and black check of four by four squares a cell, which no real
// sheet is likely to look like. The sprite shader's slot switch and clip
// test cost a software rasteriser a sample of every slot per fragment; tiles
// need one sheet and no clipping, and this gives the same colour the sprite
// shader gave them.
precision highp float;
precision highp int;

uniform sampler2D u_Sheet;
uniform int u_Missing;

in vec2 f_Texcoord;
in vec4 f_Color;

out vec4 o_Color;

const float MISSING_SQUARES = 4.0;
const vec4 MISSING_MAGENTA = vec4(1.0, 0.0, 1.0, 1.0);
const vec4 MISSING_BLACK = vec4(0.0, 0.0, 0.0, 1.0);

void main() {
    if (u_Missing != 0) {
        ivec2 square = ivec2(floor(f_Texcoord * MISSING_SQUARES));
        o_Color = (((square.x + square.y) & 1) == 0 ? MISSING_MAGENTA : MISSING_BLACK) * f_Color;
        return;
    }
    o_Color = texture(u_Sheet, f_Texcoord) * f_Color;
}
