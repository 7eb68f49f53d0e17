#version 300 es
// Sprite quads: the unit quad scaled by the half extents, turned so its x axis
// points to (cos r, -sin r), moved to the centre, then view and projection.
precision highp float;
precision highp int;

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};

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

out vec2 f_Texcoord;
out vec4 f_Color;
out vec2 f_Pixel;
flat out uint f_SpriteType;
flat out vec4 f_ClipRegion;

void main() {
    vec2 local = v_Position * v_InstSize;
    float c = cos(v_InstRotation);
    float s = sin(v_InstRotation);
    vec2 turned = vec2(local.x * c + local.y * s, local.y * c - local.x * s);
    vec4 pixel = u_View * vec4(turned + v_InstPosition, 0.0, 1.0);
    gl_Position = u_Projection * pixel;
    f_Pixel = pixel.xy;
    f_Texcoord = v_InstTexPosition + v_Texcoord * v_InstTexSize;
    f_Color = v_InstColor;
    f_SpriteType = v_InstSpriteType;
    f_ClipRegion = v_ClipRegion;
}
