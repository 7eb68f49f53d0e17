#version 300 es
// Tile map chunks drawn as one rectangle of cells, each pixel looking its cell
// up (tilecells.fsh). Used only where the view puts every pixel centre well
// inside one texel of one cell, so the pixels are those of a quad per tile.
precision highp float;
precision highp int;

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};

uniform vec4 u_CellRect;     // world cells covered: left, top, right, bottom (edges)
uniform vec2 u_ChunkOrigin;  // world cell of the chunk's first cell

// No array feeds it: the layer's tint, as for the quads.
in vec4 v_Color;

out vec2 f_Cell;  // position in the chunk, in cells
out vec4 f_Color;

const vec2 CORNERS[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(1, 1), vec2(0, 1), vec2(0, 0));

void main() {
    vec2 world = mix(u_CellRect.xy, u_CellRect.zw, CORNERS[gl_VertexID]);
    vec4 pixel = u_View * vec4(world, 0.0, 1.0);
    gl_Position = u_Projection * pixel;
    f_Cell = world - u_ChunkOrigin;
    f_Color = v_Color;
}
