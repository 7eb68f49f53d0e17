#version 300 es
// Debug geometry: the vertex colour as it is.
precision highp float;

in vec4 f_Color;

out vec4 o_Color;

void main() {
    o_Color = f_Color;
}
