#version 300 es
// Debug geometry: positions in pixels through the transform block, with a colour.
precision highp float;

layout(std140) uniform u_TransformBlock {
    mat4 u_Projection;
    mat4 u_View;
};

in vec2 v_Position;
in vec4 v_Color;

out vec4 f_Color;

void main() {
    gl_Position = u_Projection * u_View * vec4(v_Position, 0.0, 1.0);
    f_Color = v_Color;
}
