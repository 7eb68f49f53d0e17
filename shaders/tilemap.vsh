#version 300 es
// Tile map layers: four vertices per non-empty tile, on the world rectangle of
// the tile's size in cells whose bottom-left corner is its cell's (the square
// from (x, y) to (x + 1, y + 1) for a tile of the map's own size), textured
// from the tile's place in its sheet. The tiles
// are texels of the chunk's record texture, read by vertex number: one plain
// draw a chunk, where one instance per tile cost a software rasteriser a pass
// of its whole vertex pipeline for every tile.
precision highp float;
precision highp int;

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};
// The run's sheet, in texture coordinates: the first tile's corner and the
// step from tile to tile; a tile's size there and in map cells.
uniform vec4 u_SheetCut;
uniform vec4 u_SheetTile;
uniform vec2 u_SheetOffset;  // cells the tiles are drawn moved by (Tiled's tile offset)

// One record a texel, row by row: the bits of floats x, y and sheet column,
// then the sheet row (29 bits, two's complement) under the cell's orientation.
uniform highp usampler2D u_TileRecords;
const int RECORDS_PER_ROW = 32;

// No array feeds it: the renderer sets its constant value to the layer's
// tint before each draw (white, the alpha the editor shows the layer at).
in vec4 v_Color;

out vec2 f_Texcoord;
out vec4 f_Color;

// The unit quad's corners; the renderer's indices make its two triangles
// in the sprite quad's order (0 1 2, 2 3 0).
const vec2 CORNERS[4] = vec2[4](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, 1));
const vec2 TEXCOORDS[4] = vec2[4](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 1));

void main() {
    int tile = gl_VertexID / 4;
    int corner = gl_VertexID - tile * 4;
    uvec4 record = texelFetch(u_TileRecords, ivec2(tile % RECORDS_PER_ROW, tile / RECORDS_PER_ROW), 0);
    vec2 position = uintBitsToFloat(record.xy);
    vec2 sprite_id = vec2(uintBitsToFloat(record.z), float(int(record.w << 3) >> 3));  // the row sign-extended
    uint orientation = record.w >> 29;
    // The corner shows the picture's point reached by flipping top to bottom
    // (bit 2), left to right (bit 4), then swapping x and y (bit 1).
    vec2 texcoord = TEXCOORDS[corner];
    if ((orientation & 2u) != 0u) texcoord.y = 1.0 - texcoord.y;
    if ((orientation & 4u) != 0u) texcoord.x = 1.0 - texcoord.x;
    if ((orientation & 1u) != 0u) texcoord = texcoord.yx;
    vec2 cells = u_SheetTile.zw;
    vec2 world = position + u_SheetOffset + vec2(0.0, 1.0 - cells.y) + TEXCOORDS[corner] * cells;
    vec4 pixel = u_View * vec4(world, 0.0, 1.0);
    gl_Position = u_Projection * pixel;
    // The missing-tile pattern (a zero tile size) reads the corner itself.
    f_Texcoord = u_SheetTile.x > 0.0 ? u_SheetCut.xy + sprite_id * u_SheetCut.zw + texcoord * u_SheetTile.xy : texcoord;
    f_Color = v_Color;
}
