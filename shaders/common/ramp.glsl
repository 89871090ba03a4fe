// Shared by the compositor's effect shaders through
//   #extension GL_GOOGLE_include_directive : require
//   #include "common/ramp.glsl"
// (qsb resolves the path relative to the including shader).
#ifndef STUDIO_RAMP_GLSL
#define STUDIO_RAMP_GLSL

// Hermite ramp t² (3 - 2t) with t = clamp((x - edge0) / (edge1 - edge0), 0, 1).
// GLSL leaves smoothstep undefined unless edge0 < edge1; this one is defined
// for every order: edge0 > edge1 gives a falling ramp (1 up to edge1, 0 from
// edge0 on), and equal edges give a hard step that is 1 from the edge on.
float ramp(float edge0, float edge1, float x)
{
    if (edge0 == edge1)
        return x < edge0 ? 0.0 : 1.0;
    float t = clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

#endif
