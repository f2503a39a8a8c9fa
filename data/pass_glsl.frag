// Concentric rings in each quarter of the tile.
varying vec2 uv;
varying float shade;
void main() {
    vec2 c = fract(uv * 2.0) - 0.5;
    float ring = step(0.5, fract(length(c) * 6.0));
    vec3 a = vec3(0.95, 0.75, 0.2);
    vec3 b = vec3(0.15, 0.35, 0.8);
    gl_FragColor = vec4(mix(a, b, ring) * shade, 1.0);
}
