#version 300 es
// Post pass: shows the off-screen target unchanged.
precision highp float;

uniform sampler2D u_AlbedoTexture;

in vec2 f_Texcoord;

out vec4 o_Color;

void main() {
    o_Color = texture(u_AlbedoTexture, f_Texcoord);
}
