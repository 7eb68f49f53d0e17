#version 300 es
// Lines x = c - shift from y = 0 to rows and y = r - shift from x = 0 to
// columns, c and r whole, each a band of half width thickness that runs on by
// thickness past its ends, as a line quad is; the colour is the line's tint
// (its texel is opaque white). One rectangle costs a software rasteriser less
// than hundreds of long thin quads, each set up across every tile it crosses.
precision highp float;
precision highp int;

uniform vec4 u_Grid;   // columns, rows, shift, thickness (world cells)
uniform vec4 u_Color;

in vec2 f_World;

out vec4 o_Color;

void main() {
    vec2 size = u_Grid.xy;
    float shift = u_Grid.z, half_width = u_Grid.w;
    // Bands are far thinner than a cell: only the nearest line of each kind can hold the pixel.
    vec2 line = clamp(floor(f_World + shift + 0.5), vec2(0.0), size);
    vec2 across = abs(f_World - (line - shift));
    bool vertical = across.x < half_width && f_World.y > -half_width && f_World.y < size.y + half_width;
    bool horizontal = across.y < half_width && f_World.x > -half_width && f_World.x < size.x + half_width;
    if (!vertical && !horizontal) discard;
    o_Color = u_Color;
}
