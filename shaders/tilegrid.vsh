#version 300 es
// A grid of lines drawn as one rectangle, each pixel testing itself against
// the lines (tilegrid.fsh). Used only where no pixel centre comes near an edge
// of a line's quad, so the pixels are those of a quad per line.
precision highp float;
precision highp int;

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};

uniform vec4 u_Rect;  // world: left, top, right, bottom

out vec2 f_World;

const vec2 CORNERS[6] = vec2[6](vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(1, 1), vec2(0, 1), vec2(0, 0));

void main() {
    vec2 world = mix(u_Rect.xy, u_Rect.zw, CORNERS[gl_VertexID]);
    vec4 pixel = u_View * vec4(world, 0.0, 1.0);
    gl_Position = u_Projection * pixel;
    f_World = world;
}
