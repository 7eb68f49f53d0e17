#version 300 es
// Tile map layers: one instance per non-empty tile, on the world square from
// (x, y) to (x + 1, y + 1), textured from the terrain sheet's cell.
precision highp float;
precision highp int;

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};
layout(std140) uniform u_SpriteDataBlock {
    vec4 u_SpriteCR[4];  // (1 / columns, 1 / rows, 0, 0) per sprite type
};

in vec2 v_Position;
in vec2 v_Texcoord;
in vec2 v_InstPosition;
in vec2 v_InstSpriteID;
// No array feeds it: the renderer sets its constant value to the layer's
// tint before each draw (white, the alpha the editor shows the layer at).
in vec4 v_Color;

out vec2 f_Texcoord;
out vec4 f_Color;
out vec2 f_Pixel;
flat out uint f_SpriteType;
flat out vec4 f_ClipRegion;

const uint TERRAIN_SLOT = 1u;

void main() {
    vec2 world = v_InstPosition + vec2(0.5) + v_Position * 0.5;
    vec4 pixel = u_View * vec4(world, 0.0, 1.0);
    gl_Position = u_Projection * pixel;
    f_Pixel = pixel.xy;
    f_Texcoord = (v_InstSpriteID + v_Texcoord) * u_SpriteCR[1].xy;
    f_Color = v_Color;
    f_SpriteType = TERRAIN_SLOT;
    f_ClipRegion = vec4(0.0, 0.0, 1.0e30, 1.0e30);  // no clipping: covers any window
}
