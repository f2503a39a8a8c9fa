!!ARBfp1.0
# The lit base texture in four warm bands.
TEMP texel, grey;
TEX texel, fragment.texcoord[0], texture[0], 2D;
MUL texel, texel, fragment.color;
DP3 grey.x, texel, {0.30, 0.59, 0.11, 0};
MUL grey.x, grey.x, 4;
FLR grey.x, grey.x;
MUL grey.x, grey.x, 0.3;
MUL result.color.xyz, grey.x, {1.0, 0.8, 0.55, 0};
MOV result.color.w, 1;
END
