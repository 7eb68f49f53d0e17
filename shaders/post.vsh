#version 300 es
// Post pass: the unit quad is already in clip space and fills the viewport.
precision highp float;

in vec2 v_Position;
in vec2 v_Texcoord;

out vec2 f_Texcoord;

void main() {
    gl_Position = vec4(v_Position, 0.0, 1.0);
    f_Texcoord = v_Texcoord;
}
