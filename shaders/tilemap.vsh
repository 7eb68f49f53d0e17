#version 300 es
// Tile map layers: four vertices per non-empty tile, on the world square from
// (x, y) to (x + 1, y + 1), textured from the terrain sheet's cell. The tiles
// are texels of the chunk's record texture, read by vertex number: one plain
// draw a chunk, where one instance per tile cost a software rasteriser a pass
// of its whole vertex pipeline for every tile.
precision highp float;
precision highp int;

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};
layout(std140) uniform u_SpriteDataBlock {
    vec4 u_SpriteCR[4];  // (1 / columns, 1 / rows, 0, 0) per sprite type
};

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
    vec2 world = position + vec2(0.5) + CORNERS[corner] * 0.5;
    vec4 pixel = u_View * vec4(world, 0.0, 1.0);
    gl_Position = u_Projection * pixel;
    f_Texcoord = (sprite_id + texcoord) * u_SpriteCR[1].xy;
    f_Color = v_Color;
}
