#version 300 es
// The texel a tile's own quad would sample at this pixel: the chunk's cell
// under the pixel, its sheet cell, the texel at the pixel's place in it.
precision highp float;
precision highp int;

uniform highp usampler2D u_TileCells;  // 32 x 32 cells: 0 empty, else sheet cell + 1 and orientation << 12
uniform sampler2D u_Sheet;             // the terrain sheet
uniform ivec2 u_CellTexels;            // texels a sheet cell spans
const int SHEET_COLUMNS = 16;
const int CHUNK_LAST_CELL = 31;

in vec2 f_Cell;
in vec4 f_Color;

out vec4 o_Color;

void main() {
    vec2 cell = floor(f_Cell);
    uint value = texelFetch(u_TileCells, min(ivec2(cell), ivec2(CHUNK_LAST_CELL)), 0).r;
    if (value == 0u) discard;
    uint orientation = value >> 12;
    int index = int(value & 0xfffu) - 1;
    ivec2 first = ivec2(index % SHEET_COLUMNS, index / SHEET_COLUMNS) * u_CellTexels;
    // As the quad's corners do (tilemap.vsh): top to bottom, left to right, then x and y swapped.
    ivec2 inside = ivec2(floor((f_Cell - cell) * vec2(u_CellTexels)));
    ivec2 last = u_CellTexels - ivec2(1);
    if ((orientation & 2u) != 0u) inside.y = last.y - inside.y;
    if ((orientation & 4u) != 0u) inside.x = last.x - inside.x;
    if ((orientation & 1u) != 0u) inside = inside.yx;
    ivec2 texel = first + inside;
    o_Color = texelFetch(u_Sheet, texel, 0) * f_Color;
}
