// Texture coordinates and a diffuse term from light 0.
varying vec2 uv;
varying float shade;
void main() {
    uv = gl_MultiTexCoord0.xy;
    vec3 n = normalize(gl_NormalMatrix * gl_Normal);
    vec3 p = vec3(gl_ModelViewMatrix * gl_Vertex);
    vec3 l = normalize(gl_LightSource[0].position.xyz - p);
    shade = 0.35 + 0.65 * max(dot(n, l), 0.0);
    gl_Position = ftransform();
}
