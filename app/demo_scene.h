// The built-in demonstration: the corner of a room (floor and two walls),
// one light and 256 small cubes of random height, colour and orientation
// that fall under gravity and keep bouncing. Built once at start-up.
#pragma once

struct cScene;

// Builds the scene into an empty scene with a GL context. Answers the
// number of cubes made.
int BuildDemoScene(cScene* scene);

// One draw of the demo's random numbers: rand() as a float, reduced modulo
// m in double precision and turned back into a float.
float DemoRandomMod(double m);
