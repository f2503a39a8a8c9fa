// The information overlay and the debug geometry displays.
#pragma once

// Trailing object slots owned by the overlay, then the triangle and frame
// count line (and the stereo line) in window pixels.
void OverlayPass();
// Debug geometry of the geometry mode: 1 boxes, 2 vertex labels, 3 face
// labels.
void GeometryDisplayPass();
